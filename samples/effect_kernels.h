// The built-in effect kernels. Each processes one effect track's sound of one mix buffer in place:
// an interleaved stereo float buffer in 16-bit scale of `frames` frames, covering `ticks` ticks of
// the bar from `tickOffset` on, in chunks of one tick that read curve[tick]. `index` is the mix
// buffer's position (bar x mix buffers per bar + part); a kernel trusts the state it kept in the
// track's slot for `device` only when that slot's index is index - 1.
//
// Every kernel returns true when it finished and false when the stop of playback asked to abort
// or a work buffer could not be had; the buffer is then abandoned.
#pragma once

#include <cstdint>

// ---- Level and spectrum ---------------------------------------------------------------------
// "Compressor" (expand 0) and "Expander" (expand 1).
bool ApplyDynamics(int16_t track, float* buffer, const float* curve, int expand, int32_t frames,
                   int ticks, int tickOffset);
bool ApplyDistortion(int16_t track, float* buffer, const float* curve, const float* mixCurve,
                     int32_t index, int32_t frames, int ticks, int tickOffset, int device);
// Low-pass (option 0) or high-pass (any other option).
bool ApplyFilter(int16_t track, float* buffer, const float* curve, const float* mixCurve,
                 int32_t index, int32_t frames, int ticks, int tickOffset, int device);
bool ApplyEqualiser(int16_t track, float* buffer, const float* curve, int32_t index,
                    int32_t frames, int ticks, int tickOffset, int device);
bool ApplyToneControl(int16_t track, float* buffer, const float* curve, int32_t index,
                      int32_t frames, int ticks, int tickOffset, int device);
// Stereo blend: 0 unchanged, 64 mono, 127 the channels exchanged.
bool ApplyStereo(float* buffer, const float* curve, int32_t frames, int ticks, int tickOffset);

// ---- Time-based -----------------------------------------------------------------------------
// "Reverb" (echo 0) and "Echo" (echo 1).
bool ApplyDelayEffect(int16_t track, float* buffer, const float* curve, int32_t index, int echo,
                      int32_t frames, int ticks, int tickOffset, int device);
bool ApplyFlanger(int16_t track, float* buffer, const float* curve, const float* mixCurve,
                  int32_t index, int32_t frames, int ticks, int tickOffset, int device);
bool ApplyModulator(int16_t track, float* buffer, const float* curve, const float* mixCurve,
                    int32_t index, int32_t frames, int ticks, int tickOffset, int device);
bool ApplyReverse(int16_t track, float* buffer, const float* curve, int32_t index,
                  int32_t frames, int ticks, int tickOffset, int device);
bool ApplyPitchShift(int16_t track, float* buffer, const float* curve, int32_t index,
                     int32_t frames, int ticks, int tickOffset, int device);

// The modulator's raised cosine: T[i] = 0.5 (1 - cos(0.002 i)), 6,300 entries.
constexpr int ModulatorTableSize = 6300;
extern float ModulatorTable[ModulatorTableSize];
// Builds the table (once at start-up; the modulator builds it on first use too).
void BuildModulatorTable();

// The pitch-shift range is held to this many semitones either way.
constexpr int MaxPitchShiftRange = 48;
// The longest delays of "Echo" and "Reverb" in milliseconds, as the track header accepts them.
constexpr int MaxEchoDelayMs = 9999;
constexpr int MaxReverbDelayMs = 999;
// The pitch shift's work area, made at the start of playback (and of an offline render) for
// buffers of up to `frames` frames at a range of up to `range` semitones, so that the kernel
// takes no memory while mixing; a buffer it does not fit (a range raised while playing) gets
// a block of its own for that call. 1 on success.
int PreparePitchShiftWork(int32_t frames, int range);
void FreePitchShiftWork();
