// The Effects Toolbox's shapes and level commands as tables over an effect track: the cycle
// length of each list entry, the levels each shape leaves in bar cells and in step entries
// between the level edges, merging, Raise and Lower inside the band with their auto-repeat,
// Mirror, Reverse, the straight line, the note-steps-only rule and the remembered list choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "samples/effect_curves.h"
#include "sequencer/effects_toolbox.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/sequencer/note_view_fixture.h"

namespace {

class EffectsToolboxTest : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    std::srand(3);
    ResizeBarGrid(40, false);
    TrackRecord& r = MakeTrack(1, 3);
    r.SubKind = 1;
    r.PatternSource = 2;
    r.PatternResolution = 32;
    SongHead.HighestUsedTrack = 1;
    EffectsBand = {0, 127, 0, 127};
    EffectsToolbox.pressed = -1;
  }
  void TearDown() override {
    EffectsBand = {0, 127, 0, 127};
    NoteViewFixture::TearDown();
  }
  static void BarLevelMode(int first, int last) {
    LayNoteView(1, 3, false);
    NoteView.selFirst = first;
    NoteView.selLast = last;
  }
  static void StepMode(int resolution, int first, int last) {
    Track(1).PatternResolution = static_cast<int16_t>(resolution);
    LayNoteView(1, 2, false);
    NoteView.selFirst = first;
    NoteView.selLast = last;
  }
  static std::vector<int> BarLevels(int first, int last) {
    std::vector<int> out;
    for (int b = first; b <= last; ++b) {
      const int cell = GridRow(b)[1];
      out.push_back(cell >= EffectCellValueBase ? cell - EffectCellValueBase : -1);
    }
    return out;
  }
  static void SetBarLevels(int first, std::initializer_list<int> levels) {
    int b = first;
    for (int level : levels) GridRow(b++)[1] = static_cast<int16_t>(level < 0 ? 0 : level + EffectCellValueBase);
  }
  static std::vector<int> StepLevels(int first, int last) {
    std::vector<int> out;
    for (int t = first; t <= last; ++t) out.push_back(GetStepEntryValue(1, t));
    return out;
  }
  static void SetSteps(std::initializer_list<std::pair<int, int>> entries) {
    ClearTrackControlEvents(1);
    for (auto [position, value] : entries) SetStepEntry(1, position, value, 0);
  }
};

TEST(EffectsCycleLengthTest, EachListEntryGivesTheLengthItsTextNames) {
  struct Case {
    int shape, choice, n, ticksPerColumn, stepsPerBar;
    bool barLevel;
    int want;
  };
  const Case cases[] = {
      {ShapeSine, 0, 8, 1, 32, true, 8},         // one cycle over the range
      {ShapeSine, 1, 8, 1, 32, true, 16},        // half a cycle
      {ShapeSine, 6, 64, 1, 32, true, 32},       // "32 bars" (choice 2 raised by 4)
      {ShapeSine, 10, 64, 1, 32, true, 2},       // "2 bars"
      {ShapeSine, 2, 384, 12, 32, false, 6144},  // "16 bars" at resolution 32
      {ShapeSine, 6, 384, 12, 32, false, 384},   // "1 bar"
      {ShapeSine, 10, 384, 12, 32, false, 24},   // "1/16 bar"
      {ShapeSine, 2, 384, 16, 24, false, 6144},  // "16 bars" at resolution 24
      {ShapeSine, 9, 384, 16, 24, false, 32},    // "1/12 bar" at resolution 24
      {ShapeSine, 7, 384, 4, 24, false, 32},     // "1/12 bar" at resolution 96
      {ShapeSine, 2, 384, 4, 24, false, 1536},   // "4 bars" at resolution 96
      {ShapeSine, 9, 384, 1, 24, false, 2},      // "1/192 bar" at resolution 384
      {ShapeRandom, 0, 384, 1, 24, false, 1},    // Random: a new value every position
      {ShapeRandom, 1, 384, 1, 24, false, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EffectsCycleLength(c.shape, c.choice, c.n, c.ticksPerColumn, c.stepsPerBar, c.barLevel), c.want)
        << "shape " << c.shape << " choice " << c.choice << " ticks " << c.ticksPerColumn;
}

TEST_F(EffectsToolboxTest, EachShapeFillsTheBarsBetweenTheEdges) {
  struct Case {
    int shape, choice;
    std::vector<int> want;
  };
  const Case cases[] = {
      {ShapeSine, 0, {63, 107, 126, 107, 63, 18, 0, 18}},
      {ShapeCosine, 0, {126, 107, 63, 18, 0, 18, 63, 107}},
      {ShapeSawtooth, 0, {0, 15, 31, 47, 63, 78, 94, 110}},
      {ShapeTriangle, 0, {0, 31, 63, 94, 126, 94, 63, 31}},
      {ShapeSquare, 0, {126, 126, 126, 126, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    BarLevelMode(0, 7);
    GenerateEffectShape(c.shape, c.choice, 0, 126, 0, 126, 0);
    EXPECT_EQ(BarLevels(0, 7), c.want) << "shape " << c.shape;
  }
}

TEST_F(EffectsToolboxTest, TheEdgesSlideFromTheStartPairToTheEndPair) {
  BarLevelMode(0, 3);
  // The pairs are ordered first: the upper edge runs from 100 to 30, the lower from 10 to 20.
  GenerateEffectShape(ShapeSawtooth, 0, 10, 100, 30, 20, 0);
  EXPECT_EQ(BarLevels(0, 3), (std::vector<int>{10, 30, 40, 40}));
}

TEST_F(EffectsToolboxTest, SquareOfFourTicksAlternatesPairsOfUpperAndLower) {
  StepMode(384, 0, 7);
  // "1/96 bar" at resolution 384 is a cycle of 4 ticks.
  GenerateEffectShape(ShapeSquare, 8, 10, 90, 10, 90, 0);
  EXPECT_EQ(StepLevels(0, 7), (std::vector<int>{90, 90, 10, 10, 90, 90, 10, 10}));
}

TEST_F(EffectsToolboxTest, StepShapesWriteEveryTickOfTheSelectedColumns) {
  StepMode(32, 1, 2);  // ticks 12 .. 35
  GenerateEffectShape(ShapeSawtooth, 0, 0, 120, 0, 120, 0);
  EXPECT_EQ(GetStepEntryValue(1, 11), -1);
  EXPECT_EQ(GetStepEntryValue(1, 12), 0);
  EXPECT_EQ(GetStepEntryValue(1, 24), 60);
  EXPECT_EQ(GetStepEntryValue(1, 35), 115);
  EXPECT_EQ(GetStepEntryValue(1, 36), -1);
  EXPECT_EQ(Track(1).ControlCount, 24);
}

TEST_F(EffectsToolboxTest, RandomHoldsItsValueForACycleInsideTheBand) {
  StepMode(384, 0, 31);
  GenerateEffectShape(ShapeRandom, 1, 40, 60, 40, 60, 0);  // a new value every second tick
  for (int t = 0; t < 32; ++t) {
    const int v = GetStepEntryValue(1, t);
    EXPECT_GE(v, 40);
    EXPECT_LT(v, 60);
    if (t % 2) EXPECT_EQ(v, GetStepEntryValue(1, t - 1)) << t;
  }
}

TEST_F(EffectsToolboxTest, MergeAveragesOnlyWhereALevelIsThere) {
  BarLevelMode(0, 3);
  SetBarLevels(0, {100, -1, 20, -1});
  GenerateEffectShape(ShapeSquare, 1, 60, 60, 60, 60, 1);
  EXPECT_EQ(BarLevels(0, 3), (std::vector<int>{80, 60, 40, 60}));
  StepMode(384, 0, 3);
  SetSteps({{1, 0}, {3, 100}});
  GenerateEffectShape(ShapeSquare, 1, 50, 50, 50, 50, 1);
  EXPECT_EQ(StepLevels(0, 3), (std::vector<int>{50, 25, 50, 75}));
}

TEST_F(EffectsToolboxTest, RaiseAndLowerMoveOnlyLevelsInsideTheBand) {
  BarLevelMode(0, 4);
  EffectsBand = {10, 20, 10, 20};
  SetBarLevels(0, {9, 10, 19, 20, -1});
  RaiseOrLowerLevels(1);
  EXPECT_EQ(BarLevels(0, 4), (std::vector<int>{10, 11, 20, 20, -1}));
  RaiseOrLowerLevels(0);
  RaiseOrLowerLevels(0);
  EXPECT_EQ(BarLevels(0, 4), (std::vector<int>{10, 10, 18, 18, -1}));
  StepMode(384, 0, 2);
  SetSteps({{0, 20}, {1, 5}, {2, 15}});
  RaiseOrLowerLevels(1);
  EXPECT_EQ(StepLevels(0, 2), (std::vector<int>{20, 5, 16}));
}

TEST_F(EffectsToolboxTest, HeldRaiseRepeatsAtTheTimerStepThenHalfSecondsThenEveryStep) {
  BarLevelMode(0, 0);
  EffectsBand = {0, 127, 0, 127};
  SetBarLevels(0, {50});
  EffectsToolboxPress(1);
  const std::pair<uint32_t, int> ticks[] = {{1000, 51}, {1050, 51}, {1450, 51}, {1500, 52}, {1950, 52},
                                            {2000, 53}, {2050, 54}, {2100, 55}, {2150, 56}};
  for (auto [now, want] : ticks) {
    EffectsToolboxAutoRepeat(now);
    EXPECT_EQ(BarLevels(0, 0)[0], want) << "at " << now;
  }
  EffectsToolboxRelease();
  EffectsToolboxAutoRepeat(2200);
  EXPECT_EQ(BarLevels(0, 0)[0], 56) << "nothing after the release";
  // The press took one undo step for the whole hold.
  ApplyUndoStep(0);
  EXPECT_EQ(BarLevels(0, 0)[0], 50);
  SetBarLevels(0, {56});
  // A quick click moves once; at the upper edge nothing moves.
  EffectsBand = {0, 57, 0, 57};
  EffectsToolboxPress(1);
  EffectsToolboxRelease();
  EXPECT_EQ(BarLevels(0, 0)[0], 57);
  EffectsToolboxPress(1);
  EffectsToolboxAutoRepeat(3000);
  EffectsToolboxRelease();
  EXPECT_EQ(BarLevels(0, 0)[0], 57);
}

TEST_F(EffectsToolboxTest, MirrorTurnsLevelsInsideTheBand) {
  BarLevelMode(0, 2);
  EffectsBand = {10, 20, 10, 20};
  SetBarLevels(0, {12, 25, 10});
  MirrorLevelsInBand();
  EXPECT_EQ(BarLevels(0, 2), (std::vector<int>{18, 25, 20}));
  StepMode(384, 0, 1);
  SetSteps({{0, 12}, {1, 25}});
  MirrorLevelsInBand();
  EXPECT_EQ(StepLevels(0, 1), (std::vector<int>{18, 25}));
}

TEST_F(EffectsToolboxTest, ReverseExchangesTheLevelsOfTheRange) {
  BarLevelMode(0, 3);
  SetBarLevels(0, {1, 2, -1, 4});
  ReverseLevels();
  EXPECT_EQ(BarLevels(0, 3), (std::vector<int>{4, -1, 2, 1}));
  StepMode(32, 0, 2);  // column starts 0, 12, 24
  SetSteps({{0, 5}, {12, 6}, {25, 9}, {30, 7}});
  ReverseLevels();
  // The finer entries inside the last column go first; a missing level moves as none.
  EXPECT_EQ(StepLevels(0, 0)[0], -1);
  EXPECT_EQ(GetStepEntryValue(1, 12), 6);
  EXPECT_EQ(GetStepEntryValue(1, 24), 5);
  EXPECT_EQ(GetStepEntryValue(1, 25), -1);
  EXPECT_EQ(GetStepEntryValue(1, 30), -1);
}

TEST_F(EffectsToolboxTest, LineRunsStraightBetweenTheRangesEndValues) {
  BarLevelMode(0, 4);
  SetBarLevels(0, {10, -1, -1, -1, 50});
  GenerateEffectShape(EffectsShapeLine, 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(BarLevels(0, 4), (std::vector<int>{10, 20, 30, 40, 50}));
  StepMode(32, 0, 2);  // from the entry at 0 to the one at the last column's start, 24
  SetSteps({{0, 0}, {24, 96}});
  GenerateEffectShape(EffectsShapeLine, 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(GetStepEntryValue(1, 12), 48);
  EXPECT_EQ(GetStepEntryValue(1, 24), 96);
  EXPECT_EQ(GetStepEntryValue(1, 25), -1);
}

TEST_F(EffectsToolboxTest, NoteStepsOnlyWritesLevelsOnlyWhereTheOwnerHasANote) {
  TrackRecord& owner = Track(0);
  owner.Steps = 16;
  SetNotes(0, {{0, 36}, {2, 40}});  // owner steps of 12 ticks
  StepMode(32, 0, 3);
  SetSteps({{12, 70}});
  NoteView.noteStepsOnly = 1;
  GenerateEffectShape(ShapeSquare, 1, 80, 80, 80, 80, 0);
  std::vector<int> positions;
  for (int i = 0; i < Track(1).ControlCount; ++i) positions.push_back(BlocksOfTrack(1).Controls[i].position);
  EXPECT_EQ(positions, (std::vector<int>{0, 24}));
  EXPECT_TRUE(OwnerStepHasNote(24));
  EXPECT_FALSE(OwnerStepHasNote(25));
  EXPECT_FALSE(OwnerStepHasNote(12));
  NoteView.noteStepsOnly = 0;
  EXPECT_TRUE(OwnerStepHasNote(25));
}

TEST_F(EffectsToolboxTest, UpdateAndMergeTakeTheListsChoicesAndTheBand) {
  BarLevelMode(0, 7);
  EffectsBand = {0, 126, 0, 126};
  EffectsShape = ShapeSine;
  EffectsLengthChoices[1] = 0;
  EffectsToolboxPress(7);
  EffectsToolboxRelease();
  EXPECT_EQ(BarLevels(0, 7), (std::vector<int>{63, 107, 126, 107, 63, 18, 0, 18}));
  // "2 bars" in the bar-level list is a cycle of two bars.
  EffectsShape = ShapeSquare;
  EffectsLengthChoices[1] = 6;
  EffectsToolboxGenerate(0);
  EXPECT_EQ(BarLevels(0, 3), (std::vector<int>{126, 0, 126, 0}));
}

TEST_F(EffectsToolboxTest, LengthListsByModeAndResolutionKeepTheRememberedChoiceInside) {
  struct Case {
    int mode, resolution, group, count;
    const char* last;
  };
  const Case cases[] = {
      {2, 32, 1, 7, "2 bars"}, {1, 32, 0, 11, "1/16 bar"}, {1, 24, 0, 10, "1/12 bar"},
      {1, 96, 2, 10, "1/48 bar"}, {1, 384, 3, 10, "1/192 bar"},
  };
  for (const Case& c : cases) {
    if (c.mode == 2) BarLevelMode(0, 0);
    else StepMode(c.resolution, 0, 0);
    EXPECT_EQ(EffectsLengthGroup(), c.group);
    const char* const* items = nullptr;
    const int count = EffectsLengthItems(c.group, StepsPerBar(1) == 24, &items);
    ASSERT_EQ(count, c.count);
    EXPECT_STREQ(items[count - 1], c.last);
  }
  // Index 8 is an entry of the 24-step list and stays; past the end a choice becomes the last.
  StepMode(24, 0, 0);
  EffectsLengthChoices[0] = 8;
  EXPECT_EQ(EffectsRememberedLength(), 8);
  EffectsLengthChoices[0] = 10;
  EXPECT_EQ(EffectsRememberedLength(), 9);
  StoreEffectsLengthChoice(4);
  EXPECT_EQ(EffectsLengthChoices[0], 4);
}

TEST_F(EffectsToolboxTest, TheScalesBesideTheLevelAreaSetTheLevelEdges) {
  BarLevelMode(0, 7);
  const auto yOf = [](int level) { return NoteView.gridTop + 2 * (127 - level); };
  const int left = NoteView.gridLeft - 4, right = NoteView.gridLeft + NoteView.gridWidth + 4;
  // A press on the start scale moves its nearer end, and the end range follows.
  ASSERT_TRUE(EffectsBandMouse(left, yOf(100), 0));
  EXPECT_EQ(EffectsToolbox.bandDrag, 2);
  EXPECT_EQ(EffectsBand.startHigh, 100);
  EXPECT_EQ(EffectsBand.endHigh, 100);
  EXPECT_TRUE(EffectsBandMouse(left, yOf(90), 1));
  EXPECT_EQ(EffectsBand.startHigh, 90);
  // A press on the end scale moves only the end range; a drag never crosses the other end.
  ASSERT_TRUE(EffectsBandMouse(right, yOf(20), 0));
  EXPECT_EQ(EffectsToolbox.bandDrag, 3);
  EXPECT_EQ(EffectsBand.endLow, 20);
  EXPECT_EQ(EffectsBand.startLow, 0);
  EXPECT_TRUE(EffectsBandMouse(right, yOf(95), 1));
  EXPECT_EQ(EffectsBand.endLow, 20);
  EXPECT_TRUE(EffectsBandMouse(right, yOf(-100), 1));  // below the area: 0
  EXPECT_EQ(EffectsBand.endLow, 0);
  // Inside the level area the scales take nothing.
  EXPECT_FALSE(EffectsBandMouse(NoteView.gridLeft + 40, yOf(50), 0));
  // The shape runs between the edges set there.
  ASSERT_TRUE(EffectsBandMouse(right, yOf(40), 0));
  GenerateEffectShape(ShapeSawtooth, 0, EffectsBand.startLow, EffectsBand.startHigh, EffectsBand.endLow,
                      EffectsBand.endHigh, 0);
  // At the last bar the lower edge has come most of the way from 0 to 40: 35 + 55 x 7 / 8.
  EXPECT_EQ(BarLevels(7, 7)[0], 83);
  // A right click on the end scale resets the end range, on the start scale both.
  EXPECT_TRUE(EffectsBandReset(right, yOf(50)));
  EXPECT_EQ(EffectsBand.endLow, 0);
  EXPECT_EQ(EffectsBand.endHigh, 127);
  EXPECT_EQ(EffectsBand.startHigh, 90);
  EXPECT_TRUE(EffectsBandReset(left, yOf(50)));
  EXPECT_EQ(EffectsBand.startHigh, 127);
}

}  // namespace
