// The audio latency test: a short bass sample is written into a silent bar a chosen number of
// frames ahead of the heard position; the user says whether it sounded right, and the distance is
// narrowed down by halving. The result in milliseconds becomes the default device's latency
// ([Audio Latency] under its name). A silent variant plays the sample once at the latency set.
#pragma once

#include <cstdint>

// The probe: half a bar of "examples\bass.wav" as 16-bit stereo in a block of one bar's frames.
extern int16_t* LatencyProbe;
extern int32_t LatencyProbeFrames;

// Runs the test from the Audio Settings dialog (silent: one play at the latency set, no questions).
void RunLatencyTest(void* dialog, int silent);
void LoadLatencyProbe();
void FreeLatencyProbe();
// Plays the probe offset frames ahead: 1 heard correctly (or played silently), 0 not or a device
// failure, -1 the question was cancelled.
int PlayLatencyProbe(int32_t offset, int silent);

// The search's arithmetic.
// The first offset: the largest power of two at most half a bar, but not above 65536.
int32_t LatencyStartOffset(int64_t barFrames);
// The latency for the final base: the whole part of (base + 32) x 1000 / rate + 0.99, plus 1.
int16_t LatencyMsForBase(int32_t base, uint32_t rate);
// The halving from the start offset: each step asks play(base + step); No moves the base up by
// the step. 1 with the base found, 0 when the start offset itself was not heard right, -1 when a
// question was cancelled.
using LatencyProbePlayer = int (*)(int32_t offset, int silent);
int SearchLatencyBase(int32_t start, LatencyProbePlayer play, int32_t* base);
// Tests play the probe through their own player; null restores PlayLatencyProbe.
void SetLatencyProbePlayer(LatencyProbePlayer play);
