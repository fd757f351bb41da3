// MP3 files as sample streams on every platform (through the multimedia file calls on Windows):
// the small files of the fuzzing seed corpus open through the reader and read as it decodes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "samples/mp3_reader.h"
#include "samples/sample_stream.h"
#include "tests/samples/mp3_fixture.h"
#include "tests/samples/stream_fixture.h"

namespace {

using Mp3SeedStreamTest = stream_test::StreamTest;

// The same bytes take two routes: decoded whole from memory, which gives the reference audio, and
// written to disk and opened as a sample stream, whose reads must match that reference byte for
// byte.
TEST_F(Mp3SeedStreamTest, SeedFilesOpenAndReadAsDecoded) {
  struct Case {
    const char* file;
    uint16_t channels;
    uint32_t rate;
    bool tagged;
  };
  const Case cases[] = {
      {"mpeg1_cbr_id3v1.mp3", 2, 44100, false},
      {"mpeg2_mono.mp3", 1, 22050, false},
      {"mpeg25_vbr_xing_id3.mp3", 2, 11025, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = corvina_test::ReadWholeFile(
        corvina_test::SourcePath(std::string("fuzz/corpus/mp3_reader/") + c.file));
    ASSERT_FALSE(bytes.empty());
    Mp3Stream memory{};
    corvina_test::MemoryMp3File file;
    ASSERT_EQ(corvina_test::OpenMemoryMp3(&memory, &file, bytes, "C:\\memory\\x.mp3"), 1);
    const std::vector<uint8_t> pcm = corvina_test::ReadAllPcm(&memory, 4096);
    CloseMp3Stream(&memory);

    TrackStream s{};
    ASSERT_EQ(Open(Write(std::string("songs\\") + c.file, bytes), &s), 1);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(s.Mp3, 1);
    EXPECT_EQ(s.Format.Channels, c.channels);
    EXPECT_EQ(s.Format.SampleRate, c.rate);
    EXPECT_EQ(s.DataSize, static_cast<int32_t>(pcm.size()));
    EXPECT_EQ(s.TagInfo != nullptr, c.tagged);
    // Decoded samples are 16-bit, so a frame takes 2 bytes in mono and 4 in stereo.
    const int32_t frame = c.channels * 2;
    // The read starts at frame 100 and runs exactly to the end of the data: 46080 bytes of stereo
    // would be 11520 frames, of which 11420 are read. A seed file must therefore decode to more
    // than 100 frames.
    const int32_t frames = s.DataSize / frame - 100;
    std::vector<uint8_t> read(static_cast<size_t>(frames) * frame);
    ASSERT_EQ(ReadSampleFrames(&s, read.data(), frames, 100, 1, frame, 0), frames * frame);
    // Frame 100 starts at byte 100 * frame of the reference, 400 in stereo.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), pcm.begin() + 100 * frame));
    CloseStream(&s);
    EXPECT_EQ(s.Mp3State, nullptr);
  }
}

}  // namespace
