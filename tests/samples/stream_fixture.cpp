#include "tests/samples/stream_fixture.h"

#include <cstring>
#include <filesystem>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#ifndef _WIN32
#include "samples/sample_stream_posix.h"
#endif

namespace stream_test {

namespace {

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
// The size field is the body length plus `sizeDelta`, so a test can make a header that disagrees
// with its content. An odd body gets a zero byte that the size leaves out: "INFOabc" is stored as
// size 7 followed by 8 bytes.
void PutChunk(std::string& s, const char* id, const std::string& body, int64_t sizeDelta = 0) {
  s.append(id, 4);
  Put32(s, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + sizeDelta));
  s += body;
  if (body.size() & 1) s += '\0';
}

int AnswerFromScript(const char* text, const char* title, unsigned type) {
  StreamTest::Messages.push_back({text, title, type});
  if (StreamTest::Answers.empty()) return AnswerOk;
  int a = StreamTest::Answers.front();
  StreamTest::Answers.pop_front();
  return a;
}

// An exhausted queue, an empty entry or a path without room for its terminator all return 0 and
// leave `folder` untouched. The request is recorded even then.
int PickFromScript(const char*, const char* wanted, char* folder, int size) {
  StreamTest::PickerWanted.push_back(wanted);
  if (StreamTest::Pickings.empty()) return 0;
  std::string f = StreamTest::Pickings.front();
  StreamTest::Pickings.pop_front();
  if (f.empty() || static_cast<int>(f.size()) >= size) return 0;
  std::strcpy(folder, f.c_str());
  return 1;
}

}  // namespace

// Static because the hooks are plain functions with no test object to reach; SetUp must clear them
// so nothing leaks between tests.
std::vector<ShownMessage> StreamTest::Messages;
std::deque<int> StreamTest::Answers;
std::deque<std::string> StreamTest::Pickings;
std::vector<std::string> StreamTest::PickerWanted;

std::string MakeWav(const WavShape& shape) {
  std::string fmt;
  Put16(fmt, shape.extensible ? 0xFFFE : shape.tag);
  Put16(fmt, shape.channels);
  Put32(fmt, shape.rate);
  // A negative blockAlign means derive it: 2 channels of 16 bits give 4. Zero or more is written
  // as given, even if it contradicts the other fields.
  const int align = shape.blockAlign >= 0 ? shape.blockAlign : shape.channels * shape.bits / 8;
  Put32(fmt, shape.rate * static_cast<uint32_t>(align));
  Put16(fmt, static_cast<uint16_t>(align));
  Put16(fmt, shape.bits);
  if (shape.extensible) {
    Put16(fmt, shape.extraSize);
    Put16(fmt, shape.validBits ? shape.validBits : shape.bits);
    Put32(fmt, shape.channelMask);
    Put16(fmt, shape.tag);
    static const unsigned char kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::string tail(reinterpret_cast<const char*>(kTail), sizeof kTail);
    if (shape.foreignGuid) tail[13] = 0x72;
    fmt += tail;
  }
  // The extensible fields add up to 40 bytes, so the size 16 is raised to 40 there. Other sizes
  // cut the chunk short or pad it with zeros.
  fmt.resize(shape.extensible && shape.fmtSize == 16 ? 40 : shape.fmtSize, '\0');
  std::string body = "WAVE";
  if (shape.listFirst) PutChunk(body, "LIST", "INFOabc");
  PutChunk(body, "fmt ", fmt);
  if (shape.withData) PutChunk(body, "data", shape.data, shape.dataSizeDelta);
  body += shape.trailer;
  std::string file = "RIFF";
  // Counts from "WAVE" through the trailer, and stays true to the real length even when
  // dataSizeDelta falsifies the data chunk.
  Put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

// Samples are interleaved: with base 0, frame 3 of a stereo ramp holds 6 and 7.
std::string Ramp16(int frames, int channels, int base) {
  std::string s;
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) Put16(s, static_cast<uint16_t>(base + f * 2 + c));
  return s;
}

void StreamTest::SetUp() {
  corvina_test::SongFixture::SetUp();
  SetSampleProbeHook(nullptr);
  SetMultisampleLocateHook(nullptr);
#ifdef _WIN32
  root_ = folder_.path();
#else
  SetNativeDriveFolder('C', folder_.path().c_str());
  root_ = "C:";
#endif
  std::memcpy(savedSettings_, SettingsFilePath, sizeof savedSettings_);
  std::strcpy(SettingsFilePath, "Corvina.ini");
  Messages.clear();
  Answers.clear();
  Pickings.clear();
  PickerWanted.clear();
  SetMessageAnswerHook(AnswerFromScript);
  SetFolderPickerHook(PickFromScript);
  SearchPrevious[0] = SearchLatest[0] = 0;
  SampleSearchAllowed = 1;
  LocateDeclined = 0;
  SongSwitchQuiet = 0;
  SampleErrorMode = 0;
  songPath_ = Path("songs\\Song.trk");
  std::memset(open_, 0, sizeof open_);
  std::strcpy(open_[0].songPath, songPath_.c_str());
  OpenSongTable = open_;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
}

// Streams are closed first, while the hooks, song table and drive mapping they were opened under
// still stand.
void StreamTest::TearDown() {
  CloseAllTrackStreams();
  SetMessageAnswerHook(nullptr);
  SetFolderPickerHook(nullptr);
  OpenSongTable = nullptr;
  OpenSongCount = 0;
  CurrentSongIndex = -1;
  SampleSearchAllowed = 0;
  LocateDeclined = 0;
  SearchPrevious[0] = SearchLatest[0] = 0;
  std::memcpy(SettingsFilePath, savedSettings_, sizeof savedSettings_);
#ifndef _WIN32
  SetNativeDriveFolder('C', nullptr);
#endif
  corvina_test::SongFixture::TearDown();
}

std::string StreamTest::Path(const std::string& relative) const { return root_ + "\\" + relative; }

namespace {
std::filesystem::path NativeOf(const std::string& folder, const std::string& relative) {
  std::string r = relative;
#ifndef _WIN32
  for (char& c : r)
    if (c == '\\') c = '/';
#endif
  return std::filesystem::path(folder) / r;
}
}  // namespace

std::string StreamTest::Write(const std::string& relative, const std::string& bytes) {
  std::filesystem::path p = NativeOf(folder_.path(), relative);
  std::filesystem::create_directories(p.parent_path());
  EXPECT_TRUE(corvina_test::WriteWholeFile(p.string(), bytes));
  return Path(relative);
}

std::string StreamTest::NativePath(const std::string& relative) const {
#ifdef _WIN32
  return Path(relative);
#else
  return NativeOf(folder_.path(), relative).string();
#endif
}

// A file that does not exist is no error here.
void StreamTest::Remove(const std::string& relative) {
  std::filesystem::remove(NativeOf(folder_.path(), relative));
}

int StreamTest::Open(const std::string& path, TrackStream* stream, int errorFlag, int32_t start,
                     int32_t end, int16_t track) {
  // Zeroing first and copying one byte less than the buffer keeps path_ terminated; a longer path
  // is cut.
  std::memset(path_, 0, sizeof path_);
  std::strncpy(path_, path.c_str(), sizeof path_ - 1);
  return OpenSampleFile(path_, stream, 1, 1, songPath_.c_str(), track, 1, start, end, 0, 0,
                        errorFlag, 1);
}

}  // namespace stream_test
