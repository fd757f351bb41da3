// Mixdowns and level detection: the song (or the selected bars) rendered bar by bar through the
// mixer into a WAV file or the MP3 writer, and the highest master volume at which the mix does
// not clip.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/app_state.h"

// The track exported on its own (Export Audio Tracks), -1 for the whole song.
extern int16_t ExportTrackIndex;
// The "Audio Output" choice of the export dialog: 0 all outputs mixed, n output device n - 1.
extern int16_t ExportOutputChoice;
// Set around each bar render of a mixdown (the mixer and the plug-in effects read it).
extern std::atomic<int32_t> MixdownBarActive;

// Renders the bars into the file at path (a buffer of 256 characters, which holds the path
// written on return). With mp3 the MP3 file is already begun and its caller ends it. 1 when the
// file was written; 0 when it failed (after a message) or was cancelled (no file is left).
int MixdownToFile(char* path, int mp3);
// The level detection for normalising (menu command 40095 "Set Maximum Level").
void DetectMaximumLevel();

// ---- The rules of a mixdown, apart from the mixer -------------------------------------------

// What a mixdown writes, from the "SaveWavBits" index (0 8-bit, 1 16-bit, 2 24-bit, 3 32-bit
// integer, 4 32-bit float) and the channels ("SaveWavType" 0 stereo); MP3 is 16-bit stereo.
struct MixdownFormat {
  int bits;           // bits per sample in the file
  bool isFloat;       // IEEE float samples
  int channels;       // 1 or 2
  int blockAlign;     // bytes per frame
};
MixdownFormat MixdownFormatFor(int bitsIndex, int channelsIndex, bool mp3);

// Converts a rendered bar (float stereo frames in the 16-bit scale, after the master stage) into
// the file's samples at pcm (frames x blockAlign bytes). Mono folds the two channels: in 8 and
// 16 bits as (left + right) >> 1 of the 16-bit values, in 24 and 32 bits as their mean. The bar
// may be overwritten.
void ConvertMixdownBar(float* bar, int64_t frames, const MixdownFormat& format, uint8_t* pcm);
// The whole frames of digital silence at the end of a converted bar: trailing bytes of 0 (of 128
// for 8-bit samples) divided by the bytes per frame.
int64_t TrailingSilentFrames(const uint8_t* pcm, size_t bytes, int blockAlign, bool eightBit);
// More trailing silent frames than this are left out at the end of a whole-song WAV mix.
constexpr int64_t MixdownSilenceTrimFrames = 3000;
// The highest master volume (0..255) at which a bar with this peak stays within 16-bit full
// scale; 255 for a silent bar.
int MaximumVolumeForPeak(float peak);
