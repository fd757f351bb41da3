// Rendering tracks with the effects that act on their notes: the repeats of a "Delay" and the
// cutoff gate.
#include <gtest/gtest.h>

#include <cstring>

#include "core/song_model.h"
#include "engine/transport_timing.h"
#include "samples/effect_curves.h"
#include "tests/engine/play_fixture.h"

namespace {

using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::TestCache;

class TrackEffectsRenderTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    UseVariableTempo(8);
    bar = SamplesPerBar(0);
    MakeSampleTrack(0, 16);
    SetNotes(0, {{0, 36}});
    TestCache::SetSound(0, 1, Impulse(2000, 1000.0f, 0.0f));
    SetCell(0, 0, 1);
    SetCell(1, 0, 1);
  }
  static TrackRecord& EffectTrack(int t, int kind, const char* name, int code) {
    TrackRecord& r = MakeTrack(t, kind, "");
    std::strncpy(r.Name, name, sizeof r.Name - 1);
    r.SubKind = static_cast<uint8_t>(code);
    r.Steps = 33;
    return r;
  }
  int64_t bar = 0;
};

TEST_F(TrackEffectsRenderTest, ADelayRepeatsTheNoteAtFallingGainsWithSidesAlternating) {
  TrackRecord& delay = EffectTrack(1, 3, "Delay", EffectDelay);
  delay.Delay = 16;          // an eighth of a bar
  delay.EffectSetting = 3;   // three repeats
  delay.EffectMode = 1;      // alternate sides
  SetCell(0, 1, static_cast<int16_t>(EffectCellValueBase + 64));
  ASSERT_TRUE(Play());
  const int64_t d = bar * 16 / 128;
  EXPECT_EQ(Left(0), 1000);
  EXPECT_EQ(Right(0), 0);
  // 0.5, sides exchanged; 0.25; 0.0625, exchanged.
  EXPECT_EQ(Right(d), 500);
  EXPECT_EQ(Left(d), 0);
  EXPECT_EQ(Left(2 * d), 250);
  EXPECT_EQ(Right(2 * d), 0);
  EXPECT_EQ(Right(3 * d), 62);
  EXPECT_EQ(Left(3 * d), 0);
  EXPECT_EQ(Left(4 * d), 0);
  EXPECT_EQ(Right(4 * d), 0);
}

TEST_F(TrackEffectsRenderTest, ACutoffGateInForceSilencesTheNote) {
  EffectTrack(1, TrackKindCutoff, "", EffectCutoffGate);
  SetCell(0, 1, 1);  // the gate closes in bar 0 only
  ASSERT_TRUE(Play());
  EXPECT_EQ(Left(0), 0);
  EXPECT_EQ(Left(bar), 1000);
}

}  // namespace
