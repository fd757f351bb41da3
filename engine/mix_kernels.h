// The inner loops of the mixing: adding a track's frames into a mix, with the short fades at a
// sound's start and end, the master level with its soft knee, and the conversion of the float mix
// (16-bit scale, full scale 32767) into the devices' PCM formats. Every float-to-integer step
// truncates toward zero.
#pragma once

#include <cstddef>
#include <cstdint>

// Frames of the fades at a sound's start and end, and how far back the end looks for a sign
// change of the left channel.
constexpr int32_t SoundFadeFrames = 200;
constexpr int32_t ZeroCrossingSearchFrames = 50;
// The soft knee starts here; everything below passes unchanged.
constexpr float MasterKneeStart = 31767.0f;

// dst += src over frames stereo frames.
void AddStereoFrames(float* dst, const float* src, int32_t frames);

// The frames of a sound that ends here, its end moved back to a sign change of the left channel:
// unless the last frame's left sample is 0, the end moves back while the left samples keep the
// last one's sign, at most 50 frames and never to 400 frames or fewer.
int32_t EndAtZeroCrossing(const float* src, int32_t frames);

// Adds a sound's frames with its fades: a fade-in over the first min(200, n) frames (frame i from
// 1 weighted i / length), a fade-out over the last min(200, rest) frames (from (length - 1) /
// length down to 0), every weight times gain. With rampFrames > 0 the first rampFrames frames after
// the fade-in ramp from rampFrom to gain (the gain rising by (gain - rampFrom) / rampFrames before
// each frame).
void AddStereoFramesFaded(float* dst, const float* src, int32_t frames, bool fadeIn, bool fadeOut,
                          float gain, int32_t rampFrames, float rampFrom);

// The largest absolute sample of those that are finite.
float PeakOfSamples(const float* samples, size_t count);

// The master level: every sample times gain; when peak x gain exceeds 32767 the loudest 1000 steps
// are compressed by a linear knee that maps the peak onto exactly 32767. Returns true when the
// knee acted (the buffer's clip flag). A sample that is not finite becomes silence.
bool ApplyMasterLevel(float* samples, size_t count, float peak, float gain);

// Converts count float samples into a PCM block: 16 bits as they are, 8 bits unsigned
// (value / 256 + 128), 24 bits as value x 256 in three little-endian bytes, 32 bits as IEEE float
// (value / 32768) with floatOutput, else as value x 65536.
void ConvertSamplesToPcm(const float* samples, size_t count, uint8_t* pcm, int bits,
                         bool floatOutput);
