// The recording playback's loop bars rendered from a song of one sample track: the loop's first bar
// fades in and its last fades out over a few frames, the bars in between play whole, and a bar
// whose sounds could not be rendered is rendered again by the upkeep, one bar a call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "sequencer/recording_playback.h"
#include "song/song_model.h"
#include "tests/engine/play_fixture.h"

namespace {

using corvina_test::Constant;
using corvina_test::TestCache;

constexpr float kLoopLevel = 8000.0f;

class RecordingLoopBars : public corvina_test::PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    UseVariableTempo(4);
    bar = SamplesPerBar(0);
    MakeSampleTrack(0, 33);  // a sound of one bar, started in every bar
    TestCache::SetSound(0, 1, Constant(bar, kLoopLevel));
    for (int b = 0; b < 4; ++b) SetCell(b, 0, 1);  // the sound goes on past the loop
    LayOutRows({0, 1, 2, 3});
    RecordingPlayback.firstBar = 0;
    RecordingPlayback.lastBar = 2;
    RecordingPlayback.barCount = 3;
    RecordingPlayback.countIn = 0;
    RecordingWithSong = 1;
    ASSERT_TRUE(AllocatePlaybackBuffers(5, 16));
  }
  void TearDown() override {
    RecordingWithSong = 0;
    RecordingPlayback.barCount = 0;
    FreePlaybackBuffers();
    PlayFixture::TearDown();
  }
  // The left sample of a frame of loop bar i.
  int16_t At(int i, int64_t frame) const {
    return reinterpret_cast<const int16_t*>(MixBuffers[2 + i].pcm)[2 * frame];
  }
  int64_t bar = 0;
};

TEST_F(RecordingLoopBars, TheFirstBarFadesInAndTheLastFadesOut) {
  RenderRecordingLoopBars();
  const int16_t full = static_cast<int16_t>(kLoopLevel);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(MixBuffers[2 + i].frames.load(), bar);
    EXPECT_EQ(At(i, bar / 2), full);
    EXPECT_EQ(At(i, 0), i == 0 ? 0 : full) << "only the loop's first bar fades in";
    EXPECT_EQ(At(i, bar - 1), i == 2 ? 0 : full) << "only its last bar fades out";
    EXPECT_EQ(At(i, 100), full) << "the fades are 100 frames long";
    EXPECT_EQ(At(i, bar - 101), full);
  }
  EXPECT_LT(std::abs(At(0, 50) - full / 2), full / 20) << "half way through the fade-in";
  EXPECT_LT(std::abs(At(2, bar - 51) - full / 2), full / 20);
}

TEST_F(RecordingLoopBars, ABarThatCouldNotBeRenderedIsRenderedAgainOneBarACall) {
  LayOutRows({0});  // the loop's later bars cannot be rendered yet
  RenderRecordingLoopBars();
  EXPECT_EQ(MixBuffers[2].frames.load(), bar);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(MixBuffers[2 + i].frames.load(), 0) << i;
    EXPECT_EQ(At(i, bar / 2), 0) << "a bar not rendered is silent";
  }
  LayOutRows({0, 1, 2, 3});
  RenderLostLoopBar();
  EXPECT_EQ(At(1, bar / 2), static_cast<int16_t>(kLoopLevel));
  EXPECT_EQ(MixBuffers[3].frames.load(), bar);
  EXPECT_EQ(MixBuffers[4].frames.load(), 0) << "one bar a call";
  RenderLostLoopBar();
  EXPECT_EQ(At(2, bar / 2), static_cast<int16_t>(kLoopLevel));
  EXPECT_EQ(At(2, bar - 1), 0) << "with the same fade";
  EXPECT_EQ(At(0, 0), 0);
}

}  // namespace
