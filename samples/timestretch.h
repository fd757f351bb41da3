// Time-stretch: the length of a sound changed without changing its pitch (and a pitch changed
// without changing its length). A grain method: the sound is cut into grains whose size follows
// the bar length and the track's Rhythm setting; shortening skips over grains, lengthening
// repeats them, and every join is blended over a cross-fade that follows the track's Fade Time
// setting. Three forms: the cache's (float, one copy per key), the previews' (16-bit) and the
// mixer's (float, one window of the output, with an optional pitch shift).
#pragma once

#include <cstdint>

struct SampleCacheSlot;
struct SampleSegment;

// A track number with this bit set is the sound preview: its settings come from the preview's
// own pair (PreviewRhythmSetting, PreviewFadeSetting).
constexpr int16_t PreviewTrackBit = static_cast<int16_t>(0x8000);
extern int16_t PreviewRhythmSetting;
extern int16_t PreviewFadeSetting;

// The Rhythm and Fade Time list indexes of a track mapped to levels (0 -> 2, 1 -> 0, 2 -> 1,
// higher as they are).
void GetTimestretchSettings(int16_t track, int* rhythmLevel, int* fadeLevel);
// Slices per bar (64, 32, 16, 8, 4 by rhythm level 0..4) and the fade divisor (16, 4, 2, 1 by
// fade level 0..3); any other level gives 16 and 2.
void GetTimestretchParams(int16_t track, int* slices, int* fadeDivisor);

// The grain of a stretch from `input` to `output` frames with `slices` per bar of `barFrames`:
// r = min / max held in single precision, halved below 0.4 and then again below 0.8;
// trunc(barFrames x r / slices) when lengthening, trunc(barFrames / slices) when shortening, at
// most input / 2 and at least 1.
int32_t TimestretchGrain(int32_t input, int32_t output, int64_t barFrames, int slices);
// The cross-fade of a piece of n frames with a fade divisor: n up to 100 x divisor, else n - 100
// for divisor 1, else n / divisor.
int32_t TimestretchCrossFade(int32_t n, int fadeDivisor);

// The plain stretch of float stereo frames: `input` frames of `source` into `output` frames of
// `dest`, with the grain and fade divisor given. Inputs of fewer than 2 frames are copied and the
// rest zero-filled. `dest` must not overlap `source`.
void StretchFramesFloat(const float* source, int32_t input, float* dest, int32_t output, int32_t grain,
                        int fadeDivisor);
void StretchFrames16(const int16_t* source, int32_t input, int16_t* dest, int32_t output, int32_t grain,
                     int fadeDivisor);

// The mixer's form. The destination is laid out from output frame 0 over `frames` (N) frames;
// only the parts of the stretch that reach into the window [skip, wanted) are written, each
// whole, so every frame of the window equals what a stretch of the whole sound gives there.
// With pitch 0 the source holds *inputLength frames; otherwise it holds N frames, which are first
// pitched by `pitch` semitones into trunc(2^(-pitch / 12) x N) frames (only the part the window
// needs) and that is stretched back to N frames. 1, or 0 when scratch memory is refused (the
// destination is then untouched); on return *inputLength is N.
int TimestretchFrames(int16_t track, const float* source, int32_t frames, float* dest, float pitch,
                      int32_t* inputLength, int32_t skip, int32_t wanted);
// The same with the caller's scratch for the pitched frames: used when it holds at least
// TimestretchScratchFrames (frames, pitch) frames, so that the call allocates nothing.
int TimestretchFrames(int16_t track, const float* source, int32_t frames, float* dest, float pitch,
                      int32_t* inputLength, int32_t skip, int32_t wanted, float* scratch,
                      int32_t scratchFrames);
// The pitched frames the stretch of `frames` frames at `pitch` semitones reads (0 unpitched).
int32_t TimestretchScratchFrames(int32_t frames, float pitch);

// The cache's form: stretches the slot's sound to `target` frames per copy. With the key flag
// every marked key of `keyMap` (73 entries) gets its own copy, made from the slot's first copy
// pitched by key - 36 semitones; without it each of `copies` copies of the slot is stretched.
// Nothing happens below 1/64 of a bar without the key flag. 1 done; 0 when memory was refused
// (the slot keeps its sound).
int TimestretchSegment(int16_t track, SampleCacheSlot* slot, int32_t target, int keyFlag, int copies,
                       const uint8_t* keyMap);
// The same for a 16-bit segment of the preview heap.
int TimestretchSegment16(int16_t track, SampleSegment* segment, int32_t target, int keyFlag, int copies,
                         const uint8_t* keyMap);
