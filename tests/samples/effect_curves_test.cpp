// Effect curves: grid values, ramps, stop markers, step patterns with hold and off, smoothing,
// the centred depth rule, cutoff gates, and the caches going stale.
#include "samples/effect_curves.h"

#include <gtest/gtest.h>

#include <cmath>

#include "song/open_songs.h"
#include "song/song_model.h"
#include "samples/effect_chain.h"
#include "sequencer/note_lists.h"
#include "tests/samples/effect_fixture.h"

namespace effect_test {
namespace {

class EffectCurveTest : public EffectFixture {
 protected:
  // The level law L(x) = 127 log10(1 + 9x / 127) and its inverse, written out.
  static double LawLevel(double x) { return 127 * std::log10(1 + 9 * x / 127); }
  static double LawInverse(double x) { return 127 * (std::pow(10, x / 127) - 1) / 9; }
  // A plain track (1, "Filter") and a centred one (2, "Pitch Shift") under a sound.
  static void LawTracks() {
    SoundTrack(0);
    EffectTrack(1, "Filter", EffectFilter);
    EffectTrack(2, "Pitch Shift", EffectPitchShift);
  }
};

TEST_F(EffectCurveTest, RampRisesInFlatStepsBetweenEntries) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Filter", EffectFilter);
  e.RampSteps = 4;
  SetValue(1, 1, 0);
  SetValue(1, 3, 127);
  bool ok = false;
  std::vector<float> c = Curve(1, 2, &ok);
  ASSERT_TRUE(ok);
  const float expected[4] = {63.5f, 79.375f, 95.25f, 111.125f};
  for (int s = 0; s < 4; ++s)
    for (int i = s * 96; i < (s + 1) * 96; ++i) ASSERT_FLOAT_EQ(c[i], expected[s]) << "tick " << i;
  // At the entry's own bar the ramp starts from its value; past the last entry it holds.
  EXPECT_FLOAT_EQ(Curve(1, 1)[0], 0.0f);
  EXPECT_FLOAT_EQ(Curve(1, 5)[383], 127.0f);
}

TEST_F(EffectCurveTest, StopMarkersEndTheEffectAfterAFadeBar) {
  SoundTrack(0);
  EffectTrack(1, "Echo", EffectEcho);
  SetValue(1, 2, 90);
  SetStop(1, 3);
  bool ok = false;
  EXPECT_FLOAT_EQ(Curve(1, 2, &ok)[100], 90.0f);
  EXPECT_TRUE(ok);
  // The stop marker's bar right after a value: true, every tick off, so the effect fades out.
  std::vector<float> fade = Curve(1, 3, &ok);
  EXPECT_TRUE(ok);
  for (float v : fade) ASSERT_EQ(v, EffectCurveNone);
  Curve(1, 4, &ok);
  EXPECT_FALSE(ok);
  // Before the first entry there is nothing; a track whose only entry is a stop has nothing.
  Curve(1, 1, &ok);
  EXPECT_FALSE(ok);
  EffectTrack(2, "Echo", EffectEcho);
  SetStop(2, 0);
  Curve(2, 3, &ok);
  EXPECT_FALSE(ok);
}

TEST_F(EffectCurveTest, CentredPatternTakesTheGridValueAsDepth) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Pitch Shift", EffectPitchShift);
  StepPattern(e);
  SetStepEntry(1, 0, 96, 0);
  SetValue(1, 0, 127);
  EXPECT_FLOAT_EQ(Curve(1, 0)[5], 96.0f);
  SetValue(1, 0, 0);
  EXPECT_FLOAT_EQ(Curve(1, 0)[5], 64.0f);
  // A one-step ramp from 0 to 127 over two bars gives 63.5 in the middle bar: 64 + 32 x 0.5.
  e.RampSteps = 1;
  SetValue(1, 4, 0);
  SetValue(1, 6, 127);
  EXPECT_FLOAT_EQ(Curve(1, 5)[5], 80.0f);
  // A track that is not centred scales the pattern: 96 x 127 / 127.
  TrackRecord& f = EffectTrack(2, "Filter", EffectFilter);
  StepPattern(f);
  SetStepEntry(2, 0, 96, 0);
  SetValue(2, 0, 127);
  EXPECT_FLOAT_EQ(Curve(2, 0)[5], 96.0f);
  SetValue(2, 0, 63);
  EXPECT_FLOAT_EQ(Curve(2, 0)[5], 96.0f * 63 / 127);
}

TEST_F(EffectCurveTest, StepPatternHoldsAndSwitchesOff) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Filter", EffectFilter);
  StepPattern(e);
  SetStepEntry(1, 0, 100, 0);
  SetStepEntry(1, 12, PatternValueHold, 0);
  SetStepEntry(1, 24, PatternValueOff, 0);
  SetStepEntry(1, 36, 50, 0);
  SetValue(1, 0, 127);
  std::vector<float> c = Curve(1, 0);
  EXPECT_FLOAT_EQ(c[0], 100);
  EXPECT_FLOAT_EQ(c[11], 100);
  EXPECT_FLOAT_EQ(c[12], 100);  // hold
  EXPECT_FLOAT_EQ(c[23], 100);
  EXPECT_EQ(c[24], EffectCurveNone);  // off even under a grid value
  EXPECT_EQ(c[35], EffectCurveNone);
  EXPECT_FLOAT_EQ(c[36], 50);
  EXPECT_FLOAT_EQ(c[383], 50);  // steps without entries hold the last value
}

// Which bar of a four-bar step pattern a row plays, by the position mode: the row itself (0), the
// row within the pattern's length (1), the rows since the grid value in force (2), the rows since
// the owner's sound last started (3), or, on a bar-gate track (5), the bar its own cell names.
TEST_F(EffectCurveTest, PositionModesPickThePatternBarARowPlays) {
  SoundTrack(0);
  // The owner's sound starts at rows 1 and 4.
  for (int row = 1; row <= 6; ++row) GridRow(row)[0] = static_cast<int16_t>(1 + (row - 1) % 3);
  auto fourBars = [](int t) {
    TrackRecord& e = EffectTrack(t, "Filter", EffectFilter);
    StepPattern(e);
    e.LengthInBars = 4;
    for (int k = 0; k < 4; ++k) SetStepEntry(t, k * EffectCurveTicks, 10 * (k + 1), 0);
    return &e;
  };
  TrackRecord* e = fourBars(1);
  SetValue(1, 2, 127);
  struct Case {
    int mode, row;
    float value;
  } cases[] = {
      {0, 3, 40}, {1, 3, 40}, {2, 3, 20}, {3, 3, 30},
      {0, 6, 40},  // past the pattern: its last value held
      {1, 6, 30}, {2, 6, 40}, {3, 6, 30}, {3, 4, 10},
  };
  for (const Case& c : cases) {
    e->PatternPositionMode = static_cast<int16_t>(c.mode);
    MarkTrackCurvesDirty();
    EXPECT_FLOAT_EQ(Curve(1, c.row)[0], c.value) << "mode " << c.mode << " row " << c.row;
  }
  // Without an owner mode 3 counts as mode 1.
  Track(0).Kind = TrackKindEffect;
  Track(0).SubKind = EffectVolume;
  e->PatternPositionMode = 3;
  MarkTrackCurvesDirty();
  EXPECT_FLOAT_EQ(Curve(1, 3)[0], 40);
  SoundTrack(0);

  // A bar gate: its cells name the pattern bar (from 1); a row without a cell gives nothing.
  TrackRecord* gate = fourBars(2);
  gate->PatternPositionMode = 5;
  ASSERT_TRUE(IsBarGateEffectTrack(2));
  GridRow(7)[2] = 3;
  GridRow(8)[2] = 1;
  MarkTrackCurvesDirty();
  EXPECT_FLOAT_EQ(Curve(2, 7)[0], 30);
  EXPECT_FLOAT_EQ(Curve(2, 8)[0], 10);
  bool ok = true;
  Curve(2, 9, &ok);
  EXPECT_FALSE(ok);
}

// A note-gated effect (pattern source 1) sounds on the steps of its own grid that hold a note of
// key 36 in the pattern bar the row plays, and is off on the others.
TEST_F(EffectCurveTest, NoteGateSoundsOnTheStepsThatHoldANote) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Filter", EffectFilter);
  e.PatternSource = 1;
  e.PatternPositionMode = 1;
  e.LengthInBars = 2;
  e.Steps = 4;  // four steps a bar, 8 of the 32 positions each
  SetNotes(1, {{0, 36}, {16, 36}, {32 + 8, 36}, {32 + 16, 40}});  // the last on another key
  SetValue(1, 0, 100);
  struct Case {
    int row;
    bool steps[4];
  } cases[] = {{0, {true, false, true, false}}, {1, {false, true, false, false}}, {2, {true, false, true, false}}};
  for (const Case& c : cases) {
    const std::vector<float> curve = Curve(1, c.row);
    for (int step = 0; step < 4; ++step)
      for (int tick : {step * 96, step * 96 + 95})
        EXPECT_EQ(curve[tick], c.steps[step] ? 100.0f : EffectCurveNone) << "row " << c.row << " tick " << tick;
  }
}

TEST_F(EffectCurveTest, SmoothingFillsStepsAndQuarterSteps) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Filter", EffectFilter);
  StepPattern(e);
  SetStepEntry(1, 0, 30, 0);
  SetStepEntry(1, 12, 90, 0);
  SetValue(1, 0, 127);
  e.PatternSmoothing = 1;
  std::vector<float> c = Curve(1, 0);
  EXPECT_FLOAT_EQ(c[0], 30);
  EXPECT_FLOAT_EQ(c[4], (2 * 30 + 90) / 3.0f);
  EXPECT_FLOAT_EQ(c[8], (30 + 2 * 90) / 3.0f);
  EXPECT_FLOAT_EQ(c[1], 30);  // no quarter steps yet
  e.PatternSmoothing = 384;
  c = Curve(1, 0);
  EXPECT_FLOAT_EQ(c[4], 50);
  EXPECT_FLOAT_EQ(c[1], (3 * 30 + 50) / 4.0f);
  EXPECT_FLOAT_EQ(c[2], (30 + 50) / 2.0f);
  EXPECT_FLOAT_EQ(c[3], (30 + 3 * 50) / 4.0f);
  // Off smoothing: the plain staircase.
  e.PatternSmoothing = 0;
  EXPECT_FLOAT_EQ(Curve(1, 0)[4], 30);
}

// With 24 steps a bar (16 ticks each) smoothing fills quarters towards the next step's value, and
// only from a step whose value differs from the one before it (the first step always).
TEST_F(EffectCurveTest, SmoothingOfTwentyFourStepsFillsQuartersAfterAChange) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Filter", EffectFilter);
  StepPattern(e, 24);
  e.PatternSmoothing = 1;
  SetStepEntry(1, 0, 30, 0);
  SetStepEntry(1, 16, 60, 0);
  SetStepEntry(1, 32, 60, 0);
  SetStepEntry(1, 48, 90, 0);
  SetValue(1, 0, 127);
  const std::vector<float> c = Curve(1, 0);
  struct Case {
    int tick;
    float value;
  } cases[] = {{0, 30},  {4, (3 * 30 + 60) / 4.0f}, {8, 45}, {12, (30 + 3 * 60) / 4.0f},
               {16, 60}, {20, 60},  // towards an equal value
               {32, 60}, {36, 60}, {44, 60},  // no change at 32: held, not smoothed towards 90
               {48, 90}, {60, 90}};
  for (const Case& k : cases) EXPECT_FLOAT_EQ(c[k.tick], k.value) << "tick " << k.tick;
}

TEST_F(EffectCurveTest, ValueLawsBendTheCurve) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Filter", EffectFilter);
  SetValue(1, 0, 64);
  e.GridValueLaw = 1;
  EXPECT_NEAR(Curve(1, 0)[0], 127 * std::log10(1 + 9 * 64 / 127.0), 0.01);
  e.GridValueLaw = 2;
  float inverse = Curve(1, 0)[0];
  EXPECT_LT(inverse, 64);
  e.GridValueLaw = 0;
  EXPECT_FLOAT_EQ(Curve(1, 0)[0], 64);
  // A centred track bends each half in mirror image around 64.
  TrackRecord& p = EffectTrack(2, "Pitch Shift", EffectPitchShift);
  p.GridValueLaw = 1;
  SetValue(2, 0, 64);
  EXPECT_FLOAT_EQ(Curve(2, 0)[0], 64);
  SetValue(2, 0, 96);
  float up = Curve(2, 0)[0];
  SetValue(2, 0, 32);
  float down = Curve(2, 0)[0];
  EXPECT_GT(up, 64);
  EXPECT_LT(down, 64);
  EXPECT_NE(up - 64, 64 - down);
}

// The laws exactly: the level law L(x) = 127 log10(1 + 9x / 127), its inverse I. A plain track
// takes L for setting 1 and I for any other; a centred one doubles each half's distance g from
// its base h (0 or 64) and gives F(g) / 2 + h, with L on the lower half and I on the upper for
// setting 1, the other way round for setting 2, I on both for any other.
TEST_F(EffectCurveTest, ValueLawsAreExactAndMirrorTheHalvesOfCentredTracks) {
  LawTracks();
  struct Case {
    int track, law, value;
    double expected;
  } cases[] = {
      {1, 1, 64, LawLevel(64)},           {1, 2, 64, LawInverse(64)},
      {1, 3, 64, LawInverse(64)},         {1, 2, 100, LawInverse(100)},
      {2, 1, 32, LawLevel(64) / 2},       {2, 1, 96, 64 + LawInverse(64) / 2},
      {2, 2, 32, LawInverse(64) / 2},     {2, 2, 96, 64 + LawLevel(64) / 2},
      {2, 3, 32, LawInverse(64) / 2},     {2, 3, 96, 64 + LawInverse(64) / 2},
      {2, 1, 112, 64 + LawInverse(96) / 2}, {2, 2, 16, LawInverse(32) / 2},
  };
  for (const Case& c : cases) {
    Track(c.track).GridValueLaw = static_cast<int16_t>(c.law);
    SetValue(c.track, 0, c.value);
    MarkTrackCurvesDirty();
    EXPECT_NEAR(Curve(c.track, 0)[0], c.expected, 0.001)
        << "track " << c.track << " law " << c.law << " value " << c.value;
  }
}

// One value through the law, as drawing and value entry use it: 0.99 added before the law and
// after it, or with the inverse the two laws exchanged and 0.99 taken off after; 0, 127 and a
// track without a law keep their value.
TEST_F(EffectCurveTest, ShapeEffectValueRoundsThroughTheLawOrItsInverse) {
  LawTracks();
  struct Case {
    int track, law, value;
    bool inverse;
    int expected;
  } cases[] = {
      {1, 1, 64, false, static_cast<int>(LawLevel(64.99) + 0.99)},
      {1, 1, 64, true, static_cast<int>(LawInverse(64) - 0.99)},
      {1, 2, 20, false, static_cast<int>(LawInverse(20.99) + 0.99)},
      {1, 2, 20, true, static_cast<int>(LawLevel(20) - 0.99)},
      {2, 1, 96, false, static_cast<int>(64 + LawInverse(2 * (96.99 - 64)) / 2 + 0.99)},
      {2, 1, 32, true, static_cast<int>(LawInverse(64) / 2 - 0.99)},
      {1, 1, 0, false, 0},
      {1, 1, 127, false, 127},
      {1, 0, 64, false, 64},
  };
  for (const Case& c : cases) {
    Track(c.track).GridValueLaw = static_cast<int16_t>(c.law);
    EXPECT_EQ(ShapeEffectValue(static_cast<int16_t>(c.track), c.value, c.inverse, 2), c.expected)
        << "track " << c.track << " law " << c.law << " value " << c.value << (c.inverse ? " inverse" : "");
  }
}

// Which effects are centred on 64: "Pitch Shift", "Stereo", "Tone Control", a "Volume" with an
// option, the owner's mixer settings and the named controller targets that rest at 64, and the
// centred "Note Settings" (fine, velocity, stereo, detune).
TEST_F(EffectCurveTest, CentredEffectsAreTheOnesThatRestAt64) {
  SoundTrack(0);
  struct Case {
    int code, option, target, item, controller;
    bool centred;
  } cases[] = {
      {EffectPitchShift, 0, 0, 0, 0, true},  {EffectStereo, 0, 0, 0, 0, true},
      {EffectToneControl, 0, 0, 0, 0, true}, {EffectVolume, 0, 0, 0, 0, false},
      {EffectVolume, 1, 0, 0, 0, true},      {EffectFilter, 0, 0, 0, 0, false},
      {EffectAutomation, 0, 4, 0, 0, true},  {EffectAutomation, 0, 2, 1, 10, true},
      {EffectAutomation, 0, 2, 1, 128, true}, {EffectAutomation, 0, 2, 1, 74, true},
      {EffectAutomation, 0, 2, 1, 7, false}, {EffectAutomation, 0, 2, 0, 10, false},
      {EffectAutomation, 0, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    TrackRecord& e = EffectTrack(1, "Effect", c.code);
    e.TrackParameter = static_cast<int16_t>(c.option);
    e.AutomationTarget = static_cast<uint8_t>(c.target);
    e.PluginItem = static_cast<int16_t>(c.item);
    e.MidiController = static_cast<int16_t>(c.controller);
    EXPECT_EQ(IsBipolarEffectTrack(1), c.centred)
        << "code " << c.code << " option " << c.option << " target " << c.target << " cc " << c.controller;
  }
  for (int setting = 0; setting < 7; ++setting) {  // the seven note settings
    EffectTrack(1, "Note Settings", EffectNoteSettings).TrackParameter = static_cast<int16_t>(setting);
    EXPECT_EQ(IsBipolarEffectTrack(1), setting == 0 || setting == 2 || setting == 3 || setting == 5) << setting;
  }
  EXPECT_FALSE(IsBipolarEffectTrack(0));  // not an effect track
}

TEST_F(EffectCurveTest, InaudibleOwnerGivesNoValues) {
  SoundTrack(0).Enabled = 0;
  EffectTrack(1, "Filter", EffectFilter);
  SetValue(1, 0, 20);
  bool ok = true;
  Curve(1, 0, &ok);
  EXPECT_FALSE(ok);
  Track(0).Enabled = 1;
  Curve(1, 0, &ok);
  EXPECT_TRUE(ok);
}

// A cutoff track's gate tests notes of a key; a curve gated for one key must not be served to a
// caller asking for any key.
TEST_F(EffectCurveTest, GatedCutoffCurveIsNotCachedForOtherKeys) {
  SoundTrack(0);
  TrackRecord& cut = CutoffTrack(1, 0);
  cut.Steps = 32;
  cut.OnePitch = 0;
  GridRow(2)[1] = 1;
  SetNotes(1, {{0, 5}, {8, 7}});
  SetEffectCurveCacheBar(2);
  std::vector<float> key5 = Curve(1, 2, nullptr, 5);
  EXPECT_EQ(key5[0], 0.0f);
  EXPECT_EQ(key5[8 * 12], EffectCurveNone);
  std::vector<float> any = Curve(1, 2, nullptr, -1);
  EXPECT_EQ(any[0], 0.0f);
  EXPECT_EQ(any[8 * 12], 0.0f);
  EXPECT_EQ(any[4 * 12], EffectCurveNone);
  // The any-key curve is the one cached: a later key request is evaluated afresh.
  EXPECT_EQ(Curve(1, 2, nullptr, 7)[0], EffectCurveNone);
}

TEST_F(EffectCurveTest, FloatCacheServesTheMixedBarUntilMarkedStale) {
  SoundTrack(0);
  EffectTrack(1, "Filter", EffectFilter);
  SetValue(1, 0, 20);
  SetEffectCurveCacheBar(3);
  EXPECT_FLOAT_EQ(Curve(1, 3)[0], 20);
  // A cell written behind the cache's back is not seen until the caches are marked stale...
  SetValue(1, 0, 70);
  EXPECT_FLOAT_EQ(Curve(1, 3)[0], 20);
  // ... which every write through the one writer does, and so does a reset of the track's state.
  SetEffectGridValue(1, 41, 1, true);  // value 40 at bar 1
  EXPECT_FLOAT_EQ(Curve(1, 3)[0], 40);
  Track(1).GridValueLaw = 1;
  EXPECT_FLOAT_EQ(Curve(1, 3)[0], 40);  // a setting changed without a reset: still cached
  ResetTrackEffectStates(1);
  EXPECT_GT(Curve(1, 3)[0], 40);
  // Other bars are never served from the cache.
  Track(1).GridValueLaw = 0;
  SetValue(1, 1, 30);
  EXPECT_FLOAT_EQ(Curve(1, 2)[0], 30);
}

TEST_F(EffectCurveTest, PortCurvesGoStaleOnEveryEditAndSettingChange) {
  SoundTrack(0);
  EffectTrack(1, "Filter", EffectFilter);
  for (auto& stale : EffectCurveCache.PortStale) stale.store(0);
  SetEffectGridValue(1, 10, 0, false);
  EXPECT_EQ(EffectCurveCache.PortStale[0], 1);
  EXPECT_EQ(EffectCurveCache.PortStale[255], 1);
  for (auto& stale : EffectCurveCache.PortStale) stale.store(0);
  ResetTrackEffectStates(1);
  EXPECT_EQ(EffectCurveCache.PortStale[17], 1);
}

TEST_F(EffectCurveTest, GridWriterStoresCellsAndHoldsThePreEditValueOfNoteEffects) {
  SoundTrack(0);
  EffectTrack(1, "Delay", EffectDelay);
  SetEffectGridValue(1, 0, 2, true);
  EXPECT_EQ(GridRow(2)[1], 0);  // 0 + 128 is stored as "continue"
  SetEffectGridValue(1, -1, 2, true);
  EXPECT_EQ(GridRow(2)[1], EffectCellStop);
  SetValue(1, 4, 10);
  // During a gesture the curve keeps the value in force before it for "Delay".
  SetEffectGridValue(1, 51, 4, false);
  EXPECT_EQ(GridRow(4)[1], EffectCellValueBase + 50);
  EXPECT_FLOAT_EQ(Curve(1, 4)[0], 10);
  SetEffectGridValue(1, 61, 4, true);
  EXPECT_FLOAT_EQ(Curve(1, 4)[0], 60);
  // Writing past the grid grows it to bar + 2.
  SetEffectGridValue(1, 5, SongHead.BarCount - 1, true);
  EXPECT_GE(SongHead.BarCount, 25);
}

// Every finished edit that changes a cell marks the song changed, clearing a stop marker too;
// one that leaves the cell as it was does not.
TEST_F(EffectCurveTest, GridWriterMarksTheSongChangedOnEveryChangedCell) {
  SoundTrack(0);
  EffectTrack(1, "Filter", EffectFilter);
  ASSERT_TRUE(AddOpenSong("C:\\songs\\a.trk", 0));
  struct Case {
    int before;  // the cell before: 0 empty, -1 stop, else a value + 1
    int value;   // what is written
    bool changed;
  } cases[] = {{-1, 0, true}, {0, -1, true}, {0, 11, true}, {11, 0, true},
               {11, 21, true}, {0, 0, false}, {-1, -1, false}, {11, 11, false}};
  for (const Case& c : cases) {
    GridRow(3)[1] = static_cast<int16_t>(c.before == 0 ? 0 : c.before < 0 ? EffectCellStop : EffectCellValueBase + c.before - 1);
    OpenSongTable[CurrentSongIndex].modified = 0;
    SetEffectGridValue(1, c.value, 3, true);
    EXPECT_EQ(OpenSongTable[CurrentSongIndex].modified != 0, c.changed) << c.before << " to " << c.value;
  }
  FreeOpenSongTable();
}

TEST_F(EffectCurveTest, GridValueForDisplayInterpolatesARamp) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Filter", EffectFilter);
  SetValue(1, 2, 0);
  SetValue(1, 6, 100);
  EXPECT_EQ(GetEffectGridValue(1, 4, -1, true), 0);  // no ramp, not the focus bar
  EXPECT_EQ(GetEffectGridValue(1, 4, 4, true), EffectCellValueBase);
  e.RampSteps = 4;
  EXPECT_EQ(GetEffectGridValue(1, 4, -1, true), EffectCellValueBase + 50);
  EXPECT_EQ(GetEffectGridValue(1, 4, -1, false), EffectCellValueBase);
  int first = 0, last = 0;
  GetEffectCellRedrawRange(1, 4, &first, &last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 5);
}

TEST_F(EffectCurveTest, AutomationCurvesAverageAndDefaultToTheLevel) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Filter", EffectFilter);
  e.Volume = 99;
  std::vector<float> c(EffectCurveTicks);
  EXPECT_FALSE(GetAutomationCurve(1, 0, c.data(), 0, false));
  EXPECT_FLOAT_EQ(c[0], 99);
  for (int t : {2, 3}) {
    TrackRecord& a = EffectTrack(t, "", EffectAutomation);
    a.AutomationTarget = 3;
  }
  SetValue(2, 0, 20);
  SetValue(3, 0, 60);
  GetAutomationCurve(1, 0, c.data(), 0, false);
  EXPECT_FLOAT_EQ(c[0], 40);
  Track(3).TrackParameter = 1;  // drives another parameter
  GetAutomationCurve(1, 0, c.data(), 0, false);
  EXPECT_FLOAT_EQ(c[0], 20);
}

}  // namespace
}  // namespace effect_test
