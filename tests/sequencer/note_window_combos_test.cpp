// The note window's combo boxes without their window: what each lists and selects in each mode,
// what an entry sets on the track (with its undo step), the view kept on its bar when the step
// resolution changes; and the next and previous track command over the tracks a mode can show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_combos.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

namespace {

// Every test calls the combo functions directly on a track built for the case. The path is the
// same for the combo tests: fill a track record, lay out the view with LayNoteView for one open
// kind, then either read a box through Items or hand a box and entry number to
// NoteWindowComboChosen and look at the track and NoteView. Tracks, view and undo history are
// globals, so the cases of a table reuse the same track and each must set the fields it depends
// on. The last test goes through OpenNoteWindow instead, because stepping starts from the track
// shown.
class NoteComboTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    NoteView.largeWanted = 0;
  }
  // The shown track is a global that outlives a test (the last one leaves it at 3), so it goes
  // back to -1 before the fixture takes the song down.
  void TearDown() override {
    NoteWindowTrack = -1;
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  // Copies the entries into strings so a whole box compares with one EXPECT_EQ. A hidden box comes
  // back as an empty list with selection -1.
  static std::vector<std::string> Items(int combo, int* selected = nullptr, std::string* label = nullptr) {
    NoteComboList list;
    NoteWindowComboList(combo, &list);
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i) out.emplace_back(list.items[i]);
    if (selected) *selected = list.selected;
    if (label) *label = list.label;
    return out;
  }
  // Makes a kind 3 track. Source 2 gives it steps, source 1 puts it in the pattern editor. The
  // resolution of 32 is also the value the undo test expects back. The reference points at the
  // live record, so it shows later changes.
  static TrackRecord& EffectTrack(int t, int patternSource) {
    TrackRecord& r = MakeTrack(t, 3);
    r.PatternSource = static_cast<uint8_t>(patternSource);
    r.PatternResolution = 32;
    return r;
  }
};

TEST_F(NoteComboTest, EachModeListsItsBoxesAndSelectsTheTracksValue) {
  struct Case {
    int kind, triplet, openKind, combo;
    const char* field;
    int value;
    const char* label;
    std::vector<std::string> items;
    int selected;
  };
  // A split is stored one above its entry: 3 selects entry 2, "1/4". Autofill lists only
  // resolutions finer than the steps, so 384 is entry 2 on 32 steps but entry 1 on 96.
  const Case cases[] = {
      {1, 0, 1, 0, "split", 3, "", {"1 Bar", "1/2", "1/4", "1/8", "1/16", "1/32"}, 2},
      {1, 1, 1, 0, "split", 5, "", {"1 Bar", "1/3", "1/6", "1/12", "1/24"}, 4},
      {1, 0, 1, 1, "split", 1, "", {"Centre Start", "Note Pitches", "Full Range"}, 0},
      {1, 0, 1, 0, "none", 0, "", {}, -1},  // no key split: hidden
      {3, 0, 2, 0, "res", 96, "Quantise", {"1 / 24", "1 / 32", "1 / 96", "1 / 384"}, 2},
      {3, 0, 2, 1, "retrig", 6, "Retrigger",
       {"Off", "Continuous Loop", "Bar Level", "Note Sequence", "Sequence Note", "Single Bar Edit", "Midi Recording"}, 6},
      {3, 0, 2, 2, "auto32", 96, "Autofill", {"Off", "1 / 96", "1 / 384"}, 1},
      {3, 0, 2, 2, "auto96", 384, "Autofill", {"Off", "1 / 384"}, 1},  // chosen by value
      {3, 0, 2, 2, "auto384", 0, "Autofill", {"Off"}, 0},
      {3, 0, 2, 3, "curve", 2, "", {"Linear", "Log+", "Log-"}, 2},
      {3, 0, 2, 4, "none", 0, "", {}, -1},
      {3, 0, 3, 0, "law", 1, "Bar Level Scaling", {"Linear", "Log+", "Log-"}, 1},
      {3, 0, 3, 1, "fader", 96, "Auto Fader Resolution",
       {"Off", "1 Bar", "1 / 2", "1 / 4", "1 / 8", "1 / 16", "1 / 24", "1 / 32", "*1 / 96", "1 / 384"}, 8},
      {3, 0, 3, 2, "none", 0, "", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " combo " + std::to_string(c.combo));
    TrackRecord& r = c.kind == 3 ? EffectTrack(0, 2) : MakeTrack(0, c.kind);
    // Without a split the "none" case finds its box hidden; the split cases write their own value
    // below.
    r.SliceLevel = 0;
    r.Triplet = static_cast<uint8_t>(c.triplet);
    const std::string f = c.field;
    if (f == "split") r.SliceLevel = static_cast<uint8_t>(c.value), r.KeyLayout = 0;
    if (f == "res") r.PatternResolution = static_cast<int16_t>(c.value);
    if (f == "retrig") r.PatternPositionMode = static_cast<uint8_t>(c.value);
    if (f == "auto32") r.PatternSmoothing = static_cast<int16_t>(c.value);
    if (f == "auto96") r.PatternResolution = 96, r.PatternSmoothing = static_cast<int16_t>(c.value);
    if (f == "auto384") r.PatternResolution = 384, r.PatternSmoothing = 0;
    if (f == "curve") r.CurveValueLaw = static_cast<int16_t>(c.value);
    if (f == "law") r.GridValueLaw = static_cast<int16_t>(c.value);
    if (f == "fader") r.GridValue = static_cast<int16_t>(c.value);
    // The placement box needs a key split to show, so this replaces the level written above with
    // 2. The case's value 1 becomes layout 0, the first entry.
    if (f == "split" && c.combo == 1) r.SliceLevel = 2, r.KeyLayout = static_cast<int16_t>(c.value - 1);
    LayNoteView(0, c.openKind, false);
    // No case expects -2, so it cannot pass for a real entry or for the -1 of a hidden box.
    int selected = -2;
    std::string label;
    EXPECT_EQ(Items(c.combo, &selected, &label), c.items);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(label, c.label);
  }
}

TEST_F(NoteComboTest, AnEntrySetsItsFieldAsOneUndoStep) {
  struct Case {
    int openKind, combo, entry;
    const char* field;
    int expected;
  };
  // The entry is an index and the expected number is what the track stores: split entry 3 stores
  // 4, and autofill entry 2 stores 384 because the list on 32 steps is Off, 96, 384.
  const Case cases[] = {
      {1, 0, 3, "split", 4},  {1, 1, 2, "placement", 2}, {2, 0, 3, "res", 384},
      {2, 1, 5, "retrig", 5}, {2, 2, 2, "auto", 384},     {2, 3, 1, "curve", 1},
      {3, 0, 2, "law", 2},    {3, 1, 9, "fader", 384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // With the history emptied, the undo below can only take back this case's choice.
    ClearUndoHistory();
    TrackRecord& r = c.openKind == 1 ? MakeTrack(0, 1) : EffectTrack(0, 2);
    r.SliceLevel = c.openKind == 1 ? 1 : 0;
    r.KeyLayout = 0;
    r.PatternPositionMode = 0;
    r.PatternSmoothing = 0;
    r.CurveValueLaw = r.GridValueLaw = r.GridValue = 0;
    LayNoteView(0, c.openKind, false);
    NoteWindowComboChosen(c.combo, c.entry);
    const std::string f = c.field;
    // Reads through the reference on each call, so the same lambda sees the value after the choice
    // and again after the undo.
    auto field = [&]() -> int {
      if (f == "split") return r.SliceLevel;
      if (f == "placement") return r.KeyLayout;
      if (f == "res") return r.PatternResolution;
      if (f == "retrig") return r.PatternPositionMode;
      if (f == "auto") return r.PatternSmoothing;
      if (f == "curve") return r.CurveValueLaw;
      if (f == "law") return r.GridValueLaw;
      return r.GridValue;
    };
    const int got = field();
    EXPECT_EQ(got, c.expected);
    if (f == "retrig") continue;  // the retrigger mode takes no snapshot
    ApplyUndoStep(0);
    // These are the starting values: split 1 from the setup above, resolution 32 from EffectTrack,
    // and zero for the rest.
    EXPECT_EQ(field(), f == "split" ? 1 : f == "res" ? 32 : 0) << "undo restores it";
  }
}

TEST_F(NoteComboTest, AFinerResolutionKeepsTheViewOnItsBarAndDropsACoarserAutofill) {
  struct Case {
    int from, page, firstColumn, autofill, entry;  // entry of the new resolution
    int page2, firstColumn2, autofill2;
  };
  // A page holds 16 bars at 32 columns a bar, 4 at 96 and 1 at 384. Page 1, column 64 at 32 is bar
  // 16 + 2 = 18; at 96 that is page 4 with 2 bars left over, column 192. In the last case the half
  // bar is dropped and the view lands on the bar's first column.
  const Case cases[] = {
      {32, 1, 64, 0, 2, 4, 192, 0},      // bar 18 -> page 4, its third bar (24 columns a quarter)
      {32, 0, 96, 96, 2, 0, 288, 0},     // bar 3; autofill 96 is not finer than 96: cleared
      {32, 0, 96, 384, 2, 0, 288, 384},  // autofill 384 stays
      {96, 2, 48, 0, 3, 8, 192, 0},     // bar 8, second quarter -> page 8, quarter 2
      {384, 5, 192, 0, 1, 0, 160, 0},   // bar 5 -> page 0, column 5 x 32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " page " + std::to_string(c.page));
    TrackRecord& r = EffectTrack(0, 2);
    r.PatternResolution = static_cast<int16_t>(c.from);
    r.PatternSmoothing = static_cast<int16_t>(c.autofill);
    LayNoteView(0, 2, false);
    // Set after the layout, so the choice starts from the case's own position.
    NoteView.page = static_cast<int16_t>(c.page);
    NoteView.firstColumn = static_cast<int16_t>(c.firstColumn);
    NoteWindowComboChosen(0, c.entry);
    EXPECT_EQ(NoteView.page, c.page2);
    EXPECT_EQ(NoteView.firstColumn, c.firstColumn2);
    EXPECT_EQ(r.PatternSmoothing, c.autofill2);
  }
}

TEST_F(NoteComboTest, SingleBarEditEmptiesTheTracksColumnWhenEnteredOrLeft) {
  struct Case {
    int from, entry;
    bool cleared;
  };
  // Mode 5 is Single Bar Edit. The third case changes between two other modes and must leave the
  // cells alone.
  const Case cases[] = {{0, 5, true}, {5, 0, true}, {0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from * 10 + c.entry);
    MakeTrack(0, 1);
    TrackRecord& r = EffectTrack(1, 2);
    r.PatternPositionMode = static_cast<uint8_t>(c.from);
    ASSERT_TRUE(ResizeBarGrid(4, false));
    // Column 1 belongs to the edited track and gets a different value in each bar, so a moved cell
    // would show as well as a lost one. Column 0 is the neighbour's.
    for (int b = 0; b < 4; ++b) GridRow(b)[1] = static_cast<int16_t>(10 + b), GridRow(b)[0] = 7;
    LayNoteView(1, 2, false);
    NoteWindowComboChosen(1, c.entry);
    EXPECT_EQ(r.PatternPositionMode, c.entry);
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(GridRow(b)[1], c.cleared ? 0 : 10 + b);
      EXPECT_EQ(GridRow(b)[0], 7) << "other tracks keep their cells";
    }
  }
}

TEST_F(NoteComboTest, NextTrackSkipsWhatTheModeCannotShowAndWraps) {
  // 0 MIDI, 1 one-pitch sample, 2 effect in the pattern editor, 3 effect with steps, 4 MIDI,
  // 5 unused, 6 effect with steps.
  MakeTrack(0, 1);
  MakeTrack(1, 0, "kick.wav");
  EffectTrack(2, 1);
  EffectTrack(3, 2);
  MakeTrack(4, 1);
  EffectTrack(6, 2);
  // Cleared on all seven tracks first, so that track 1 alone is ruled out of the note mode for its
  // single pitch.
  for (int t = 0; t < 7; ++t) Track(t).OnePitch = 0;
  Track(1).OnePitch = 1;
  SongHead.HighestUsedTrack = 6;
  struct Case {
    int shown, openKind;
    bool forward;
    int expected;
  };
  // From 0 forward, 1 is one-pitch and 2 and 3 are effects, so 4 is next. From 4 the search passes
  // the unused 5 and the effect 6, then wraps to 0.
  const Case cases[] = {
      {0, 1, true, 4},  {4, 1, true, 0},  // wraps past one-pitch and effect tracks
      {0, 1, false, 4}, {3, 2, true, 6}, {6, 2, true, 3},  // mode 1 skips the pattern-editor track
      {3, 3, false, 2}, {2, 3, true, 3},                   // mode 2 takes every effect track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown * 100 + c.openKind * 10 + c.forward);
    OpenNoteWindow(static_cast<int16_t>(c.shown), c.openKind);
    const int mode = NoteView.mode;
    EXPECT_EQ(StepNoteWindowTrack(-2, c.forward), 1);
    EXPECT_EQ(NoteWindowTrack, c.expected);
    EXPECT_EQ(NoteView.mode, mode) << "the mode is kept";
  }
  // A mode with one eligible track finds none.
  Track(6).PatternSource = 1;
  OpenNoteWindow(3, 2);
  // Tracks 2 and 6 are now both in the pattern editor, leaving 3 as the only track with steps. The
  // call returns 0 and the shown track stays.
  EXPECT_EQ(StepNoteWindowTrack(-2, true), 0);
  EXPECT_EQ(NoteWindowTrack, 3);
}

}  // namespace
