// An MP3 file the writer made, with its ID3 tag, opened again as a track's sample through the
// sample stream layer: the decoded format, the tag's tempo and title, and audio in its frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "samples/mp3_encoder.h"
#include "samples/sample_stream.h"
#include "tests/samples/mp3_encoder_fixture.h"
#include "tests/samples/stream_fixture.h"

namespace {

using ExportedMp3Stream = stream_test::StreamTest;

TEST_F(ExportedMp3Stream, OurTaggedMp3LoadsAsASampleAgain) {
  ASSERT_TRUE(corvina_test::LoadBuildEncoder());
  const std::string file = Write("songs\\exported.mp3", "");
  std::vector<int16_t> pcm(2 * 44100);
  for (size_t i = 0; i < pcm.size() / 2; ++i)
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(2 * 3.14159265358979 * 330 * i / 44100.0));
  Mp3TagInfo tag{};
  tag.tempo = 12050;
  std::snprintf(tag.title, sizeof tag.title, "Exported");
  ASSERT_EQ(BeginMp3File(NativePath("songs\\exported.mp3").c_str(), 160, 0, &tag), 1);
  ASSERT_EQ(EncodeMp3Frames(pcm.data(), 44100), 1);
  ASSERT_EQ(EndMp3File(), 1);
  UnloadMp3Encoder();

  TrackStream s{};
  ASSERT_EQ(Open(file, &s), 1);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(s.Mp3, 1);
  EXPECT_EQ(s.Format.Channels, 2);
  EXPECT_EQ(s.Format.SampleRate, 44100u);
  EXPECT_GE(s.DataSize, 44100 * 4);
  ASSERT_NE(s.TagInfo, nullptr);
  EXPECT_EQ(s.TagInfo->tempo, 12100);  // written as whole beats per minute
  EXPECT_STREQ(s.TagInfo->title, "Exported");
  // Half a second in, the sine is there at its level.
  std::vector<int16_t> frames(2 * 2000);
  ASSERT_EQ(ReadSampleFrames(&s, frames.data(), 2000, 22050, 1, 4, 0), 2000 * 4);
  int peak = 0;
  for (int16_t v : frames) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 10000);
  EXPECT_LT(peak, 14000);
  CloseStream(&s);
}

}  // namespace
