// The interface of nlame, the MP3 encoder library that the sequencer loads at run time: the
// exported entry points (C calling convention, looked up by name) and the setting ids of
// nlame_var_set_int and nlame_var_set_float. The library is a thin layer over an MP3 encoder; an
// instance is an opaque pointer made by nlame_new and freed by nlame_delete.
#pragma once

#include <cstdarg>

#if defined(_WIN32)
#define NLAME_CALL __cdecl
#else
#define NLAME_CALL
#endif

namespace nlame {

// Integer settings (nlame_var_set_int, nlame_var_get_int).
enum IntSetting : int {
  BitRate = 0,        // constant bit rate in kb/s
  WriteInfoFrame = 1, // 1: the stream starts with a frame for a Xing or Info header (the default)
  InputChannels = 2,  // channels of the samples given (2 by default)
  ChannelMode = 3,    // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  Quality = 4,        // 0 best and slowest .. 9 worst and fastest
  InputRate = 5,      // sample rate of the samples given, Hz
  OutputRate = 6,     // sample rate of the stream, Hz; 0 (the default) lets the encoder choose
  VbrMode = 7,        // 0 constant bit rate (the default), 4 variable
  VbrQuality = 8,     // 0 best .. 9 smallest, for a variable bit rate
};

// Float settings (nlame_var_set_float, nlame_var_get_float).
enum FloatSetting : int {
  Scale = 0,  // factor applied to the samples before encoding
};

// Texts of nlame_lame_string_get.
enum StringId : int {
  ShortVersion = 0,
  PsyVersion = 1,
  Url = 2,
};

// Report callbacks of nlame_callback_set.
enum CallbackKind : int {
  ErrorReport = 0,
  DebugReport = 1,
  MessageReport = 2,
};

using ReportFn = void (*)(const char* format, va_list arguments);

// The entry points, as the sequencer binds them. Results below 0 are errors; unknown setting
// ids answer -1.
using NewFn = void*(NLAME_CALL*)();
using DeleteFn = void(NLAME_CALL*)(void* instance);
using SetIntFn = int(NLAME_CALL*)(void* instance, int id, int value);
using GetIntFn = int(NLAME_CALL*)(void* instance, int id);
using SetFloatFn = int(NLAME_CALL*)(void* instance, int id, float value);
using GetFloatFn = float(NLAME_CALL*)(void* instance, int id);
using InitParamsFn = int(NLAME_CALL*)(void* instance);
// (instance, flags (0), interleaved 16-bit stereo, frames, output, output size): bytes placed
// in the output.
using EncodeInterleavedFn = int(NLAME_CALL*)(void* instance, int flags, const short* samples,
                                             int frames, unsigned char* output, int outputSize);
// (instance, flags (0), left, right, frames, output, output size).
using EncodeFn = int(NLAME_CALL*)(void* instance, int flags, const short* left, const short* right,
                                  int frames, unsigned char* output, int outputSize);
// (instance, flags (0), samples, frames, output, output size): one channel.
using EncodeMonoFn = int(NLAME_CALL*)(void* instance, int flags, const short* samples, int frames,
                                      unsigned char* output, int outputSize);
using FlushFn = int(NLAME_CALL*)(void* instance, unsigned char* output, int outputSize);
// The Xing or Info frame that belongs at the stream's start, after the flush: bytes placed.
using InfoFrameFn = int(NLAME_CALL*)(void* instance, unsigned char* output, int outputSize);
using VersionFn = const char*(NLAME_CALL*)();
using VersionNumberFn = int(NLAME_CALL*)();  // major x 1000 + minor
using StringFn = const char*(NLAME_CALL*)(int id);
using CallbackSetFn = int(NLAME_CALL*)(void* instance, int kind, ReportFn report);
// (instance, counts): frames written at each of the 14 bit rates of the stream's MPEG version.
using HistogramFn = int(NLAME_CALL*)(void* instance, int* counts);

}  // namespace nlame
