// The MP3 reader over the small files of the fuzzing seed corpus, on every platform: the
// decoder built for Windows reads them as the native one does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/profile_store.h"
#include "samples/mp3_reader.h"
#include "tests/samples/mp3_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::MemoryMp3File;

TEST(Mp3ReaderSmallFiles, FormatLengthAndSeeksOverEveryKindOfHeader) {
  struct Case {
    const char* file;
    uint16_t channels;
    uint32_t rate;
    int32_t frameBytes;  // decoded bytes a frame
    bool tagged;         // an ID3 version 2 tag with the title "T" and tempo 90
  };
  const Case cases[] = {
      {"mpeg1_cbr_id3v1.mp3", 2, 44100, 4608, false},
      {"mpeg2_mono.mp3", 1, 22050, 1152, false},
      {"mpeg25_info.mp3", 1, 8000, 1152, false},
      {"mpeg25_vbr_xing_id3.mp3", 2, 11025, 2304, true},
  };
  ClearMemoryProfileStore();
  SetProfileStore(MemoryProfileStore());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes =
        corvina_test::ReadWholeFile(corvina_test::SourcePath(std::string("fuzz/corpus/mp3_reader/") + c.file));
    ASSERT_FALSE(bytes.empty());
    Mp3Stream stream{};
    MemoryMp3File file;
    ASSERT_EQ(corvina_test::OpenMemoryMp3(&stream, &file, bytes, c.file), 1);
    EXPECT_EQ(stream.format.channels, c.channels);
    EXPECT_EQ(stream.format.sampleRate, c.rate);
    EXPECT_EQ(stream.dataSize % c.frameBytes, 0);
    ASSERT_EQ(stream.tag != nullptr, c.tagged);
    if (c.tagged) {
      EXPECT_EQ(stream.tag->tempo, 9000);
      EXPECT_STREQ(stream.tag->title, "T");
    }

    const std::vector<uint8_t> all = corvina_test::ReadAllPcm(&stream, 3000);
    ASSERT_EQ(static_cast<int32_t>(all.size()), stream.dataSize);
    bool sound = false;
    for (uint8_t b : all) sound = sound || b != 0;
    EXPECT_TRUE(sound);
    for (int32_t at : {stream.dataSize / 2 + 1, 2, stream.dataSize - 700}) {
      SCOPED_TRACE(at);
      std::vector<uint8_t> piece(600);
      ASSERT_EQ(SeekMp3Stream(&stream, at, 600, 0), at);
      ASSERT_EQ(ReadMp3Pcm(&stream, piece.data(), 600, 0), 600);
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), all.begin() + at));
    }
    CloseMp3Stream(&stream);
  }
  SetProfileStore(nullptr);
  ClearMemoryProfileStore();
}

}  // namespace
