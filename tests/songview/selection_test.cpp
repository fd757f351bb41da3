// The bar and track selections through the song window's gestures: the bar-number header, the
// track-number column, the bookmark strip, the auto-scroll of a bar drag and SelectBars; and
// the right button on the number column, the bar header and the grid.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "midi/midi_input.h"
#include "song/grid_edit.h"
#include "song/track_clipboard.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "songview/arrangement_refresh.h"
#include "songview/grid_cells.h"
#include "songview/hit_test.h"
#include "songview/pointer_input.h"
#include "songview/selection.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "tests/songview/song_window_fixture.h"
#include "ui/option_bar.h"

namespace {

// Drives the song window's pointer entry points with synthetic presses, moves and releases, then
// reads the outcome back from the global selection state and the grid. A gesture is
// SongWindowLeftDown, any number of HoverSongWindow calls with the button held, and
// SongWindowControlAction as the release; a right click is a single call. The fixture lays out a
// 40-bar arrangement with MIDI tracks, a sound on track 2 and an effect track at 9, and the
// expected numbers rest on that layout. Selections, modes and play state are globals, so a test
// sets the state it depends on before the gesture.
class Selection : public corvina_test::SongWindowFixture {
 protected:
  void SetUp() override {
    SongWindowFixture::SetUp();
    for (int t = 0; t < 9; ++t) MakeTrack(t, 1).Steps = 16;  // MIDI tracks
    // Must follow the loop, which has already made track 2 a MIDI track; this second call turns it
    // into the sound that the stop-marker tests cut.
    MakeTrack(2, 0, "loop.wav").Steps = 36;                  // a four-bar sound
    MakeTrack(9, 3).SubKind = 2;                             // an effect track of track 8
    SongHead.HighestUsedTrack = 9;
    ASSERT_TRUE(ResizeBarGrid(40, true));
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
  }
  // Clears the play state before the base teardown, so a test that ends early while "playing" does
  // not pass that on.
  void TearDown() override {
    IsPlaying = 0;
    SongWindowFixture::TearDown();
  }
  static int HeaderY() { return HeaderTop + 30; }
  // A press and release on one spot with no move in between. The release is needed: a bar
  // selection, for instance, is only committed there.
  static void Click(int x, int y) {
    SongWindowLeftDown(x, y);
    SongWindowControlAction();
  }
  // Lists the flagged tracks in ascending index order, whatever order they were clicked in:
  // clicking 6 and then 1 gives {1, 6}.
  static std::vector<int> Selected() {
    std::vector<int> out;
    for (int t = 0; t < SongHead.TrackCount; ++t)
      if (TrackSelectFlags[t]) out.push_back(t);
    return out;
  }
  // Both ends are inclusive, so bars 3 to 6 are {3, 6}; {-1, -1} means that no bars are selected.
  static std::vector<int> Range() { return {SelectionFirstBar, SelectionLastBar}; }
  // Reads n consecutive bars of one track. GetGridCell takes the bar first and the track second,
  // the reverse of this helper's own order.
  static std::vector<int> Column(int track, int from, int n) {
    std::vector<int> out;
    for (int b = from; b < from + n; ++b) out.push_back(GetGridCell(b, track));
    return out;
  }
};

TEST_F(Selection, DraggingTheBarHeaderSelectsARangeAndTurnsTheLoopOn) {
  SongWindowLeftDown(BarX(3), HeaderY());
  EXPECT_EQ(PressedControl, 10);
  // The stop at bar 5 must leave no trace: only the last position before the release counts, which
  // gives {3, 6}.
  HoverSongWindow(BarX(5), HeaderY(), 1, 0);
  HoverSongWindow(BarX(6), HeaderY(), 1, 0);
  EXPECT_EQ(Range(), (std::vector<int>{-1, -1})) << "the selection changes at the release";
  SongWindowControlAction();
  EXPECT_EQ(Range(), (std::vector<int>{3, 6}));
  EXPECT_EQ(LoopButtonState, 1);
  EXPECT_EQ(CurrentBar, 3) << "stopped: the song cursor goes to the selection";
  // Dragging back past the start moves the start: the end is the anchor.
  SongWindowLeftDown(BarX(10), HeaderY());
  HoverSongWindow(BarX(8), HeaderY(), 1, 0);
  SongWindowControlAction();
  EXPECT_EQ(Range(), (std::vector<int>{8, 10}));
}

// The same click on bar 5 of the range 3 to 6 is made twice and only IsPlaying differs: stopped it
// clears the range and the loop, playing it leaves the one-bar range {5, 5} with the loop on.
TEST_F(Selection, AClickInsideTheSelectionClearsItWhileStoppedButStartsANewOneWhilePlaying) {
  SelectBars(3, 4);
  ASSERT_EQ(Range(), (std::vector<int>{3, 6}));
  Click(BarX(5), HeaderY());
  EXPECT_EQ(Range(), (std::vector<int>{-1, -1}));
  EXPECT_EQ(LoopButtonState, 0);
  SelectBars(3, 4);
  IsPlaying = 1;
  Click(BarX(5), HeaderY());
  IsPlaying = 0;
  EXPECT_EQ(Range(), (std::vector<int>{5, 5}));
  EXPECT_EQ(LoopButtonState, 1);
}

TEST_F(Selection, NumberCellsAddTracksUntilAPressLandsElsewhere) {
  Click(10, RowY(3));
  Click(10, RowY(5));
  Click(10, RowY(7));
  EXPECT_EQ(Selected(), (std::vector<int>{3, 5, 7}));
  EXPECT_EQ(LastSelectionPress, 2);
  Click(10, RowY(5));
  EXPECT_EQ(Selected(), (std::vector<int>{3, 7})) << "a selected track is taken out";
  Click(BarX(2), RowY(6));  // a grid cell in between
  EXPECT_EQ(LastSelectionPress, 0);
  Click(10, RowY(6));
  EXPECT_EQ(Selected(), (std::vector<int>{6})) << "the next number press selects its track alone";
  // In a mode of the selected tracks the earlier selection stays.
  SoloSelectedMode = 1;
  // The grid click ends the run of number presses, so only the mode can explain why track 6
  // survives the next press on track 1.
  Click(BarX(2), RowY(6));
  Click(10, RowY(1));
  EXPECT_EQ(Selected(), (std::vector<int>{1, 6}));
}

// Copying must end the run without touching the flags: tracks 3 and 5 stay selected, yet the press
// on 7 replaces them instead of making {3, 5, 7}.
TEST_F(Selection, AnEditCommandEndsTheRunOfNumberPresses) {
  Click(10, RowY(3));
  Click(10, RowY(5));
  ASSERT_EQ(Selected(), (std::vector<int>{3, 5}));
  EXPECT_EQ(KeepTrackSelection, 1);
  ASSERT_EQ(CopySelectionToClipboard(0), 1);  // Edit > Copy of the two tracks
  EXPECT_EQ(Selected(), (std::vector<int>{3, 5})) << "the copy keeps the selection";
  Click(10, RowY(7));
  EXPECT_EQ(Selected(), (std::vector<int>{7})) << "the next number press selects its track alone";
}

// The pressed track decides what the whole drag does: starting on an unselected track selects,
// starting on a selected one deselects.
TEST_F(Selection, DraggingDownTheNumberColumnPaintsTheSelection) {
  SongWindowLeftDown(10, RowY(1));
  for (int r = 2; r <= 5; ++r) HoverSongWindow(10, RowY(r), 1, 0);
  SongWindowControlAction();
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4, 5}));
  // From a selected track the drag deselects what it passes.
  SongWindowLeftDown(10, RowY(2));
  HoverSongWindow(10, RowY(3), 1, 0);
  // The pointer jumps from row 3 to row 5. Row 4 never gets a move, so track 4 stays selected and
  // the result is {1, 4}.
  HoverSongWindow(10, RowY(5), 1, 0);
  SongWindowControlAction();
  EXPECT_EQ(Selected(), (std::vector<int>{1, 4}));
}

TEST_F(Selection, HoldingLeftOfTheGridScrollsABarPerTickAndExtendsTheRange) {
  ScrollToBar(4);
  SongWindowLeftDown(BarX(8), HeaderY());
  HoverSongWindow(BarX(6), HeaderY(), 1, 0);
  // Leaves the grid on its left side while staying at header height. The move itself does not
  // extend the range, whose first bar is still 6; the ticks do that.
  HoverSongWindow(GridLeft - 5, HeaderTop + 35, 1, 0);
  ASSERT_EQ(SongPointer.barDragFirst, 6);
  // Ten ticks are more than the four bars there are to scroll, which also checks that the view
  // stops at bar 0. Bar 8, where the press was, stays the range's end.
  for (int tick = 0; tick < 10; ++tick) AutoScrollBarDrag();
  EXPECT_EQ(FirstVisibleBar, 0) << "until bar 0 is visible";
  SongWindowControlAction();
  EXPECT_EQ(Range(), (std::vector<int>{0, 8}));
}

TEST_F(Selection, SelectBarsScrollsTheRangeIntoView) {
  // Fixed by hand so that the expected first bars can be worked out: with 12 bars shown, a range
  // ending at 14 needs 14 - 12 + 1 = 3 as the first visible bar.
  VisibleBars = 12;
  struct Case {
    int first, count, fromBar, firstShown;
    std::vector<int> range;
  } cases[] = {
      {5, 10, 2, 3, {5, 14}},   // the range's last bar becomes the last visible one
      {20, 3, 2, 14, {20, 22}}, // 20 - 12 / 2
      {4, 2, 2, 2, {4, 5}},     // already visible: the view stays
      {-3, 2, 2, 0, {0, 1}},    // a negative first bar counts from bar 0
  };
  for (const Case& c : cases) {
    // Each case starts from its own view, here bars 2 to 13, so the scroll of the case before has
    // no effect on it.
    FirstVisibleBar = static_cast<int16_t>(c.fromBar);
    SelectBars(c.first, c.count);
    EXPECT_EQ(FirstVisibleBar, c.firstShown) << c.first << " + " << c.count;
    EXPECT_EQ(Range(), c.range) << c.first << " + " << c.count;
    EXPECT_EQ(LoopButtonState, 1);
  }
  // A count of zero selects nothing: it clears the range and turns the loop off.
  SelectBars(0, 0);
  EXPECT_EQ(Range(), (std::vector<int>{-1, -1}));
  EXPECT_EQ(LoopButtonState, 0);
}

// The cursor moves on both clicks. Bar 5 lies inside 3 to 6 and keeps the range; bar 12 lies
// outside and clears it.
TEST_F(Selection, TheBookmarkStripMovesTheCursorAndKeepsOnlyALongerSelection) {
  const int y = ToolbarHeight + 40;
  SelectBars(3, 4);
  Click(BarX(5), y);
  EXPECT_EQ(CurrentBar, 5);
  EXPECT_EQ(Range(), (std::vector<int>{3, 6}));
  Click(BarX(12), y);
  EXPECT_EQ(CurrentBar, 12);
  EXPECT_EQ(Range(), (std::vector<int>{-1, -1}));
  EXPECT_EQ(LastClickedBar, 12);
}

// Track 9 was set up as the effect track of track 8, so one press on 8 flags both and the next
// press clears both.
TEST_F(Selection, AnEffectTrackFollowsTheSelectionOfItsTrack) {
  Click(10, RowY(8));
  EXPECT_EQ(Selected(), (std::vector<int>{8, 9}));
  Click(10, RowY(8));
  EXPECT_EQ(Selected(), (std::vector<int>{}));
}

// With the note input following the selection, the selected track takes the keys as the
// selection changes: by a press on its number cell, by the arrow keys' step, and not when a
// press takes it out.
TEST_F(Selection, TheKeysFollowTheTrackSelectedInTheNumberColumn) {
  for (int t : {5, 6}) std::snprintf(Track(t).FileName, sizeof Track(t).FileName, "Bass %d.mdf", t);
  InputFollowsSelection = 1;
  Click(10, RowY(5));
  EXPECT_EQ(InputTarget.mode, 5);
  EXPECT_EQ(InputTarget.track, 5);
  // The step replaces the selection, 5 giving way to 6, and the input target moves along without a
  // press.
  StepTrackSelection(1);
  ASSERT_EQ(Selected(), (std::vector<int>{6}));
  EXPECT_EQ(InputTarget.track, 6);
  Click(10, RowY(6));
  ASSERT_EQ(Selected(), (std::vector<int>{}));
  EXPECT_EQ(InputTarget.mode, -1);
  EXPECT_EQ(InputTarget.track, -1);
  // Put back by hand, since this fixture's TearDown does not touch the input target or the follow
  // setting.
  InputFollowsSelection = 0;
  InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
}

TEST_F(Selection, TheModeButtonsExcludeEachOther) {
  const int y = HeaderTop + 25;
  Click(35, y);  // "Mute Selected Tracks"
  EXPECT_EQ(MuteSelectedMode, 1);
  // One click on solo also switches mute off; there is no second click on the mute button.
  Click(10, y);  // "Solo Selected Tracks"
  EXPECT_EQ(MuteSelectedMode, 0);
  EXPECT_EQ(SoloSelectedMode, 1);
  EXPECT_EQ(SelectedTracksOnly, 1);
  Click(10, y);
  EXPECT_EQ(SoloSelectedMode, 0);
  EXPECT_EQ(SelectedTracksOnly, 0);
}

// ---- The right button ----------------------------------------------------------------------------

TEST_F(Selection, ARightPressOnANumberCellSelectsItsTrackAloneUnlessItIsSelected) {
  // The flags are set directly, so no run of left presses is under way when the right press on
  // track 3 drops 1 and 6.
  TrackSelectFlags[1] = TrackSelectFlags[6] = 1;
  SongWindowRightClick(10, RowY(3));
  EXPECT_EQ(Selected(), (std::vector<int>{3}));
  TrackSelectFlags[6] = 1;
  SongWindowRightClick(10, RowY(3));
  EXPECT_EQ(Selected(), (std::vector<int>{3, 6})) << "on a selected track the selection stays";
}

// Bar 5 is inside 3 to 6, so the range stays; bar 9 is outside, so it becomes a one-bar range of
// its own.
TEST_F(Selection, ARightPressOnTheBarHeaderSelectsThatBarUnlessItIsSelected) {
  SelectBars(3, 4);
  SongWindowRightClick(BarX(5), HeaderY());
  EXPECT_EQ(Range(), (std::vector<int>{3, 6}));
  SongWindowRightClick(BarX(9), HeaderY());
  EXPECT_EQ(Range(), (std::vector<int>{9, 9}));
}

TEST_F(Selection, ARightPressCutsARunWithAStopMarkerAndAnotherLetsItContinue) {
  // Fills bars 0 to 3 of track 2 with 1, 2, 3, 4. The press on bar 2 writes the stop marker -2
  // there and empties bar 3; the second press brings 3 and 4 back.
  ASSERT_EQ(PlaceSound(0, 2), 1);
  SongWindowRightClick(BarX(2), RowY(2));
  EXPECT_EQ(Column(2, 0, 5), (std::vector<int>{1, 2, -2, 0, 0}));
  SongWindowRightClick(BarX(2), RowY(2));
  EXPECT_EQ(Column(2, 0, 5), (std::vector<int>{1, 2, 3, 4, 0}));
  ASSERT_TRUE(UndoStepExists());
  // One step takes back only the second press, so the column shows the cut again and not the
  // untouched run.
  ApplyUndoStep(0);
  EXPECT_EQ(Column(2, 0, 5), (std::vector<int>{1, 2, -2, 0, 0})) << "each right press is undoable";
}

// On an effect track the stop is the cell value 127, not the -2 used for sounds, and a second
// press returns the cell to 0.
TEST_F(Selection, ARightPressOnAnEffectCellTogglesAStop) {
  SongWindowRightClick(BarX(3), RowY(9));
  EXPECT_EQ(GetGridCell(3, 9), 127);
  SongWindowRightClick(BarX(3), RowY(9));
  EXPECT_EQ(GetGridCell(3, 9), 0);
  FxEditMode = 1;
  SongWindowRightClick(BarX(3), RowY(9));
  EXPECT_EQ(GetGridCell(3, 9), 0) << "not while effect cells are typed";
}

TEST_F(Selection, ARightPressWhileTheLeftButtonIsHeldDoesNothing) {
  ASSERT_EQ(PlaceSound(0, 2), 1);
  // The left press is held on bar 10, away from the sound in bars 0 to 3, so cell 2 keeps its 3
  // until the release lets the same right click cut it.
  SongWindowLeftDown(BarX(10), RowY(2));
  SongWindowRightClick(BarX(2), RowY(2));
  EXPECT_EQ(GetGridCell(2, 2), 3);
  SongWindowControlAction();
  SongWindowRightClick(BarX(2), RowY(2));
  EXPECT_EQ(GetGridCell(2, 2), -2);
}

}  // namespace
