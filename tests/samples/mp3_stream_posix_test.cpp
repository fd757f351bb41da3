// MP3 files opened as sample streams: a file named .mp3 and MPEG data inside a WAV file go to the
// MP3 reader, and the stream's frame reads give the decoded audio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "samples/mp3_reader.h"
#include "samples/sample_stream.h"
#include "tests/samples/mp3_fixture.h"
#include "tests/samples/stream_fixture.h"

namespace {

using stream_test::StreamTest;

// The decoded audio of an MP3 held in memory.
std::vector<uint8_t> DecodedPcm(const std::string& bytes) {
  Mp3Stream mp3{};
  corvina_test::MemoryMp3File file;
  if (corvina_test::OpenMemoryMp3(&mp3, &file, bytes, "C:\\memory\\x.mp3") != 1) return {};
  std::vector<uint8_t> pcm = corvina_test::ReadAllPcm(&mp3, 8192);
  CloseMp3Stream(&mp3);
  return pcm;
}

using Mp3StreamTest = StreamTest;

TEST_F(Mp3StreamTest, Mp3FilesAndMpegInWavOpenThroughTheReader) {
  const auto& f = corvina_test::GetMp3Fixtures();
  stream_test::WavShape wrapped;
  wrapped.tag = 85;
  wrapped.channels = 2;
  wrapped.data = f.cbrShort;
  struct Case {
    const char* name;
    std::string file;
    const std::string* mp3;
    int32_t tempo;  // from the ID3 tag, -1 no tag
  };
  const Case cases[] = {
      {"mp3 file", Write("songs\\take.mp3", f.cbrShort), &f.cbrShort, -1},
      {"mpeg in wav", Write("songs\\mpeg.wav", stream_test::MakeWav(wrapped)), &f.cbrShort, -1},
      {"tagged mp3", Write("songs\\tagged.MP3", f.xingId3), &f.xingId3, 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> pcm = DecodedPcm(*c.mp3);
    ASSERT_FALSE(pcm.empty());
    TrackStream s{};
    ASSERT_EQ(Open(c.file, &s), 1);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(s.Mp3, 1);
    EXPECT_EQ(s.Format.FormatTag, 1);
    EXPECT_EQ(s.Format.Channels, 2);
    EXPECT_EQ(s.Format.SampleRate, 44100u);
    EXPECT_EQ(s.Format.BitsPerSample, 16);
    EXPECT_EQ(s.DataSize, static_cast<int32_t>(pcm.size()));
    EXPECT_EQ(s.ReadLength, s.DataSize);
    if (c.tempo < 0) {
      EXPECT_EQ(s.TagInfo, nullptr);
    } else {
      ASSERT_NE(s.TagInfo, nullptr);
      EXPECT_EQ(s.TagInfo->tempo, c.tempo);
    }
    // Frames from the window, from its start and from the middle.
    for (int32_t start : {0, 30000}) {
      SCOPED_TRACE(start);
      std::vector<uint8_t> frames(2000 * 4);
      ASSERT_EQ(ReadSampleFrames(&s, frames.data(), 2000, start, 1, 4, 0), 2000 * 4);
      EXPECT_TRUE(std::equal(frames.begin(), frames.end(), pcm.begin() + start * 4));
    }
    CloseStream(&s);
    EXPECT_EQ(s.Mp3, 0);
    EXPECT_EQ(s.Mp3State, nullptr);
  }
}

}  // namespace
