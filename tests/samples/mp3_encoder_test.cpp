// The MP3 encoder binding over the real encoder library (nlame, built beside the program), the MP3
// file writer and the ID3 tag: files written here are read back by our own MP3 reader and checked
// frame by frame for their bit rate and channel mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "plugins/host_platform.h"
#include "samples/id3_tag.h"
#include "samples/mp3_encoder.h"
#include "samples/mp3_reader.h"
#include "tests/samples/mp3_encoder_fixture.h"
#include "tests/samples/mp3_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::MemoryMp3File;
using corvina_test::OpenMemoryMp3;
using corvina_test::ReadAllPcm;
using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;

std::vector<std::string> EncoderMessages;
int RecordEncoderMessage(const char* text, const char*, unsigned) {
  EncoderMessages.push_back(text);
  return AnswerOk;
}

// Points the program folder somewhere for one test and puts it back after.
class ProgramFolderAt {
 public:
  explicit ProgramFolderAt(const std::string& folder) {
    std::memcpy(saved_, ProgramFolder, sizeof saved_);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", folder.c_str());
  }
  ~ProgramFolderAt() { std::memcpy(ProgramFolder, saved_, sizeof saved_); }

 private:
  char saved_[sizeof ProgramFolder];
};

class Mp3Encoder : public ::testing::Test {
 protected:
  void SetUp() override {
    EncoderMessages.clear();
    SetMessageAnswerHook(RecordEncoderMessage);
    ClearMemoryProfileStore();
    SetProfileStore(MemoryProfileStore());
    corvina_test::LoadBuildEncoder();
  }
  void TearDown() override {
    UnloadMp3Encoder();
    SetProfileStore(nullptr);
    ClearMemoryProfileStore();
    SetMessageAnswerHook(nullptr);
  }
  TempFolder folder;
};

// Interleaved 16-bit stereo: a 440 Hz sine on the left, 660 Hz on the right.
std::vector<int16_t> Tone(int frames) {
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    pcm[2 * i] = static_cast<int16_t>(12000 * std::sin(2 * 3.14159265358979 * 440 * i / 44100.0));
    pcm[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * 3.14159265358979 * 660 * i / 44100.0));
  }
  return pcm;
}

// The frames of an MPEG layer III stream: each frame's bit rate (kb/s), sample rate and channel
// mode bits, walked header by header from offset.
struct FrameFacts {
  int bitRate, sampleRate, mode;
};
std::vector<FrameFacts> WalkFrames(const std::string& bytes, size_t offset) {
  static const int kRatesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kRatesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static const int kSampleRates[3] = {44100, 48000, 32000};
  std::vector<FrameFacts> frames;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t at = offset;
  while (at + 4 <= bytes.size()) {
    if (b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) break;
    const int version = (b[at + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int rateIndex = b[at + 2] >> 4, srIndex = (b[at + 2] >> 2) & 3, pad = (b[at + 2] >> 1) & 1;
    if (version == 1 || srIndex == 3 || rateIndex == 0 || rateIndex == 15) break;
    const int kbps = version == 3 ? kRatesV1[rateIndex] : kRatesV2[rateIndex];
    const int sr = kSampleRates[srIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const size_t length = static_cast<size_t>((version == 3 ? 144 : 72) * kbps * 1000 / sr + pad);
    frames.push_back({kbps, sr, b[at + 3] >> 6});
    at += length;
  }
  return frames;
}

TEST(Mp3BitRates, TheEighteenRatesOfTheLists) {
  const int expected[Mp3BitRateCount] = {8,  16, 24, 32, 40,  48,  56,  64,  80,
                                         96, 112, 128, 144, 160, 192, 224, 256, 320};
  for (int i = 0; i < Mp3BitRateCount; ++i) EXPECT_EQ(Mp3BitRateOfIndex(i), expected[i]) << i;
  EXPECT_EQ(Mp3BitRateOfIndex(-1), 8);
  EXPECT_EQ(Mp3BitRateOfIndex(18), 8);
  EXPECT_STREQ(Mp3ChannelModeNames[1], "Joint Stereo");
  EXPECT_STREQ(Mp3ChannelModeNames[3], "Mono");
}

TEST(Id3TagWriter, FramesSizesAndTempoRounding) {
  uint8_t out[Id3TagMaxBytes];
  Mp3TagInfo tag{};
  EXPECT_EQ(BuildId3Tag(&tag, out), 0);  // nothing set: no tag at all
  EXPECT_EQ(BuildId3Tag(nullptr, out), 0);

  struct Case {
    int32_t tempo;
    const char* text;
  } cases[] = {{12050, "121"}, {12049, "120"}, {6000, "60"}, {99, "1"}};
  for (const Case& c : cases) {
    tag = Mp3TagInfo{};
    tag.tempo = c.tempo;
    const int32_t n = BuildId3Tag(&tag, out);
    const std::string text(c.text);
    ASSERT_EQ(n, 10 + 11 + static_cast<int32_t>(text.size())) << c.tempo;
    EXPECT_EQ(std::memcmp(out, "ID3\x03\x00\x00", 6), 0);
    EXPECT_EQ(std::memcmp(out + 10, "TBPM", 4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 21), text.size()), text) << c.tempo;
  }

  // A ten-character title: a TIT2 frame of size 11 and length 21; the size field counts the
  // frames, never the head.
  tag = Mp3TagInfo{};
  std::snprintf(tag.title, sizeof tag.title, "Ten chars!");
  ASSERT_EQ(BuildId3Tag(&tag, out), 31);
  const uint8_t head[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 21};
  EXPECT_EQ(std::memcmp(out, head, 10), 0);
  const uint8_t frame[11] = {'T', 'I', 'T', '2', 0, 0, 0, 11, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out + 10, frame, 11), 0);
}

TEST(Id3TagWriter, EveryFieldInItsOrderAndBackThroughTheReader) {
  Mp3TagInfo tag{};
  tag.tempo = 14000;
  tag.trackNumber = 7;
  tag.year = 2026;
  tag.length = 93000;
  std::snprintf(tag.album, sizeof tag.album, "Harbour Lights");
  std::snprintf(tag.artist, sizeof tag.artist, "%s", std::string(30, 'a').c_str());
  std::snprintf(tag.title, sizeof tag.title, "Night Ferry");
  std::snprintf(tag.genre, sizeof tag.genre, "Ambient");
  uint8_t out[Id3TagMaxBytes];
  const int32_t n = BuildId3Tag(&tag, out);
  ASSERT_GT(n, 10);
  const int32_t size = (out[6] << 21) | (out[7] << 14) | (out[8] << 7) | out[9];
  EXPECT_EQ(size, n - 10);

  const char* order[] = {"TBPM", "TRCK", "TLEN", "TYER", "TALB", "TIT2", "TPE1", "TCON"};
  int32_t at = 10;
  for (const char* id : order) {
    ASSERT_LT(at, n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + at), 4), id);
    at += 11 + out[at + 7] - 1;
  }
  EXPECT_EQ(at, n);

  Mp3TagInfo back{};
  EXPECT_EQ(ReadId3Tag(out, n, &back), n);
  EXPECT_EQ(back.tempo, 14000);
  EXPECT_EQ(back.trackNumber, 7);
  EXPECT_EQ(back.year, 2026);
  EXPECT_EQ(back.length, 93000);
  EXPECT_STREQ(back.album, "Harbour Lights");
  EXPECT_EQ(std::string(back.artist), std::string(30, 'a'));
  EXPECT_STREQ(back.title, "Night Ferry");
  EXPECT_STREQ(back.genre, "Ambient");
}

// Every field is read only when all of it lies inside the buffer: a tag cut at any length reads
// each frame whole or not at all, and nothing past the cut (the copy has exactly the cut's size).
TEST(Id3TagReader, ACutTagReadsWholeFramesOnly) {
  Mp3TagInfo tag{};
  std::snprintf(tag.album, sizeof tag.album, "Album");
  std::snprintf(tag.title, sizeof tag.title, "A title of thirty characters!!");
  uint8_t full[Id3TagMaxBytes];
  const int32_t n = BuildId3Tag(&tag, full);
  ASSERT_EQ(n, 10 + 16 + 41);
  for (int32_t cut = 0; cut <= n; ++cut) {
    std::vector<uint8_t> bytes(full, full + cut);
    Mp3TagInfo back{};
    const int32_t length = ReadId3Tag(bytes.data(), cut, &back);
    EXPECT_EQ(length, cut >= 10 ? n : 0) << cut;
    EXPECT_STREQ(back.album, cut >= 26 ? "Album" : "") << cut;
    EXPECT_STREQ(back.title, cut >= n ? tag.title : "") << cut;
  }
  // UTF-16 text whose last character would lie past the buffer is not taken either.
  const uint8_t utf16[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 19, 'T', 'I', 'T', '2', 0, 0, 0,
                           9,   0,   0,   1, 0xFF, 0xFE, 'a', 0, 'b', 0, 'c', 0};
  Mp3TagInfo back{};
  ReadId3Tag(utf16, sizeof utf16, &back);
  EXPECT_STREQ(back.title, "abc");
  std::vector<uint8_t> cut(utf16, utf16 + sizeof utf16 - 1);
  Mp3TagInfo shorter{};
  ReadId3Tag(cut.data(), static_cast<int32_t>(cut.size()), &shorter);
  EXPECT_STREQ(shorter.title, "");
}

// The library has every entry point the binding looks for.
TEST(Mp3EncoderLibrary, ExportsTheNineteenEntryPoints) {
  void* module = LoadLibraryWrapper(NLAME_PATH);
  ASSERT_NE(module, nullptr);
  const char* const names[] = {
      "nlame_new", "nlame_var_set_int", "nlame_init_params", "nlame_encode_buffer_interleaved",
      "nlame_encode_flush", "nlame_delete", "nlame_lame_version_get", "nlame_lame_version_get_num",
      "nlame_lame_version_get_psy_num", "nlame_lame_string_get", "nlame_var_get_int",
      "nlame_var_set_float", "nlame_var_get_float", "nlame_callback_set", "nlame_encode_buffer",
      "nlame_encode_buffer_mono", "nlame_encode_flush_nogap", "nlame_write_vbr_infotag",
      "nlame_histogram_get"};
  for (const char* name : names) EXPECT_NE(FindLibraryEntry(module, name), nullptr) << name;
  FreeLibraryWrapper(module);
}

TEST_F(Mp3Encoder, TheLibraryIsFoundInTheProgramFolderOnly) {
  EXPECT_TRUE(Mp3EncoderLoaded());
  UnloadMp3Encoder();
  EXPECT_FALSE(Mp3EncoderLoaded());

  // Another program folder without the library: no encoder, and no message outside a first run.
  {
    ProgramFolderAt at(folder.path() + "/");
    LoadMp3Encoder();
    EXPECT_FALSE(Mp3EncoderLoaded());
    EXPECT_TRUE(EncoderMessages.empty());
    // On the first run after installation it says so.
    ASSERT_TRUE(corvina_test::WriteWholeFile(folder.File("setup.dat"), "x"));
    LoadMp3Encoder();
    EXPECT_FALSE(Mp3EncoderLoaded());
    ASSERT_EQ(EncoderMessages.size(), 1u);
    EXPECT_EQ(EncoderMessages[0],
              "Error initialising nLame MP3 Encoder.\r\n\r\nCould not locate NLAME.DLL\r\n\r\nMP3 "
              "Encoding will not be available");
  }
  // Without it an MP3 file is refused, and nothing is created.
  EncoderMessages.clear();
  const std::string path = folder.File("refused.mp3");
  EXPECT_EQ(BeginMp3File(path.c_str(), 128, 0, nullptr), 0);
  ASSERT_EQ(EncoderMessages.size(), 1u);
  EXPECT_EQ(EncoderMessages[0], "MP3 Encoding is currently unavailable");
  EXPECT_EQ(FileExists(path.c_str()), 0);
  const std::vector<int16_t> pcm = Tone(10);
  EXPECT_EQ(EncodeMp3Frames(pcm.data(), 10), 0);
  EXPECT_EQ(EndMp3File(), 0);
}

// Writes frames of the tone as an MP3 file: its bytes.
std::string WriteMp3(const std::string& path, int bitRate, int mode, const Mp3TagInfo* tag,
                     const std::vector<int16_t>& pcm, int32_t piece) {
  if (!BeginMp3File(path.c_str(), bitRate, mode, tag)) return "";
  const int32_t frames = static_cast<int32_t>(pcm.size() / 2);
  for (int32_t at = 0; at < frames; at += piece) {
    const int32_t n = std::min(piece, frames - at);
    if (!EncodeMp3Frames(pcm.data() + 2 * at, n)) ADD_FAILURE() << "encode at " << at;
  }
  if (!EndMp3File()) ADD_FAILURE() << "end";
  return ReadWholeFile(path);
}

TEST_F(Mp3Encoder, ATaggedFileDecodesToTheSongAgain) {
  const int32_t frames = 44100;
  const std::vector<int16_t> pcm = Tone(frames);
  Mp3TagInfo tag{};
  tag.tempo = 12050;
  std::snprintf(tag.title, sizeof tag.title, "Night Ferry");
  const std::string path = folder.File("night ferry.mp3");
  // Pieces of one bar at 120 BPM, as the mixdown hands them over (not a multiple of 1152).
  const std::string bytes = WriteMp3(path, 192, 1, &tag, pcm, 88200 / 4);
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(bytes.compare(0, 3, "ID3"), 0);

  // Our reader takes it as a sample with its tag.
  MemoryMp3File file;
  Mp3Stream stream{};
  ASSERT_EQ(OpenMemoryMp3(&stream, &file, bytes, path.c_str()), 1);
  ASSERT_NE(stream.tag, nullptr);
  EXPECT_EQ(stream.tag->tempo, 12100);
  EXPECT_STREQ(stream.tag->title, "Night Ferry");
  EXPECT_EQ(stream.format.sampleRate, 44100u);
  EXPECT_EQ(stream.format.channels, 2);
  const std::vector<uint8_t> decoded = ReadAllPcm(&stream, 65536);
  CloseMp3Stream(&stream);
  const size_t decodedFrames = decoded.size() / 4;
  // The song's length, and at most the encoder's delay and padding (under three frames) more.
  EXPECT_GE(decodedFrames, static_cast<size_t>(frames));
  EXPECT_LE(decodedFrames, static_cast<size_t>(frames) + 3 * 1152);

  // The audio is the tone again: the best alignment within the encoder's delay correlates
  // closely on both channels.
  const auto* out = reinterpret_cast<const int16_t*>(decoded.data());
  double best = 0;
  for (int delay = 0; delay < 3000; ++delay) {
    double xy = 0, xx = 0, yy = 0;
    for (int i = 4000; i < 40000; i += 3) {
      for (int c = 0; c < 2; ++c) {
        const double x = pcm[2 * i + c], y = out[2 * (i + delay) + c];
        xy += x * y;
        xx += x * x;
        yy += y * y;
      }
    }
    best = std::max(best, xy / std::sqrt(xx * yy));
  }
  EXPECT_GT(best, 0.99);

  // Every frame is at the rate asked for, in joint stereo.
  const std::vector<FrameFacts> walked = WalkFrames(bytes, 10 + 14 + 22);
  ASSERT_GT(walked.size(), 30u);
  for (const FrameFacts& f : walked) {
    EXPECT_EQ(f.bitRate, 192);
    EXPECT_EQ(f.mode, 1);
  }
}

// Every rate of the list and every channel mode gives frames of that rate and mode only; the
// stream's own sample rate is the encoder's choice for the rate.
TEST_F(Mp3Encoder, EveryBitRateAndChannelModeOfTheLists) {
  const std::vector<int16_t> pcm = Tone(11025);
  for (int r = 0; r < Mp3BitRateCount; ++r) {
    for (int mode = 0; mode < Mp3ChannelModeCount; ++mode) {
      const int kbps = Mp3BitRateOfIndex(r);
      const std::string path = folder.File("rate.mp3");
      const std::string bytes = WriteMp3(path, kbps, mode, nullptr, pcm, 11025);
      ASSERT_FALSE(bytes.empty());
      // No tag asked for: the file starts with MPEG audio.
      ASSERT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF) << kbps;
      const std::vector<FrameFacts> walked = WalkFrames(bytes, 0);
      ASSERT_GE(walked.size(), 4u) << kbps << " " << mode;
      size_t atRate = 0;
      for (const FrameFacts& f : walked) {
        EXPECT_EQ(f.mode, mode) << kbps;
        if (f.bitRate == kbps) ++atRate;
      }
      EXPECT_EQ(atRate, walked.size()) << kbps << " kb/s, mode " << mode;
    }
  }
}

// The binding's one output file: a second file cannot begin before the first ended, and the end
// of a file leaves the length cache without a stale length for its name and size.
TEST_F(Mp3Encoder, OneFileAtATimeAndTheLengthCacheForgetsTheOldFile) {
  const std::string path = folder.File("cached.mp3");
  const std::vector<int16_t> pcm = Tone(4410);
  ASSERT_FALSE(WriteMp3(path, 128, 0, nullptr, pcm, 4410).empty());
  const int32_t size = static_cast<int32_t>(ReadWholeFile(path).size());
  StoreMp3Length(path.c_str(), 123456, size);
  ASSERT_EQ(LookupMp3Length(path.c_str(), size), 123456);

  ASSERT_EQ(BeginMp3File(path.c_str(), 128, 0, nullptr), 1);
  EXPECT_EQ(BeginMp3File(folder.File("second.mp3").c_str(), 128, 0, nullptr), 0);
  EXPECT_EQ(FileExists(folder.File("second.mp3").c_str()), 0);
  ASSERT_EQ(EncodeMp3Frames(pcm.data(), 4410), 1);
  ASSERT_EQ(EndMp3File(), 1);
  EXPECT_EQ(static_cast<int32_t>(ReadWholeFile(path).size()), size);
  EXPECT_EQ(LookupMp3Length(path.c_str(), size), 0);
}

}  // namespace
