// Helpers of the sample stream tests: WAV files made byte by byte (any format, broken ones too),
// a song in a temporary folder reached by Windows-style paths on every platform, and scripted
// answers to the program's questions and to the folder picker.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "song/open_songs.h"
#include "samples/sample_stream.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"

namespace stream_test {

// The fields of a WAV file to write; the defaults make a valid 16-bit mono file.
struct WavShape {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int blockAlign = -1;     // -1: channels x bits / 8
  uint32_t fmtSize = 16;   // the size the "fmt " chunk claims and holds
  std::string data;        // the "data" chunk's contents
  bool withData = true;
  bool listFirst = false;  // a "LIST" chunk of odd size stands before "fmt "
  int64_t dataSizeDelta = 0;  // added to the size the "data" chunk claims
  std::string trailer;     // bytes after the "data" chunk (inside RIFF)
  // An extensible "fmt " chunk (tag 0xFFFE, 40 bytes) whose sub-format names `tag`.
  bool extensible = false;
  uint16_t validBits = 0;       // 0: the container's bits
  uint32_t channelMask = 0;
  uint16_t extraSize = 22;      // the size of the extension it claims
  bool foreignGuid = false;     // a sub-format outside the family of format tags
};
std::string MakeWav(const WavShape& shape);

// Sample values as file bytes: frame f, channel c holds base + f x 2 + c (16-bit).
std::string Ramp16(int frames, int channels, int base = 100);

struct ShownMessage {
  std::string text;
  std::string title;
  unsigned type;
};

class StreamTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A Windows-style path below the test folder ("songs\a.wav" -> "<root>\songs\a.wav").
  std::string Path(const std::string& relative) const;
  // The same file as the platform's own file calls name it (core's file functions natively).
  std::string NativePath(const std::string& relative) const;
  // Writes a file (folders made as needed) and returns its path.
  std::string Write(const std::string& relative, const std::string& bytes);
  void Remove(const std::string& relative);
  // Opens with the given flags (locate on, ask on); the path buffer is kept in path_.
  int Open(const std::string& path, TrackStream* stream, int errorFlag = 1, int32_t start = 0,
           int32_t end = 0, int16_t track = 0);


 public:
  static std::vector<ShownMessage> Messages;
  static std::deque<int> Answers;            // answers to questions, OK when empty
  static std::deque<std::string> Pickings;   // folders the picker returns ("" closes it)
  static std::vector<std::string> PickerWanted;

 protected:

  std::string songPath_;
  char path_[256] = {};
  OpenSong open_[1] = {};

 private:
  corvina_test::TempFolder folder_;
  std::string root_;
  char savedSettings_[260] = {};
};

}  // namespace stream_test
