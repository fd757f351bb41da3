// The pattern editors natively: the table of eight editors, the layout by step setting, steps set
// and cleared by presses and drags (a drag does only what its press did), bar selection in the
// label column, the header and page buttons, and the edit commands on the selected bars as
// tables of notes before and after.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sequencer/note_edits.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/pattern_toolbox.h"
#include "sequencer/track_windows.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/sequencer/pattern_fixture.h"

namespace {

using corvina_test::PatternFixture;

// Adds no setup of its own to PatternFixture; it gives these tests their suite name.
class PatternEditorTest : public PatternFixture {};

TEST_F(PatternEditorTest, EightEditorsOpenOnEightTracksAndANinthDoesNothing) {
  // Slots fill from the lowest free one, so tracks 0 to 7 get the slots of the same number. OpenOn
  // returns the slot, or -1 when none is free.
  for (int t = 0; t < 8; ++t) ASSERT_EQ(OpenOn(t), t);
  EXPECT_EQ(OpenOn(8), -1);
  EXPECT_FALSE(IsTrackInPatternEditor(8));
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(IsTrackInPatternEditor(static_cast<int16_t>(t)));
  // Opening a track that has an editor closes it; its slot is then free for the ninth.
  OpenPatternEditor(3);
  EXPECT_FALSE(IsTrackInPatternEditor(3));
  // Track 8 lands in slot 3, the one just freed, so from here slot and track numbers differ.
  EXPECT_EQ(OpenOn(8), 3);
  EXPECT_EQ(PatternEditorTrack(FindPatternEditorWindow(8)), 8);
  // -1 stands for every track, which must leave all the window slots null.
  ClosePatternEditors(-1);
  for (int slot = 0; slot < PatternEditorSlots; ++slot) EXPECT_EQ(PatternEditorTable.window[slot], nullptr);
}

// Count times width is 192 in each case, so the grid keeps its width: 16 x 12, 12 x 16 and 8 x 24.
// Settings of 24 and 32 steps show half as many columns and report halves, two steps to a column.
TEST_F(PatternEditorTest, TheColumnsFollowTheStepSetting) {
  const struct {
    int steps, triplet, count, width;
    bool halves;
  } cases[] = {
      {16, 0, 16, 12, false}, {32, 0, 16, 12, true}, {24, 1, 12, 16, true}, {12, 1, 12, 16, false}, {8, 0, 8, 24, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    MakePatternTrack(0, c.steps).Triplet = static_cast<uint8_t>(c.triplet);
    const PatternColumns columns = PatternColumnsOf(0);
    EXPECT_EQ(columns.count, c.count);
    EXPECT_EQ(columns.width, c.width);
    EXPECT_EQ(columns.halves, c.halves);
  }
  // Rows are 20 pixels apart with 8 more after every fourth; gaps belong to no row.
  EXPECT_EQ(PatternRowTop(0), 32);
  EXPECT_EQ(PatternRowTop(3), 92);
  EXPECT_EQ(PatternRowTop(4), 120);
  EXPECT_EQ(PatternRowTop(15), 356);
  EXPECT_EQ(PatternRowAtY(45), 0);
  // Row 1 starts at 52, so 47 falls in the space below row 0; 119 is the last pixel before row 4.
  EXPECT_EQ(PatternRowAtY(47), -1);
  EXPECT_EQ(PatternRowAtY(119), -1);
}

// A plain bar is 32 time units and a triplet bar 24. A step is 2 units with 16 or 12 steps to the
// bar, and 1 unit with 32 or 24. Position 94 therefore turns up twice: 2 * 32 + 15 * 2 and 3 * 24
// + 11 * 2.
TEST_F(PatternEditorTest, AClickOnAStepSetsItsNoteAndASecondClearsIt) {
  const struct {
    int steps, triplet, row, step, position;
  } cases[] = {
      {16, 0, 0, 5, 10}, {16, 0, 2, 15, 94}, {32, 0, 0, 7, 7}, {32, 0, 1, 6, 38}, {24, 1, 0, 3, 3}, {12, 1, 3, 11, 94},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " steps, row " << c.row << " step " << c.step);
    MakePatternTrack(0, c.steps).Triplet = static_cast<uint8_t>(c.triplet);
    // The whole list of times is compared, so each case has to start without notes.
    Track(0).NoteCount = 0;
    const int slot = OpenOn(0);
    ClickStep(slot, c.row, c.step);
    ASSERT_EQ(Times(0), std::vector<int>{c.position});
    EXPECT_EQ(BlocksOfTrack(0).Notes[0].key, 36);
    // Setting a note in a later bar stretches the sequence to include that bar.
    EXPECT_EQ(Track(0).LengthInBars, c.row + 1);
    ClickStep(slot, c.row, c.step);
    EXPECT_TRUE(Times(0).empty());
    // The editor must go before the next case, because opening a track that already has one closes
    // it.
    ClosePatternEditors(0);
  }
}

TEST_F(PatternEditorTest, ADragDoesOnlyWhatItsPressDid) {
  SetNotes(0, {{2, 36}, {6, 36}});  // steps 1 and 3
  const int slot = OpenOn(0);
  int x = 0, y = 0;
  // Pressed on a set step: the drag across the row clears set steps and sets none.
  StepPoint(0, 0, 1, &x, &y);
  PatternEditorLeftPress(slot, x, y);
  // Of steps 2 to 5 only step 3 is set, at time 6. It is cleared, and the empty ones must stay
  // empty.
  for (int step = 2; step < 6; ++step) {
    StepPoint(0, 0, step, &x, &y);
    PatternEditorMouse(slot, x, y, 0);
  }
  PatternEditorRelease(slot, x, y);
  EXPECT_TRUE(Times(0).empty());
  // Pressed on an empty step: the drag sets empty steps only.
  SetNotes(0, {{4, 36}});
  StepPoint(0, 0, 0, &x, &y);
  PatternEditorLeftPress(slot, x, y);
  // Step 2, at time 4, is already set and is passed over, neither cleared nor doubled. Steps 0, 1
  // and 3 add times 0, 2 and 6.
  for (int step = 1; step < 4; ++step) {
    StepPoint(0, 0, step, &x, &y);
    PatternEditorMouse(slot, x, y, 0);
  }
  PatternEditorRelease(slot, x, y);
  EXPECT_EQ(Times(0), (std::vector<int>{0, 2, 4, 6}));
  // A move after the release changes nothing.
  StepPoint(0, 0, 8, &x, &y);
  PatternEditorMouse(slot, x, y, 0);
  EXPECT_EQ(Times(0).size(), 4u);
}

TEST_F(PatternEditorTest, TheLabelColumnSelectsBarsInOneEditorAtATime) {
  const int a = OpenOn(0), b = OpenOn(1);
  // Bars are counted from 0 and both ends belong to the selection.
  SelectBars(a, 2, 5);
  EXPECT_EQ(ActivePatternEditor, a);
  EXPECT_EQ(PatternSelFirst, 2);
  EXPECT_EQ(PatternSelLast, 5);
  // The edit target is 4 while a pattern editor holds a selection and falls back to 0 once it is
  // gone.
  EXPECT_EQ(GetNoteEditTarget(), 4);
  // Dragging upwards past the start moves the first end.
  PatternEditorLeftPress(b, 10, PatternRowTop(6) + 5);
  PatternEditorMouse(b, 10, PatternRowTop(1) + 5, 0);
  PatternEditorRelease(b, 10, PatternRowTop(1) + 5);
  EXPECT_EQ(ActivePatternEditor, b);
  EXPECT_EQ(PatternSelFirst, 1);
  EXPECT_EQ(PatternSelLast, 6);
  // A press on a selected bar deselects.
  PatternEditorLeftPress(b, 10, PatternRowTop(3) + 5);
  PatternEditorRelease(b, 10, PatternRowTop(3) + 5);
  EXPECT_EQ(ActivePatternEditor, -1);
  EXPECT_EQ(GetNoteEditTarget(), 0);
}

TEST_F(PatternEditorTest, PageButtonsMoveSixteenBarsAndThePreviousOneIsNotHitOnTheFirstPage) {
  const int slot = OpenOn(0);
  // The same point answers -1 on the first page and 8 once the editor has moved on, so whether the
  // button can be hit depends on firstBar.
  EXPECT_EQ(PatternControlAtPoint(slot, 186, 384), -1);
  PatternEditorLeftPress(slot, 186, 384);
  PatternEditorRelease(slot, 186, 384);
  EXPECT_EQ(PatternEditorTable.firstBar[slot], 0);
  PatternEditorLeftPress(slot, 208, 384);
  PatternEditorRelease(slot, 208, 384);
  EXPECT_EQ(PatternEditorTable.firstBar[slot], 16);
  EXPECT_EQ(PatternControlAtPoint(slot, 186, 384), 8);
  // A step clicked on the second page lands 16 bars on.
  ClickStep(slot, 0, 0);
  // The row clicked is counted from firstBar: row 0 on this page is bar 16, at 16 * 32 = 512.
  EXPECT_EQ(Times(0), std::vector<int>{16 * 32});
  PatternEditorLeftPress(slot, 186, 384);
  PatternEditorRelease(slot, 186, 384);
  EXPECT_EQ(PatternEditorTable.firstBar[slot], 0);
}

TEST_F(PatternEditorTest, HeaderControlsByTrackKind) {
  const int slot = OpenOn(0);  // a MIDI pattern track
  EXPECT_EQ(PatternControlAtPoint(slot, 10, 10), 1);
  EXPECT_EQ(PatternControlAtPoint(slot, 40, 10), 6);
  EXPECT_EQ(PatternControlAtPoint(slot, 80, 10), -1) << "the envelope button is hit on sample tracks only";
  EXPECT_EQ(PatternControlAtPoint(slot, 110, 10), 7);
  EXPECT_EQ(PatternControlAtPoint(slot, 130, 10), 5);
  EXPECT_EQ(PatternControlAtPoint(slot, 170, 10), 10);
  EXPECT_EQ(PatternControlAtPoint(slot, 200, 10), 11);
  // Here y is below the header buttons, so an x that hits control 1 at y 10 hits nothing.
  EXPECT_EQ(PatternControlAtPoint(slot, 10, 22), -1);
  TrackRecord& effect = MakeTrack(1, 3);
  effect.PatternSource = 1;
  effect.Steps = 16;
  const int e = OpenOn(1);
  // An effect track lays out its header differently: control 5 sits at x 40, where the MIDI track
  // has control 6, and the two shift buttons at 170 and 200 are absent.
  EXPECT_EQ(PatternControlAtPoint(e, 40, 10), 5);
  EXPECT_EQ(PatternControlAtPoint(e, 170, 10), -1);
  EXPECT_EQ(PatternControlAtPoint(e, 130, 10), -1);
}

TEST_F(PatternEditorTest, ShiftButtonsRotateTheStepsWithinTheSequence) {
  Track(0).LengthInBars = 2;
  SetNotes(0, {{0, 36}, {62, 36}});  // the first and the last step of two bars
  const int slot = OpenOn(0);
  // The button at 200 shifts one step later, which is 2 units here. 0 becomes 2, and 62 becomes
  // 64, the end of the two bars, and wraps to 0.
  PatternEditorLeftPress(slot, 200, 10);
  PatternEditorRelease(slot, 200, 10);
  EXPECT_EQ(Times(0), (std::vector<int>{0, 2}));
  // The sequence is one bar long now: the steps turn within it.
  EXPECT_EQ(Track(0).LengthInBars, 1);
  // The button at 170 shifts one step earlier. Within 32 units, 2 becomes 0 and 0 wraps to 30.
  PatternEditorLeftPress(slot, 170, 10);
  PatternEditorRelease(slot, 170, 10);
  EXPECT_EQ(Times(0), (std::vector<int>{0, 30}));
  // With bars selected only they turn.
  SetNotes(0, {{0, 36}, {62, 36}});
  SelectBars(slot, 1, 1);
  // Bar 1 covers 32 to 63, so 62 wraps to its start at 32 while the note at 0 stays where it is.
  ShiftPatternSteps(1, 0);
  EXPECT_EQ(Times(0), (std::vector<int>{0, 32}));
}

// One row of the command table: the bars b1 to b2 are selected, both included, and the command is
// run. Notes go in as pairs of time and key, but only their times are compared afterwards. The
// command is a plain function pointer, so its lambda cannot capture anything.
struct EditCase {
  const char* name;
  int steps;
  int b1, b2;
  std::vector<std::pair<int, int>> before;
  void (*command)();
  std::vector<int> after;
  // The track's step setting after the command, since doubling the speed may have to refine the
  // grid.
  int stepsAfter;
};

// Clear empties bar 1 (32 to 63) whatever the key, and leaves 64 in place. Delete also closes the
// gap, so 66 moves to 34. Insert pushes everything from the selection on by its length: with two
// bars selected, 0 becomes 64 and 66 becomes 130.
TEST_F(PatternEditorTest, EditCommandsWorkOnTheSelectedBars) {
  // Half speed doubles the times within the bar, and 20 is lost because 40 lies beyond it. Double
  // speed halves them and repeats the result in the second half, so 0 and 4 give 0, 2, 16 and 18.
  // A note at 2 moves to 1, which 16 steps cannot hold, so the setting becomes 32. With 32 steps
  // already set, 3 would fall at 1.5 and adds no time of its own.
  const std::vector<EditCase> cases = {
      {"Clear", 16, 1, 1, {{0, 36}, {32, 36}, {40, 50}, {64, 36}}, [] { EditPatternStepsCommand(40010); }, {0, 64}, 16},
      {"Delete pulls later bars in", 16, 1, 1, {{0, 36}, {34, 36}, {66, 36}}, [] { EditPatternStepsCommand(40026); },
       {0, 34}, 16},
      {"Insert", 16, 0, 1, {{0, 36}, {66, 36}}, [] { EditPatternStepsCommand(40021); }, {64, 130}, 16},
      {"Half speed", 16, 0, 0, {{2, 36}, {6, 36}, {20, 36}}, [] { PatternEditorMenuCommand(30006); }, {4, 12}, 16},
      {"Double speed keeps on grid", 16, 0, 0, {{0, 36}, {4, 36}}, [] { PatternEditorMenuCommand(30005); },
       {0, 2, 16, 18}, 16},
      {"Double speed doubles the steps off grid", 16, 0, 0, {{0, 36}, {2, 36}, {4, 36}},
       [] { PatternEditorMenuCommand(30005); }, {0, 1, 2, 16, 17, 18}, 32},
      {"Double speed of 32 steps keeps its steps", 32, 0, 0, {{0, 36}, {2, 36}, {3, 36}},
       [] { PatternEditorMenuCommand(30005); }, {0, 1, 16, 17}, 32},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakePatternTrack(0, c.steps).LengthInBars = 3;
    Track(0).NoteCount = 0;
    for (auto [p, key] : c.before) InsertNoteEvent(0, p, key, 1);
    const int slot = OpenOn(0);
    SelectBars(slot, c.b1, c.b2);
    c.command();
    EXPECT_EQ(Times(0), c.after);
    EXPECT_EQ(Track(0).Steps, c.stepsAfter);
    // Each case opens track 0 afresh, so no editor or selection carries over from the one before.
    ClosePatternEditors(-1);
  }
}

TEST_F(PatternEditorTest, CopyAndPasteInsertTheBarsAtTheSelection) {
  SetNotes(0, {{0, 36}, {8, 36}, {40, 36}});
  const int slot = OpenOn(0);
  SelectBars(slot, 0, 0);
  EditPatternStepsCommand(40008);
  // The copy of bar 0 records its length in time units, 32 for one bar, and the key of its notes
  // as the row origin.
  EXPECT_EQ(NoteClipboard.kind, 1);
  EXPECT_EQ(NoteClipboard.span, 32);
  EXPECT_EQ(NoteClipboard.rowOrigin, 36);
  SelectBars(slot, 1, 1);
  EXPECT_TRUE(CanPastePatternSelection());
  EXPECT_EQ(GetNoteEditState().pasteState, 1);
  EditPatternStepsCommand(40009);
  // The paste makes room first: the note at 40 moves a bar on to 72, then the copied 0 and 8
  // arrive at 32 and 40.
  EXPECT_EQ(Times(0), (std::vector<int>{0, 8, 32, 40, 72}));
  // A two-bar selection does not take a one-bar copy.
  SelectBars(slot, 0, 1);
  EXPECT_FALSE(CanPastePatternSelection());
  // Another step grid refuses the paste with its message and leaves the notes.
  Track(1).Triplet = 1;
  const int other = OpenOn(1);
  SetNotes(1, {{0, 36}});
  SelectBars(other, 0, 0);
  EditPatternStepsCommand(40009);
  // A count of exactly one also shows that the earlier, accepted paste gave no message.
  ASSERT_EQ(corvina_test::PatternMessages().size(), 1u);
  EXPECT_EQ(corvina_test::PatternMessages()[0], "Wrong type of data to paste.");
  EXPECT_EQ(Times(1), std::vector<int>{0});
}

TEST_F(PatternEditorTest, CutCopiesDeletesAndDeactivates) {
  SetNotes(0, {{0, 36}, {34, 36}, {70, 36}});
  const int slot = OpenOn(0);
  SelectBars(slot, 1, 1);
  EditPatternStepsCommand(40007);
  // Bar 1 goes with its note at 34, and 70 moves up a bar to 38.
  EXPECT_EQ(Times(0), (std::vector<int>{0, 38}));
  EXPECT_EQ(ActivePatternEditor, -1);
  EXPECT_EQ(NoteClipboard.count, 1);
  int count = 0;
  const NoteEvent* clip = NoteClipboardNotes(&count);
  ASSERT_EQ(count, 1);
  // Clipboard times count from the start of the copied selection: 34 - 32 = 2.
  EXPECT_EQ(clip[0].time, 2);
}

TEST_F(PatternEditorTest, AnEmptyExportRangeSaysSo) {
  // The only note is in bar 1, at 40, so the selected bar 0 has nothing to export.
  SetNotes(0, {{40, 36}});
  const int slot = OpenOn(0);
  SelectBars(slot, 0, 0);
  PatternEditorMenuCommand(30011);
  ASSERT_EQ(corvina_test::PatternMessages().size(), 1u);
  EXPECT_EQ(corvina_test::PatternMessages()[0],
            "You should add some notes to the selected part of the sequence before saving.");
}

TEST_F(PatternEditorTest, SelectAllTakesTheSequenceAndShowsItsStart) {
  Track(0).LengthInBars = 20;
  const int slot = OpenOn(0);
  // The editor is moved to the second page first, so that the return of firstBar to 0 can be seen
  // as the command's work.
  PatternEditorLeftPress(slot, 208, 384);
  PatternEditorRelease(slot, 208, 384);
  SelectBars(slot, 17, 17);
  EditPatternStepsCommand(40093);
  EXPECT_EQ(PatternSelFirst, 0);
  EXPECT_EQ(PatternSelLast, 19);
  EXPECT_EQ(PatternEditorTable.firstBar[slot], 0);
}

TEST_F(PatternEditorTest, PatternCapableTracksAndStepping) {
  MakeTrack(2, 1).OnePitch = 0;               // a melody track
  MakeTrack(3, 3).PatternSource = 1;          // an effect step pattern
  MakeTrack(4, 3).PatternSource = 2;          // effect levels
  MakePatternTrack(5, 33);                    // no step grid
  EXPECT_TRUE(IsPatternCapableTrack(0));
  EXPECT_FALSE(IsPatternCapableTrack(2));
  EXPECT_TRUE(IsPatternCapableTrack(3));
  EXPECT_FALSE(IsPatternCapableTrack(4));
  EXPECT_FALSE(IsPatternCapableTrack(5));
  // One editor open: the shortcut moves it to the next pattern track, past the others.
  OpenOn(1);
  // Track 2 is passed over as a melody track, so the editor goes from 1 to 3. The next step passes
  // 4 and 5 and reaches 6.
  StepPatternEditor(1, nullptr);
  EXPECT_TRUE(IsTrackInPatternEditor(3));
  EXPECT_FALSE(IsTrackInPatternEditor(1));
  StepPatternEditor(1, nullptr);
  EXPECT_TRUE(IsTrackInPatternEditor(6));
  // With 0 the search runs backwards: 6 to 3, then 3 to 1.
  StepPatternEditor(0, nullptr);
  StepPatternEditor(0, nullptr);
  EXPECT_TRUE(IsTrackInPatternEditor(1));
}

TEST_F(PatternEditorTest, TheCaptionNamesTheTrackAndItsQuantise) {
  char caption[300];
  std::strcpy(Track(6).Name, "Kick");
  TrackRecord& gate = MakeTrack(7, 6);
  gate.SubKind = 126;
  FormatPatternEditorCaption(7, caption, sizeof caption);
  // Captions number the tracks from 1, so track 7 reads as 8 and track 6 as 7.
  EXPECT_NE(std::strstr(caption, "8 - "), nullptr);
  EXPECT_NE(std::strstr(caption, " note cutoff"), nullptr);
  Track(6).Quantise = 3;
  FormatPatternEditorCaption(6, caption, sizeof caption);
  EXPECT_NE(std::strstr(caption, "7 - "), nullptr);
  EXPECT_NE(std::strstr(caption, " - 1/16 quantise"), nullptr) << caption;
}

}  // namespace

namespace {

TEST_F(PatternEditorTest, ClosingATracksWindowsClosesItsEditorsAndANewSongAllOfThem) {
  OpenOn(0);
  OpenOn(1);
  // SelectBars wants a slot, so the slot is looked up through the window of track 1.
  SelectBars(PatternEditorSlot(FindPatternEditorWindow(1)), 0, 0);
  // The argument is a track, and -1 means all of them. Only the editor of track 1 closes here, and
  // its selection goes too, leaving no editor active.
  CloseTrackWindows(1);
  EXPECT_TRUE(IsTrackInPatternEditor(0));
  EXPECT_FALSE(IsTrackInPatternEditor(1));
  EXPECT_EQ(ActivePatternEditor, -1) << "the active editor's selection went with it";
  CloseTrackWindows(-1);
  EXPECT_FALSE(IsTrackInPatternEditor(0));
}

}  // namespace

namespace {

TEST_F(PatternEditorTest, TheEditorsShowTheSixteenBarsOfTheBarTheSongWindowShows) {
  MakePatternTrack(0, 16).LengthInBars = 40;
  ResizeBarGrid(64, false);
  // A grid row is a song bar and column 0 belongs to track 0. Entries count sequence bars from 1,
  // so song bar 2 holds 1 and plays sequence bar 0.
  for (int bar = 2; bar < 60; ++bar) GridRow(bar)[0] = static_cast<int16_t>(bar - 1);  // sequence bar = song bar - 2
  const int slot = OpenOn(0);
  SelectBars(slot, 0, 0);
  // Song bar 37 plays sequence bar 35, which lies on the page of bars 32 to 47, so firstBar
  // becomes 32. Song bar 10 plays bar 8 and belongs to the first page.
  ShowBarInSequencerWindows(37, 1);
  EXPECT_EQ(PatternEditorTable.firstBar[slot], 32);
  EXPECT_EQ(ActivePatternEditor, -1) << "the selection goes when the editors scroll";
  ShowBarInSequencerWindows(10, 0);
  EXPECT_EQ(PatternEditorTable.firstBar[slot], 32) << "the note window alone was asked";
  ShowBarInSequencerWindows(10, 1);
  EXPECT_EQ(PatternEditorTable.firstBar[slot], 0);
}

}  // namespace
