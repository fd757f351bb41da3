// The RIFF side of opening a WAV sample: finds the "fmt " and "data" chunks inside the file's
// RIFF "WAVE" form and checks the format. Every size read from the file is bounded by the RIFF
// form and the file's own length before it is trusted.
#pragma once

#include <cstdint>

#include "samples/sample_stream.h"

// Format tags of MPEG audio kept inside a WAV file.
enum : uint16_t {
  WaveFormatMpeg = 80,
  WaveFormatMpegLayer3 = 85,
};

enum WavHeaderResult : int {
  WavHeaderPcm = 1,    // PCM or float samples: format, data offset and size are set
  WavHeaderMpeg = 2,   // MPEG data: read it through the MP3 reader
  WavHeaderError = 0,  // *message names the fault
};

// The wave format and the place of the sample data.
struct WavHeader {
  StreamWaveFormat Format;
  int32_t DataOffset;
  int32_t DataSize;  // cut to what the file holds
};

// Reads the header of an open file. On an error *message is one of "Error reading File", "File
// is not a wav file", "Error reading Format data", "Unsupported file format", "Invalid
// frequency", "Could not find data chunk".
WavHeaderResult ReadWavHeader(SampleFileHandle file, WavHeader* header, const char** message);

// An extensible "fmt " chunk (tag 0xFFFE, as most writers store more than 16 bits) is read as
// the format its sub-format names when that is PCM or float with its valid bits inside the
// container and no more speaker positions than channels; any other is "Unsupported file format".
// 1 when a wave format can be read as samples: tag 1 or 3, 8, 16, 24 or 32 bits, one or two
// channels and a block align of channels x bits / 8 (or 8 for 24-bit stereo).
int IsReadableWaveFormat(const StreamWaveFormat& format);
