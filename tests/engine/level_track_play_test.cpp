// A level track made by the mixer's insertion plays its values: the Volume level track below a
// sample track sets the level its bars are heard at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/transport_timing.h"
#include "mixer/automation_tracks.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "tests/engine/play_fixture.h"

namespace {

using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::TestCache;

class LevelTrackPlayTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    bar = SamplesPerBar(0);
    MakeSampleTrack(0, 33);
    TestCache::SetSound(0, 1, Impulse(2000, 1000.0f, 0.0f));
    for (int row = 0; row < 3; ++row) SetCell(row, 0, 1);
  }
  int64_t bar = 0;
};

TEST_F(LevelTrackPlayTest, TheInsertedVolumeTrackSetsTheLevelOfItsBars) {
  const int t = FindLevelAutomationTrack(0, 1, 0);
  ASSERT_EQ(t, 1);
  SetCell(0, t, static_cast<int16_t>(EffectCellValueBase + 127));
  SetCell(1, t, static_cast<int16_t>(EffectCellValueBase + 0));
  SetCell(2, t, static_cast<int16_t>(EffectCellValueBase + 64));
  RebuildTrackEffects(-1, 0);
  ASSERT_TRUE(Play());
  // Each bar is heard at the level its value gives: three values, three levels, and the bars
  // without automation would all be heard at 1000.
  const int levels[] = {Left(0), Left(bar), Left(2 * bar)};
  EXPECT_NE(levels[0], levels[1]);
  EXPECT_NE(levels[1], levels[2]);
  EXPECT_NE(levels[0], levels[2]);
  EXPECT_GT(std::abs(levels[1] - 1000), 100);
  EXPECT_GT(std::abs(levels[2] - 1000), 100);
}

}  // namespace
