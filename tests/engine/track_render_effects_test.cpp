// Rendering tracks with the effects that act on their notes: the repeats of a "Delay", the
// cutoff gate, the step "Pitch Shift" and "Reverse", and a note's own pitch kept at its length by
// the time-stretch or glided from the note before.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "song/song_model.h"
#include "engine/step_timing.h"
#include "engine/track_render.h"
#include "engine/transport_timing.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/timestretch.h"
#include "tests/engine/play_fixture.h"

namespace {

using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::Ramp;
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
  // The last frame of the recorded output that is not silent, before a frame.
  static int64_t LastSounding(int64_t to) {
    int64_t last = -1;
    for (int64_t f = 0; f < to; ++f)
      if (Left(f) != 0) last = f;
    return last;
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

TEST_F(TrackEffectsRenderTest, RendersOnTwoThreadsAtOnceKeepTheirOwnRepeats) {
  // A note with three repeats, rendered by two threads at once (the Mixer and a mixdown or a
  // note editor's offline render): the repeat lanes of one render never leak into the other's.
  TrackRecord& delay = EffectTrack(1, 3, "Delay", EffectDelay);
  delay.Delay = 16;
  delay.EffectSetting = 3;
  delay.EffectMode = 1;
  SetCell(0, 1, static_cast<int16_t>(EffectCellValueBase + 64));
  ASSERT_TRUE(Start());
  const int64_t frames = bar;
  const auto render = [&](std::vector<float>& out) {
    std::fill(out.begin(), out.end(), 0.0f);
    return RenderSampleAudio(-1, 0, 0, 36, 0, 0, 0, out.data(), frames);
  };
  std::vector<float> reference(static_cast<size_t>(frames) * 2);
  ASSERT_EQ(render(reference), 1);
  ASSERT_EQ(render(reference), 1);  // the remembered level and pan are settled now
  const int64_t d = bar * 16 / 128;
  ASSERT_EQ(reference[static_cast<size_t>(d) * 2 + 1], 500.0f);
  std::atomic<int> wrong{0};
  const auto worker = [&]() {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < 150; ++i)
      if (render(out) != 1 || out != reference) wrong.fetch_add(1);
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TrackEffectsRenderTest, ACutoffGateInForceSilencesTheNote) {
  EffectTrack(1, TrackKindCutoff, "", EffectCutoffGate);
  SetCell(0, 1, 1);  // the gate closes in bar 0 only
  ASSERT_TRUE(Play());
  EXPECT_EQ(Left(0), 0);
  EXPECT_EQ(Left(bar), 1000);
}

TEST_F(TrackEffectsRenderTest, AStepPitchShiftReadsTheNoteAtThePitchOfItsValue) {
  // value -> the speed the note's sound is read at (a range of 12 semitones)
  const struct {
    int value;
    double speed;
  } cases[] = {{64, 1.0}, {127, 2.0}, {0, 0.5}, {96, std::pow(2.0, (96 - 63) * 12.0 / 64.0 / 12.0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TestCache::SetSound(0, 1, Ramp(8000));
    TrackRecord& shift = EffectTrack(1, 3, "Pitch Shift", EffectPitchShift);
    shift.TrackParameter = 1;  // step by step on the track's own sound
    shift.Pitch = 12;
    SetCell(0, 1, static_cast<int16_t>(EffectCellValueBase + c.value));
    Output() = {};
    Posted().clear();
    ASSERT_TRUE(Play());
    for (int f : {100, 1000, 3000}) EXPECT_NEAR(Left(f), f * c.speed, 2.0) << f;
    // Read faster, the sound runs out early.
    EXPECT_NEAR(static_cast<double>(LastSounding(bar)), std::fmin(8000.0, 8000.0 / c.speed), 60.0);
    Stop();
  }
}

TEST_F(TrackEffectsRenderTest, AStepReverseReadsTheNoteBackwards) {
  TestCache::SetSound(0, 1, Ramp(8000));
  TrackRecord& reverse = EffectTrack(1, 3, "Reverse", EffectReverse);
  reverse.TrackParameter = 1;
  SetCell(0, 1, static_cast<int16_t>(EffectCellValueBase + 127));  // bar 0 reversed, bar 1 not
  SetCell(1, 1, static_cast<int16_t>(EffectCellValueBase + 0));
  ASSERT_TRUE(Play());
  for (int f : {100, 1000, 5000}) EXPECT_NEAR(Left(f), 8000 - 1 - f, 1.0) << f;
  for (int f : {100, 1000, 5000}) EXPECT_EQ(Left(bar + f), f) << f;
}

// Whether an effect acts on the track over a run of bars: a value in force (1 to 127 when only
// positive values count, any value otherwise), none after a stop cell, and no bar for a negative
// count or a code no effect track of the track has.
TEST_F(TrackEffectsRenderTest, AnEffectCodeIsActiveWhereAValueOfItIsInForce) {
  EffectTrack(1, 3, "Reverse", EffectReverse).TrackParameter = 1;  // step by step on the track's sound
  LayOutRows({0, 1, 2, 3, 4, 5});
  const int16_t cells[] = {EffectCellValueBase + 127, 0, EffectCellValueBase + 0, EffectCellStop, 0,
                           EffectCellValueBase + 64};
  for (int row = 0; row < 6; ++row) SetCell(row, 1, cells[row]);
  RebuildTrackEffects(-1, 0);
  struct Case {
    int code, bar, positiveOnly, count;
    int active;
  };
  const Case cases[] = {
      {EffectReverse, 0, 1, 0, 1},      // 127
      {EffectReverse, 1, 1, 0, 1},      // 127 goes on
      {EffectReverse, 2, 1, 0, 0},      // 0 is not positive
      {EffectReverse, 2, 0, 0, 1},      // but it is a value
      {EffectReverse, 3, 0, 0, 0},      // stopped
      {EffectReverse, 3, 0, 1, 0},      // stopped over bars 3 and 4
      {EffectReverse, 3, 1, 2, 1},      // 64 at bar 5
      {EffectReverse, 0, 1, -1, 0},     // no bar
      {EffectPitchShift, 0, 0, 5, 0},   // no such effect on the track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " bar " << c.bar << " positive only "
                                    << c.positiveOnly << " count " << c.count);
    EXPECT_EQ(IsEffectCodeActiveForTrack(0, c.code, c.bar, c.positiveOnly, -1, c.count), c.active);
  }
}

TEST_F(TrackEffectsRenderTest, TheTimeStretchKeepsAPitchedNoteAtItsLength) {
  const int64_t frames = 8000;
  TestCache::SetSound(0, 1, Ramp(frames));
  Notes(0)[0].detune = 127;  // a semitone up
  const double ratio = std::pow(2.0, 1.0 / 12.0);
  // Resampled, the note is a semitone faster and shorter.
  ASSERT_TRUE(Play());
  EXPECT_NEAR(Left(2000), 2000 * ratio, 1.0);
  EXPECT_NEAR(static_cast<double>(LastSounding(bar)), frames / ratio, 60.0);
  Stop();
  // Stretched, it keeps its length and is what the stretch of the whole sound gives there.
  Track(0).TimeStretch = 1;
  const std::vector<float> sound = Ramp(frames);
  std::vector<float> whole(static_cast<size_t>(frames) * 2);
  int32_t in = static_cast<int32_t>(frames);
  ASSERT_EQ(TimestretchFrames(0, sound.data(), static_cast<int32_t>(frames), whole.data(), 1.0f, &in, 0,
                              static_cast<int32_t>(frames)),
            1);
  Output() = {};
  Posted().clear();
  ASSERT_TRUE(Play());
  EXPECT_GT(LastSounding(bar), frames - 300);
  for (int f : {500, 2000, 4000, 7000}) EXPECT_NEAR(Left(f), whole[2 * f], 1.0) << f;
}

TEST_F(TrackEffectsRenderTest, ASlideGlidesIntoTheNoteFromTheKeyBefore) {
  TestCache::SetSound(0, 1, Ramp(8000));
  SetNotes(0, {{0, 48}, {8, 60}});
  Notes(0)[1].slide = 64;
  // Every key's copy is the same sound here, so the glide from the lower key starts the second
  // note slower and it catches up with its own speed.
  ASSERT_TRUE(Play());
  const int64_t at = 8 * bar / 32;
  EXPECT_LT(Left(at + 400), 400 - 40);
  EXPECT_GT(Left(at + 400), 100);
  Stop();
  Notes(0)[1].slide = 0;
  Output() = {};
  Posted().clear();
  ASSERT_TRUE(Play());
  EXPECT_EQ(Left(at + 400), 400);
}

// A reversing or pitch-shifting effect with no track parameter and no delay makes the Mixer
// render each bar whole ahead of its buffers, over the whole mix (an effect above every track) or
// over its own track (an effect under the track). Every bar then sounds as it does when the bar is
// one buffer, where nothing is rendered ahead: bar b plays bar b's sound.
struct CoarseRenderCase {
  const char* name;
  int code;
  int value;
  bool underTheTrack;
};

class CoarseRenderTest : public PlayFixture, public ::testing::WithParamInterface<CoarseRenderCase> {};

TEST_P(CoarseRenderTest, EveryBarRenderedAheadPlaysItsOwnSound) {
  const CoarseRenderCase& c = GetParam();
  UseVariableTempo(4);
  const int64_t bar = SamplesPerBar(0);
  const int effect = c.underTheTrack ? 1 : 0, sound = c.underTheTrack ? 0 : 1;
  MakeSampleTrack(sound, 33);
  TrackRecord& r = MakeTrack(effect, TrackKindEffect, "");
  std::strncpy(r.Name, c.name, sizeof r.Name - 1);
  r.SubKind = static_cast<uint8_t>(c.code);
  r.Steps = 33;
  r.TrackParameter = 0;
  r.Delay = 0;
  r.Pitch = 12;
  for (int row = 0; row < 4; ++row) {
    SetCell(row, sound, static_cast<int16_t>(row + 1));
    TestCache::SetSound(sound, row + 1, corvina_test::Constant(bar, 1000.0f * (row + 1)));
    SetCell(row, effect, static_cast<int16_t>(EffectCellValueBase + c.value));
  }
  const auto play = [&](uint16_t division) {
    Output() = {};
    Posted().clear();
    MixBuffersPerBar = division;
    EXPECT_TRUE(Play());
    Stop();
    return Output().samples;
  };
  const std::vector<int16_t> whole = play(1);
  const std::vector<int16_t> parts = play(8);
  ASSERT_GE(whole.size(), static_cast<size_t>(bar) * 8);
  ASSERT_GE(parts.size(), static_cast<size_t>(bar) * 8);
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    // The bar's level is heard in its middle, and the whole bar is as the one-buffer bar.
    const size_t middle = (static_cast<size_t>(b) * bar + bar / 2) * 2;
    EXPECT_NEAR(std::abs(whole[middle]), 1000 * (b + 1), 60);
    int differing = 0;
    for (int64_t f = b * bar; f < (b + 1) * bar; ++f)
      differing += std::abs(whole[static_cast<size_t>(f) * 2] - parts[static_cast<size_t>(f) * 2]) > 2;
    EXPECT_EQ(differing, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ReverseAndPitchShift, CoarseRenderTest,
                         ::testing::Values(CoarseRenderCase{"Reverse", EffectReverse, 127, false},
                                           CoarseRenderCase{"Reverse", EffectReverse, 127, true},
                                           CoarseRenderCase{"Pitch Shift", EffectPitchShift, 90, false},
                                           CoarseRenderCase{"Pitch Shift", EffectPitchShift, 90, true}));

}  // namespace
