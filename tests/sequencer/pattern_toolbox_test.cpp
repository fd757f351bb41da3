// The Pattern Toolbox's fills as tables: each action over selected bars of a pattern track leaves
// exactly the steps its rule sets (row-36 notes), deletes every note of the range whatever its
// row, keeps the notes outside the range, and is one undoable step; PickRandomSteps sets its
// count of distinct steps. Applying goes through the toolbox of the active editor only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sequencer/pattern_editor.h"
#include "sequencer/pattern_toolbox.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/sequencer/pattern_fixture.h"

namespace {

using corvina_test::PatternFixture;

class PatternToolboxTest : public PatternFixture {};

std::vector<int> EveryStep(int from, int to, int by) {
  std::vector<int> out;
  for (int p = from; p <= to; p += by) out.push_back(p);
  return out;
}

struct FillCase {
  const char* name;
  int steps, triplet;
  int firstBar, lastBar;
  std::vector<std::pair<int, int>> before;  // (position, key)
  int action;
  std::vector<int> after;                   // positions of the notes left, in order
};

TEST_F(PatternToolboxTest, EachPlainActionRewritesTheSelectedBarsAsItsRuleSays) {
  std::vector<int> invert = EveryStep(0, 30, 2);
  invert.erase(invert.begin() + 4);  // step 4 (position 8) was set
  invert.erase(invert.begin());      // step 0 was set
  std::vector<int> invertOtherRow = EveryStep(2, 30, 2);
  invertOtherRow.erase(invertOtherRow.begin());  // step 1 held a note of another row
  const std::vector<FillCase> cases = {
      {"On Beat", 16, 0, 0, 0, {}, 3, EveryStep(0, 28, 4)},
      {"Off Beat", 16, 0, 0, 0, {}, 4, EveryStep(2, 30, 4)},
      {"All On", 16, 0, 0, 0, {}, 0, EveryStep(0, 30, 2)},
      {"All On two bars of 32", 32, 0, 0, 1, {}, 0, EveryStep(0, 63, 1)},
      {"All Off keeps the notes outside", 16, 0, 1, 1, {{0, 36}, {34, 36}, {40, 50}, {64, 36}}, 1, {0, 64}},
      {"Invert", 16, 0, 0, 0, {{0, 36}, {8, 36}}, 2, invert},
      {"Invert treats another row as set", 16, 0, 0, 0, {{0, 36}, {2, 40}}, 2, invertOtherRow},
      {"Off-grid notes go", 8, 0, 0, 0, {{3, 36}, {5, 36}}, 3, {0, 8, 16, 24}},
      {"On Beat on a triplet 12-step grid", 12, 1, 0, 0, {}, 3, EveryStep(0, 20, 4)},
      {"Later bars of a selection", 16, 0, 2, 2, {{0, 36}}, 3, [] {
         std::vector<int> v{0};
         for (int p : EveryStep(64, 92, 4)) v.push_back(p);
         return v;
       }()},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrackRecord& r = MakePatternTrack(0, c.steps);
    r.Triplet = static_cast<uint8_t>(c.triplet);
    Track(0).NoteCount = 0;
    for (auto [p, key] : c.before) InsertNoteEvent(0, p, key, 1);
    FillPatternBars(0, c.firstBar, c.lastBar, c.action);
    EXPECT_EQ(Times(0), c.after);
    for (int i = 0; i < Track(0).NoteCount; ++i) {
      const NoteEvent& n = BlocksOfTrack(0).Notes[i];
      if (n.time >= 32 * c.firstBar && n.time < 32 * (c.lastBar + 1)) EXPECT_EQ(n.key, 36);
    }
  }
}

TEST_F(PatternToolboxTest, RandomActionsSetTheirShareOfDistinctSteps) {
  const struct {
    int action, steps, low, high;
  } cases[] = {
      {8, 16, 4, 4},    // 16 x 25 / 100 = 4
      {7, 16, 8, 8},
      {6, 16, 12, 12},
      {6, 32, 24, 24},
      {5, 16, 4, 16},   // 25 to 99 percent
  };
  for (const auto& c : cases) {
    for (int seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(testing::Message() << "action " << c.action << " steps " << c.steps << " seed " << seed);
      std::srand(static_cast<unsigned>(seed));
      MakePatternTrack(0, c.steps);
      Track(0).NoteCount = 0;
      FillPatternBars(0, 0, 0, c.action);
      const std::vector<int> times = Times(0);
      EXPECT_GE(static_cast<int>(times.size()), c.low);
      EXPECT_LE(static_cast<int>(times.size()), c.high);
      for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i - 1], times[i]);
      for (int p : times) EXPECT_EQ(p % (32 / c.steps), 0);
    }
  }
}

TEST_F(PatternToolboxTest, PickRandomStepsSetsItsCountOfDistinctPositions) {
  const struct {
    int count, percent, n, set;
  } cases[] = {
      {3, 50, 0, 2},     // 1.5 + 0.5 truncated
      {16, 25, 0, 4},
      {16, 100, 0, 16},
      {5, 10, 7, 5},     // n at least count: all
      {10, 50, 3, 3},    // n given
      {4, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " at " << c.percent << "% n " << c.n);
    std::srand(7);
    std::vector<uint8_t> flags(static_cast<size_t>(c.count), 9);
    PickRandomSteps(flags.data(), c.count, c.percent, c.n);
    int set = 0;
    for (uint8_t f : flags) {
      EXPECT_TRUE(f == 0 || f == 1);
      set += f;
    }
    EXPECT_EQ(set, c.set);
  }
}

TEST_F(PatternToolboxTest, AFillIsOneUndoableStep) {
  SetNotes(0, {{0, 36}, {8, 36}});
  FillPatternBars(0, 0, 0, 0);
  ASSERT_EQ(Times(0).size(), 16u);
  ASSERT_TRUE(UndoStepExists());
  ApplyUndoStep(0);
  EXPECT_EQ(Times(0), (std::vector<int>{0, 8}));
}

TEST_F(PatternToolboxTest, ApplyWorksOnlyForTheActiveOwnerAndItsSelection) {
  const int slot = OpenOn(0);
  const int other = OpenOn(1);
  ASSERT_GE(slot, 0);
  ASSERT_GE(other, 0);
  PatternToolboxAction = 3;
  // No toolbox yet: nothing.
  SelectBars(slot, 0, 0);
  ApplyPatternToolboxAction();
  EXPECT_TRUE(Times(0).empty());
  // The toolbox button of the editor opens the toolbox with the editor active on its bar.
  int x = 140, y = 10;
  PatternEditorLeftPress(slot, x, y);
  PatternEditorRelease(slot, x, y);
  ASSERT_NE(PatternToolboxWindow(), nullptr);
  EXPECT_EQ(PatternToolboxOwner, slot);
  EXPECT_EQ(ActivePatternEditor, slot);
  // Another editor made active: Apply does nothing.
  SelectBars(other, 0, 0);
  ApplyPatternToolboxAction();
  EXPECT_TRUE(Times(0).empty());
  EXPECT_TRUE(Times(1).empty());
  EXPECT_EQ(PatternToolboxWindow(), nullptr) << "a press in another editor closes the toolbox";
  // Back on the owner: the Apply button's press and release fill its selection.
  PatternEditorLeftPress(slot, x, y);
  PatternEditorRelease(slot, x, y);
  ASSERT_EQ(PatternToolboxOwner, slot);
  PressPatternToolboxApply();
  ReleasePatternToolboxApply(1);
  EXPECT_EQ(Times(0), EveryStep(0, 28, 4));
  EXPECT_EQ(Track(0).LengthInBars, 1);
}

TEST_F(PatternToolboxTest, TheToolboxButtonSelectsAShortSequenceWholeAndTogglesOff) {
  Track(0).LengthInBars = 3;
  const int slot = OpenOn(0);
  PatternEditorLeftPress(slot, 140, 10);
  PatternEditorRelease(slot, 140, 10);
  EXPECT_EQ(PatternSelFirst, 0);
  EXPECT_EQ(PatternSelLast, 2);
  ASSERT_NE(PatternToolboxWindow(), nullptr);
  // Pressed again on its owner: closes and deactivates.
  PatternEditorLeftPress(slot, 140, 10);
  PatternEditorRelease(slot, 140, 10);
  EXPECT_EQ(PatternToolboxWindow(), nullptr);
  EXPECT_EQ(ActivePatternEditor, -1);
  // A sequence of 16 bars or more: bar 0 alone.
  Track(0).LengthInBars = 20;
  PatternEditorLeftPress(slot, 140, 10);
  PatternEditorRelease(slot, 140, 10);
  EXPECT_EQ(PatternSelFirst, 0);
  EXPECT_EQ(PatternSelLast, 0);
}

}  // namespace
