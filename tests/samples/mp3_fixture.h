// MP3 files for the reader's tests, encoded at test time with the system's MP3 encoder from a
// tone we make ourselves, and an in-memory file the reader reads through its file calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "samples/mp3_reader.h"

namespace corvina_test {

// A file held in memory, read through Mp3FileAccess.
struct MemoryMp3File {
  std::string bytes;
  int32_t at = 0;
  Mp3FileAccess Access();
};

// The content of a test tone: 44100 Hz 16-bit stereo.
enum class ToneKind {
  Steady,     // one sine
  Changing,   // a second of silence, then a sine that grows with noise bursts: varying bit rates
};

// Encodes seconds of a tone with the encoder's options into an MP3 (empty on failure; the
// failure is recorded as a test failure).
std::string EncodeMp3(const std::string& folder, const std::string& name, double seconds,
                      ToneKind tone, const std::string& options);

// The fixtures, encoded once per test program.
struct Mp3Fixtures {
  std::string cbrShort;      // 3 s, 128 kb/s, no Info header
  std::string cbrShortV1;    // the same with an ID3 version 1 tag at the end
  std::string xingId3;       // 4 s variable with a Xing header behind a padded ID3 version 2 tag
  std::string vbrShort;      // 4 s variable, no Xing header
  std::string monoLsf;       // 2 s mono at 22050 Hz, no Info header
  std::string cbrLong;       // 200 s, 128 kb/s, no Info header
  std::string vbrLong;       // 200 s variable, no Xing header
};
const Mp3Fixtures& GetMp3Fixtures();

// Opens stream over file with path as its cache key: the open's result.
int OpenMemoryMp3(Mp3Stream* stream, MemoryMp3File* file, const std::string& bytes,
                  const char* path);

// Every PCM byte of a stream read from the start in pieces of the given size.
std::vector<uint8_t> ReadAllPcm(Mp3Stream* stream, int32_t piece);

}  // namespace corvina_test
