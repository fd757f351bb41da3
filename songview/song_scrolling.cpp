/*
 * Moves the arrangement view by bars, tracks and bookmarks, and repeats the press of a held spin
 * button. The line and page steps work out a wanted first bar or track and pass it to one of two
 * helpers, which clamp it, set the scroll bar and repaint if the origin really changed. The
 * bookmark jumps choose the first visible bar themselves before the cursor is moved and the grid
 * drawn; during play with a selection they move the selection instead. The repeat keeps its
 * counters between ticks and depends on being called at a steady rate.
 */
#include "songview/song_scrolling.h"

#include <algorithm>

#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "sequencer/note_window.h"
#include "songview/arrangement_layout.h"
#include "songview/button_commands.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "ui/option_bar.h"
#include "ui/meters.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

int16_t SpinRepeatCount = 0;
SpinRepeatState SpinRepeat;

// ---- Line and page scrolling --------------------------------------------------------------------------------

namespace {

void ShowFirstBar(int bar) {
  // A scroll by hand during play switches following off, even when clamping leaves the bar where
  // it was.
  if (IsPlaying) SetFollowState(0);
  bar = ClampViewBar(bar);
  if (bar != FirstVisibleBar) {
    FirstVisibleBar = static_cast<int16_t>(bar);
    SetScrollBarPos(MainHScrollBar, bar, 1);
    MainSurface s;
    if (s) RedrawGrid(*s, 0);
  }
  EndValueEdit();
}

// The direction is -1 for a move up and 1 for a move down, and goes to the clamp that settles the
// first track. Callers that pass closePopups false leave tooltip, hover and pop-ups alone, but a
// value edit ends either way.
void ShowFirstTrack(int track, int direction, bool closePopups) {
  if (closePopups) {
    ClearHoverHighlight(0);
    CloseToolTip();
    EndValueEdit();
    CloseTrackPopups(-1);
  }
  const int old = FirstVisibleTrack;
  {
    // The rows change under the worker's meter pass: it waits for the scroll's repaint to end.
    DisplayStateHold scrolling;
    FirstVisibleTrack = static_cast<int16_t>(std::clamp(track, 0, 998));
    // This may change the track again, so the lines below read FirstVisibleTrack and not the
    // argument.
    ClampFirstVisibleTrack(direction);
    // The bar counts shown rows, not track numbers; ScrollToShownRow converts the other way.
    SetScrollBarPos(MainVScrollBar, CountShownTracks(FirstVisibleTrack, 0), 1);
    if (FirstVisibleTrack != old) {
      MainSurface s;
      if (s) RedrawAfterVerticalScroll(*s, old);
    }
  }
  EndValueEdit();
  if (closePopups) RefreshHoverAfterScroll();
}

}  // namespace

void ScrollBarsLeft() { ShowFirstBar(FirstVisibleBar > 0 ? FirstVisibleBar - 1 : 0); }
// The range reaches past the last bar, but never past the playable bars and their margin.
void ScrollBarsRight() { ShowFirstBar(FirstVisibleBar + 1); }
void ScrollBarsPageLeft() { ShowFirstBar(FirstVisibleBar > VisibleBars ? FirstVisibleBar - VisibleBars : 0); }
void ScrollBarsPageRight() {
  // Near the end the step is cut short: with 100 bars, 16 visible and bar 90 first, it asks for
  // bar 100.
  if (FirstVisibleBar >= SongHead.BarCount) return;
  ShowFirstBar(std::min<int>(FirstVisibleBar + VisibleBars, SongHead.BarCount));
}
void ScrollToBar(int bar) { ShowFirstBar(bar); }

void ScrollTracksUp() {
  if (FirstVisibleTrack > 0) ShowFirstTrack(FirstVisibleTrack - 1, -1, true);
}
void ScrollTracksDown() { ShowFirstTrack(FirstVisibleTrack + 1, 1, true); }
void ScrollTracksPageUp() {
  int n = 0;
  // Walks back until the old top track is on the bottom row. With 10 rows, track 25 on top and
  // none hidden, n stops at 16, as 16 + 9 = 25. Within the first page it goes straight to 0.
  if (FirstVisibleTrack > ShownRows) {
    n = FirstVisibleTrack;
    while (n > 0 && TrackAtShownRow(ShownRows - 1, n) > FirstVisibleTrack) --n;
  }
  ShowFirstTrack(n, -1, true);
}
void ScrollTracksPageDown() {
  // The bottom row becomes the top one, so one row stays in sight: from 25 with 10 rows to 34.
  ShowFirstTrack(TrackAtShownRow(ShownRows > 0 ? ShownRows - 1 : 0, FirstVisibleTrack), 1, true);
}
void ScrollToShownRow(int row) { ShowFirstTrack(TrackAtShownRow(row, 0), 1, false); }

int ScrollTrackIntoView(int track) {
  if (!IsTrackShown(track) || track < 0 || track >= MaxTrackCount) return 0;
  if (IsTrackRowVisible(track)) return 1;
  // A track above the view becomes the top row. One below moves the view just far enough to reach
  // the bottom row: with 10 rows from track 0, track 15 gives first 6.
  int first = track;
  if (track > FirstVisibleTrack) {
    first = FirstVisibleTrack;
    while (first < track && TrackAtShownRow(ShownRows > 0 ? ShownRows - 1 : 0, first) < track) ++first;
  }
  ShowFirstTrack(first, track > FirstVisibleTrack ? 1 : -1, false);
  return 1;
}


void ScrollTracksHome() {
  if (FirstVisibleTrack != 0) ShowFirstTrack(0, -1, true);
}

void ScrollTracksEnd() {
  // End shows the used tracks' end with the two free rows after them, which invite a new track,
  // on the bottom rows: the first row is the number of used rows - the shown rows + 2.
  const int used = SongHead.HighestUsedTrack + 1;
  // With 30 used tracks and 20 rows this gives 12: tracks 12 to 31 show, the last two free.
  const int first = used < ShownRows ? 0 : used - ShownRows + 2;
  ShowFirstTrack(first, 1, true);
}

// ---- The auto-repeat of held spin buttons --------------------------------------------------------

void ResetSpinRepeat() {
  SpinRepeatCount = 0;
  SpinRepeat.held = 0;
  SpinRepeat.countdown = 0;
}

void SongWindowRepeatTick() {
  static bool running = false;
  // A tick that arrives while an earlier one is still handling a press does nothing, so repeated
  // presses cannot nest.
  if (running) return;
  running = true;
  const int code = PressedControl;
  if (code == 10) {
    AutoScrollBarDrag();
  } else {
    const bool spin = code == 20 || code == 25 || code == 72 || code == 76 || code == 78;
    // A newly pressed code differs from the one seen last, so its first tick resets the counters
    // and counting starts with the second.
    if (PressedTrack != -1 && code == SpinRepeat.seen && spin) {
      const int interval = SpinRepeatCount >= 10 ? 0 : 5;
      ++SpinRepeat.held;
      // The first repeat comes at held 11, the next ones every 5 ticks (16, 21 ...). After the
      // tenth, at held 56, the interval is 0: the cap cuts the remaining countdown and every tick
      // repeats.
      if (--SpinRepeat.countdown > interval) SpinRepeat.countdown = static_cast<int16_t>(interval);
      if (SpinRepeat.countdown <= 0 && SpinRepeat.held > 10) {
        ++SpinRepeatCount;
        SpinRepeat.countdown = static_cast<int16_t>(interval);
        GridButtonPress(PressedTrack, code, 0);
      }
    } else {
      ResetSpinRepeat();
    }
  }
  SpinRepeat.seen = static_cast<int16_t>(code);
  running = false;
}

// ---- Bookmark jumps --------------------------------------------------------------------------------

namespace {

// The range is tested before the row is read, so a bar of -1 or a missing grid counts as not
// bookmarked.
bool Bookmarked(int bar) { return BarGrid && bar >= 0 && bar < SongHead.BarCount && GridRow(bar)[GridBookmarkCell] != 0; }

// Puts the cursor on a bar and shows it.
void ShowCursorAt(int bar, int previous) {
  // The caller must have set FirstVisibleBar already: the scroll bar and the repaint take it as it
  // stands.
  SetCurrentBar(bar);
  SetCurrentBeat(1);
  SetScrollBarPos(MainHScrollBar, FirstVisibleBar, 1);
  ShowBarInSequencerWindows(SelectionFirstBar >= 0 ? SelectionFirstBar : bar, 0);
  MainSurface s;
  if (!s) return;
  if (Bookmarked(previous)) DrawBarSelection(*s, 0);
  RedrawGrid(*s, 0);
}

}  // namespace

void SelectPreviousBookmark() {
  const int c = GetCurrentBar();
  if (IsPlaying && SelectionFirstBar >= 0) {
    const int n = SelectionLastBar - SelectionFirstBar + 1;
    // Play goes on and the length is kept at the start of the song: bars 2 to 5 become 0 to 3.
    SelectBars(std::max(SelectionFirstBar - n, 0), n);
    return;
  }
  StopPlay(1);
  int e = 0;
  // With the cursor past the selection's start, the search stays inside the selection, falls back
  // to its first bar and keeps it selected. Otherwise the selection is dropped and the search runs
  // down to bar 0.
  if (SelectionFirstBar >= 0 && SelectionFirstBar < c) {
    e = SelectionFirstBar;
    for (int b = c - 1; b > SelectionFirstBar; --b)
      if (Bookmarked(b)) {
        e = b;
        break;
      }
  } else {
    if (SelectionFirstBar >= 0) {
      SelectionFirstBar = SelectionLastBar = -1;
      MainSurface s;
      if (s) DrawBarSelection(*s, 0);
    }
    for (int b = c - 1; b >= 0; --b)
      if (Bookmarked(b)) {
        e = b;
        break;
      }
  }
  // The view moves just when the target is out of sight. With 32 visible bars, target 50 gives
  // first bar 34, while target 10 becomes the first bar itself.
  if (e < FirstVisibleBar || e >= FirstVisibleBar + VisibleBars)
    FirstVisibleBar = static_cast<int16_t>(e > VisibleBars / 2 ? e - VisibleBars / 2 : e);
  ShowCursorAt(e, c);
}

void SelectNextBookmark() {
  const int c = GetCurrentBar();
  if (IsPlaying && SelectionFirstBar >= 0) {
    const int n = SelectionLastBar - SelectionFirstBar + 1;
    SelectBars(SelectionFirstBar + n, n);
    return;
  }
  StopPlay(1);
  if (SelectionFirstBar >= 0) {
    SelectionFirstBar = SelectionLastBar = -1;
    MainSurface s;
    if (s) DrawBarSelection(*s, 0);
  }
  // The bar after the last used one is the target when no bookmark lies ahead; a cursor already
  // beyond it comes back to it.
  const int end = LastUsedBar(true) + 1;
  int target = end;
  for (int b = c + 1; b < end; ++b)
    if (Bookmarked(b)) {
      target = b;
      break;
    }
  if (target >= FirstVisibleBar + VisibleBars) FirstVisibleBar = static_cast<int16_t>(ClampViewBar(target - VisibleBars / 2));
  else if (target < FirstVisibleBar)
    FirstVisibleBar = static_cast<int16_t>(target > VisibleBars / 2 ? target - VisibleBars / 2 : target);
  ShowCursorAt(target, c);
}

void InitSongWindowGeometry() {
  CreateSongWindowControls();
}
