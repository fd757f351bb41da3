// Sample arithmetic: conversions between file PCM and the working formats, mixing of 16-bit
// voices, linear resampling by pitch or ratio, fades and envelopes, gain ramps, the pitch glide,
// the sample treatments and the 0..127 level law. Plain functions over caller-owned buffers.
//
// Working formats: float frames are interleaved stereo pairs in 16-bit scale (full scale is
// +-32768); 16-bit frames are interleaved stereo pairs of int16.
#pragma once

#include <cstdint>

// Format tags of a wave format.
enum : uint16_t {
  WaveFormatPcm = 1,
  WaveFormatFloat = 3,
};

// Bytes one file frame takes: channels (2, else 1) times bits / 8. The block align of a file is
// not trusted for this.
int32_t FileBytesPerFrame(int channels, int bits);

// One file value (8-bit unsigned, 16, 24 or 32-bit signed PCM, or 32-bit float with the float
// tag) in 16-bit scale. 24-bit keeps its low byte as a fraction.
float PcmValueToScale16(const uint8_t* value, int bits, int format_tag);
// The same ending in a truncation toward zero, as the 16-bit renderer reads: 24-bit keeps only
// its upper two bytes. Float values beyond 16-bit range are held at the range.
int16_t PcmValueTo16(const uint8_t* value, int bits, int format_tag);
// Converts `count` consecutive file values (not frames) to floats in 16-bit scale.
void ConvertPcmToFloat(const uint8_t* source, float* dest, int32_t count, int bits, int format_tag);
// Converts `count` consecutive file values to 16-bit values, truncating toward zero.
void ConvertPcmTo16(const uint8_t* source, int16_t* dest, int32_t count, int bits, int format_tag);

// One value in 16-bit scale as an unsigned 8-bit sample: x / 256 + 128 truncated (the offset is
// added before truncating, so -32767 gives 0 and -0.5 gives 127), held at 0..255. Every 8-bit
// output of the program (mix buffers, files, previews) converts through it.
inline uint8_t Pcm8FromScale16(double x) {
  const double v = x / 256.0 + 128.0;
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

// Writes frames x 2 values in the given PCM depth: 8-bit as Pcm8FromScale16, 16-bit x, 24-bit
// x x 256 as three bytes, 32-bit x x 65536, each truncated toward zero without clamping (values
// beyond what the type holds wrap); with the float flag and 32 bits, x / 32768 as floats.
void ConvertFloatToPcm(const float* values, void* dest, int32_t frames, int bits, int float_flag);

// Adds frames x 2 16-bit values into a buffer in the output format (8, 16, 24, 32-bit PCM, or
// 32-bit float when float_format is set) with clamping to +-32767 in 16-bit scale. With a ramp
// length r > 0 only n = min(r, frames) values are added, value k weighted (n - 1 - k) / n, and
// the rest of the buffer is left alone. Returns 1 when any value was clamped, else 0.
int MixPcmIntoBuffer(const int16_t* values, void* dest, int32_t frames, int bits, int32_t ramp_length,
                     int float_format);

// Linear resampling of 16-bit stereo frames by `pitch` semitones (mode 0), of a mono sound held
// in the left values (mode 1: the left value is interpolated and written to both channels), or by
// the ratio `pitch` itself (mode 2). Reading faster runs forward, slower runs backward, so the
// destination may be the source. Frames the source cannot fill are zeroed; `produced` receives
// the frames written. Returns 1.
int ResampleFrames16(const int16_t* source, int32_t source_frames, int16_t* dest, int32_t dest_frames,
                     double pitch, int32_t* produced, int mode);

// Linear resampling of float stereo frames by `semitones`, starting at `first_frame` (earlier
// destination frames are left alone) and stopping at `frame_limit` when it is above 0. The mono
// flag interpolates the left value only and writes it to both channels. When reading faster the
// end flag (may be null) is set when the limit falls exactly where the source runs out.
int ResampleFramesFloat(const float* source, int32_t source_frames, float* dest, int32_t dest_frames,
                        double semitones, int32_t* produced, int mono, int32_t first_frame,
                        int32_t frame_limit, int* end_reached);

// Fades. The curve flag chooses a logarithmic shape log10(1 + 9t) instead of a linear one.
// Fade-out of the end of a 16-bit buffer over `length` frames (0: level x frames / 128, at least
// 500); the last frame becomes silent.
void FadeOutFrames(int16_t* buffer, int32_t frames, int level, int32_t length, int curve);
// Fade-in over `attack_length` frames (0: frames x attack / 256), then, with decay and sustain
// both set, a linear fall over frames x decay / 256 frames to sustain / 127, held after it.
void FadeFramesInOut(int16_t* buffer, int32_t frames, int attack, int decay, int sustain,
                     int32_t attack_length, int curve);
// Fade-out of a float buffer over level x frames / 128 frames; when that is below `minimum`,
// over min(minimum, frames / 20).
void FadeOutFloatFrames(float* buffer, int32_t frames, int level, int32_t minimum, int curve);
// The float envelope: as the 16-bit one with the attack length frames x attack / 256; does
// nothing when the attack is negative.
void FadeFramesInOutFloat(float* buffer, int32_t frames, int attack, int decay, int sustain, int curve);
// Frame i of n is multiplied by from + (to - from) x log10(1 + 9i / n).
void RampFramesGainLog(float* buffer, int32_t frames, float from_gain, float to_gain);

// The start of a sound slides from 2^(semitones / 12) of its speed back to normal over
// `glide_length` output frames. The buffer holds *frame_count source frames from the sound's
// output position `start_frame`; it is rewritten in place with the glided output. The frame count
// becomes the frames produced; the short flag (may be null) is set when fewer than `wanted` could
// be produced.
void GlideIntoPitch(float* buffer, int32_t* frame_count, double semitones, int32_t glide_length,
                    int32_t start_frame, int32_t wanted, int* short_flag);
// The same with the caller's scratch of scratch_frames frames for the copy it reads from (used
// when it holds *frame_count frames; must not overlap the buffer).
void GlideIntoPitch(float* buffer, int32_t* frame_count, double semitones, int32_t glide_length,
                    int32_t start_frame, int32_t wanted, int* short_flag, float* scratch,
                    int32_t scratch_frames);

// Sample treatments of a track: 1 double with a soft limit, 2 normalise, 3 invert.
enum : int {
  TreatmentNone = 0,
  TreatmentDouble = 1,
  TreatmentNormalise = 2,
  TreatmentInvert = 3,
};
void ApplySampleTreatment(float* values, int32_t count, int mode);
void ApplySampleTreatment16(int16_t* values, int32_t count, int mode);

// The level law: LevelToGain(x) = 127 log10(1 + 9x / 127); GainToLevel is its inverse. Both
// return 0 at or below 0 and 127 at or above 127.
float LevelToGain(float x);
float GainToLevel(float y);

// Float to integer truncation toward zero, held at the integer range (and 0 for NaN) so that
// hostile sample values never reach an undefined conversion.
int32_t TruncToInt32(double value);
