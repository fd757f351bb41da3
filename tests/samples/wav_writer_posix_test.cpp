// The WAV writer against readers we did not write: sox's soxi, libsndfile's sndfile-info and
// ffmpeg's ffprobe must report the format, rate, channels and frame count the writer was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/message_dialog.h"
#include "samples/wav_writer.h"
#include "tests/samples/sox_check.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;

// Writes WAV files through CreateWavFile, WriteWavData and CloseWavFile, then compares what
// outside tools and the raw bytes say with the values passed in. The two chunk records filled at
// creation travel through the later calls, so each file needs its own pair and that order of
// calls. Tool reports arrive as text from RunCommand, which merges error output and ignores the
// exit status, so a tool that fails shows up as a mismatch in the expectations. Messages raised on
// the way are caught by a hook and collected in a list the tests inspect.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

using corvina_test::Soxi;

// The value after "key :" in sndfile-info's report (the first such line).
std::string InfoValue(const std::string& report, const std::string& key) {
  size_t at = 0;
  while ((at = report.find(key, at)) != std::string::npos) {
    size_t colon = report.find(':', at);
    size_t lineEnd = report.find('\n', at);
    // A colon on a later line does not count. On a last line without a newline lineEnd is npos,
    // which passes this test and makes the substr below run to the end.
    if (colon != std::string::npos && colon < lineEnd) {
      std::string between = report.substr(at + key.size(), colon - at - key.size());
      // Only spaces may stand between key and colon, so a longer label that merely begins with the
      // key, or a file path containing it, is passed over.
      if (between.find_first_not_of(' ') == std::string::npos) {
        std::string v = report.substr(colon + 1, lineEnd - colon - 1);
        v.erase(0, v.find_first_not_of(' '));
        return v;
      }
    }
    at += key.size();
  }
  return "";
}

std::vector<std::string> g_messages;
// Stores text and title joined by a bar, so one string comparison checks both, and answers OK at
// once so that no test waits for a user.
int Record(const char* text, const char* title, unsigned) {
  g_messages.push_back(std::string(text) + "|" + title);
  return AnswerOk;
}

// The list is emptied before each test, so an empty list at its end proves that this test raised
// no message.
class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    SetMessageAnswerHook(Record);
  }
  void TearDown() override { SetMessageAnswerHook(nullptr); }
  TempFolder folder;
};

TEST_F(WavWriterTest, OutsideReadersSeeTheFormatRateChannelsAndFramesWritten) {
  struct Case {
    const char* name;
    int bits;
    bool isFloat;
    int channels;
    uint32_t rate;
    const char* encoding;   // soxi -e
    const char* formatTag;  // sndfile-info's fmt line
    const char* codec;      // ffprobe's codec name
  } cases[] = {
      {"8-bit stereo", 8, false, 2, 22050, "Unsigned Integer PCM", "0x1", "pcm_u8"},
      {"16-bit stereo", 16, false, 2, 44100, "Signed Integer PCM", "0x1", "pcm_s16le"},
      {"16-bit mono", 16, false, 1, 48000, "Signed Integer PCM", "0x1", "pcm_s16le"},
      {"24-bit stereo", 24, false, 2, 96000, "Signed Integer PCM", "0x1", "pcm_s24le"},
      {"24-bit mono", 24, false, 1, 44100, "Signed Integer PCM", "0x1", "pcm_s24le"},
      {"32-bit integer stereo", 32, false, 2, 44100, "Signed Integer PCM", "0x1", "pcm_s32le"},
      {"32-bit float stereo", 32, true, 2, 88200, "Floating Point PCM", "0x3", "pcm_f32le"},
      {"32-bit float mono", 32, true, 1, 44100, "Floating Point PCM", "0x3", "pcm_f32le"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(std::string(c.name) + ".wav");
    // Bytes per frame: 24-bit stereo gives 24 / 8 * 2 = 6. All sizes and offsets below are
    // multiples of it.
    const int blockAlign = c.bits / 8 * c.channels;
    WavChunk data{}, riff{};
    FileHandle file = CreateWavFile(path.c_str(), blockAlign, &data, &riff, c.rate, c.channels == 2, c.isFloat);
    ASSERT_NE(file, InvalidFileHandle);
    // 1001 frames in three writes, of a quiet ramp.
    const int frames = 1001;
    // Unsigned 8-bit samples are silent at 128, the other depths at 0. Integer cases keep this
    // silence; the float cases are overwritten below.
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * blockAlign, c.bits == 8 ? 128 : 0);
    if (c.isFloat)
      for (int i = 0; i < frames * c.channels; ++i) {
        // The values run from 0 to 0.099 and start over every 100 samples, well inside the float
        // range of -1 to 1.
        const float v = static_cast<float>(i % 100) / 1000.0f;
        std::memcpy(&bytes[static_cast<size_t>(i) * 4], &v, 4);
      }
    // The writes of 400, 1 and 600 frames add up to 1001, so the sizes checked below must be
    // accumulated over calls, not taken from the last one.
    ASSERT_TRUE(WriteWavData(file, &data, bytes.data(), 400u * blockAlign));
    ASSERT_TRUE(WriteWavData(file, &data, bytes.data() + 400 * blockAlign, 1u * blockAlign));
    ASSERT_TRUE(WriteWavData(file, &data, bytes.data() + 401 * blockAlign, 600u * blockAlign));
    ASSERT_TRUE(CloseWavFile(file, &data, &riff, path.c_str()));

    EXPECT_EQ(Soxi("-t", path), "wav");
    EXPECT_EQ(Soxi("-r", path), std::to_string(c.rate));
    EXPECT_EQ(Soxi("-c", path), std::to_string(c.channels));
    EXPECT_EQ(Soxi("-s", path), std::to_string(frames));
    EXPECT_EQ(Soxi("-b", path), std::to_string(c.bits));
    EXPECT_EQ(Soxi("-e", path), c.encoding);

    const std::string info = RunCommand("sndfile-info '" + path + "'");
    EXPECT_EQ(InfoValue(info, "Sample Rate"), std::to_string(c.rate)) << info;
    EXPECT_EQ(InfoValue(info, "Channels"), std::to_string(c.channels)) << info;
    EXPECT_EQ(InfoValue(info, "Frames"), std::to_string(frames)) << info;
    EXPECT_EQ(InfoValue(info, "Bit Width"), std::to_string(c.bits)) << info;
    // The report follows the tag with a space and a description; only the part before the first
    // space is compared.
    EXPECT_EQ(InfoValue(info, "Format").substr(0, InfoValue(info, "Format").find(' ')), c.formatTag) << info;
    EXPECT_EQ(InfoValue(info, "fmt"), "18") << info;
    // Nothing in the layout is questioned (a float file is only told it could carry a 'fact').
    EXPECT_EQ(info.find("Should"), std::string::npos) << info;
    // Without its first letter the word matches both "Error" and "error".
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;

    // ffprobe counts the frames by decoding them all.
    const std::string probe = RunCommand("ffprobe -v error -count_frames -select_streams a:0 "
                                         "-show_entries stream=codec_name,sample_rate,channels,"
                                         "duration_ts -of default=noprint_wrappers=1 '" + path + "'");
    // The newline closes the match, so a longer value that merely starts with the expected one
    // fails.
    EXPECT_NE(probe.find(std::string("codec_name=") + c.codec + "\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=" + std::to_string(c.rate) + "\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=" + std::to_string(c.channels) + "\n"), std::string::npos) << probe;
    // For WAV the stream's time unit is one sample period, so the duration equals the frame count.
    EXPECT_NE(probe.find("duration_ts=" + std::to_string(frames) + "\n"), std::string::npos) << probe;

    const std::string file_bytes = ReadWholeFile(path);
    // RIFF chunks are padded to even length: 24-bit mono has 1001 * 3 = 3003 data bytes and gets
    // one more, while 8-bit stereo has 2002 and gets none.
    ASSERT_EQ(file_bytes.size(), WavHeaderBytes + static_cast<size_t>(frames) * blockAlign +
                                     ((frames * blockAlign) & 1));
    uint32_t riffSize;
    std::memcpy(&riffSize, file_bytes.data() + 4, 4);
    // The RIFF size leaves out the chunk id and the size field itself, 8 bytes together, but
    // counts the pad byte.
    EXPECT_EQ(riffSize, file_bytes.size() - 8);
  }
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(WavWriterTest, AnOddDataLengthIsPaddedAndReadBackWhole) {
  const std::string path = folder.File("odd.wav");
  WavChunk data{}, riff{};
  FileHandle file = CreateWavFile(path.c_str(), 1, &data, &riff, 8000, 0, 0);
  ASSERT_NE(file, InvalidFileHandle);
  // The last sample is 255, so a final zero byte in the file can only be the padding.
  const uint8_t samples[5] = {128, 200, 50, 128, 255};
  ASSERT_TRUE(WriteWavData(file, &data, samples, 5));
  ASSERT_TRUE(CloseWavFile(file, &data, &riff, path.c_str()));
  const std::string bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), WavHeaderBytes + 6);
  uint32_t dataSize;
  // The data size sits at offset 42: 12 bytes of RIFF header, 8 + 18 of the fmt chunk, 4 of the
  // data id. It must hold 5, without the pad, or readers would play an extra sample.
  std::memcpy(&dataSize, bytes.data() + 42, 4);
  EXPECT_EQ(dataSize, 5u);
  EXPECT_EQ(bytes.back(), '\0');
  EXPECT_EQ(Soxi("-s", path), "5");
  EXPECT_EQ(InfoValue(RunCommand("sndfile-info '" + path + "'"), "Frames"), "5");
}

TEST_F(WavWriterTest, MissingFoldersAreMadeAndAnUncreatableFileIsReported) {
  const std::string deep = folder.path() + "/a/b/c/mix.wav";
  WavChunk data{}, riff{};
  FileHandle file = CreateWavFile(deep.c_str(), 4, &data, &riff, 44100, 1, 0);
  ASSERT_NE(file, InvalidFileHandle);
  // Closing without any write must still leave a file that readers accept, with zero frames.
  ASSERT_TRUE(CloseWavFile(file, &data, &riff, deep.c_str()));
  EXPECT_EQ(Soxi("-s", deep), "0");
  EXPECT_TRUE(g_messages.empty());

  // A folder of the path is a file: nothing can be made there.
  ASSERT_TRUE(corvina_test::WriteWholeFile(folder.File("plain"), "x"));
  const std::string blocked = folder.File("plain") + "/mix.wav";
  EXPECT_EQ(CreateWavFile(blocked.c_str(), 4, &data, &riff, 44100, 1, 0), InvalidFileHandle);
  ASSERT_EQ(g_messages.size(), 1u);
  // The message carries the full path as its title.
  EXPECT_EQ(g_messages[0], "Error creating file|" + blocked);
}

TEST_F(WavWriterTest, DataBeyondWhatARiffFileHoldsIsRefused) {
  const std::string path = folder.File("full.wav");
  WavChunk data{}, riff{};
  FileHandle file = CreateWavFile(path.c_str(), 4, &data, &riff, 44100, 1, 0);
  ASSERT_NE(file, InvalidFileHandle);
  // Only the count is changed, so the limit is reached without filling a disk. Two bytes remain,
  // and a 4-byte frame would pass the maximum by two.
  data.bytes = WavMaxDataBytes - 2;  // as if nearly 4 GB were written
  const uint8_t frame[4] = {};
  EXPECT_FALSE(WriteWavData(file, &data, frame, 4));
  // A refused write must leave the count as it was, with no part of the frame added.
  EXPECT_EQ(data.bytes, WavMaxDataBytes - 2);
  // The bare handle is closed here because the altered count no longer matches the bytes in the
  // file.
  CloseFileHandle(file);
}

}  // namespace
