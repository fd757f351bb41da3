// The navigators' contents and jumps: which entries each mode lists, what a picked entry does to
// the view, and the opening, closing and placing of the dialogs; the dialogs themselves are in
// navigators_win.cpp.
#include "songview/navigators.h"

#include <algorithm>
#include <cstdio>

#include "app/transport.h"
#include "base/preferences.h"
#include "engine/bar_engine.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/name_editor.h"
#include "songview/scroll_bars.h"
#include "songview/track_rows.h"
#include "ui/value_edit.h"
#include "songview/song_overview.h"
#include "songview/song_view.h"
#include "ui/drawing.h"
#include "ui/option_bar.h"

WindowHandle NavigatorWindows[4] = {};

namespace {

// A selected range is inclusive at both ends, so a single selected bar has both numbers equal. A
// negative first bar, or a last bar before the first, counts as no selection.
bool NavigatorBarSelected() { return SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar; }

// The button flags are derived from the window slots, so this has to run after a slot has been
// filled or cleared.
void SyncNavigatorButtons() {
  OptionBar.sectionsNavigator = NavigatorWindows[1] != nullptr;
  OptionBar.bookmarksNavigator = NavigatorWindows[2] != nullptr;
  OptionBar.tempoNavigator = NavigatorWindows[3] != nullptr;
}

}  // namespace

std::vector<NavigatorEntry> NavigatorEntries(int mode) {
  std::vector<NavigatorEntry> out;
  char text[96];
  if (mode == NavigatorSections) {
    // Track records cannot be read without the table, so the section list is simply empty then.
    if (!TrackTable) return out;
    const int highest = SongHead.HighestUsedTrack;
    for (int t = 0; t < highest && t < SongHead.TrackCount; ++t) {
      const TrackRecord& r = Track(t);
      if (!IsTrackUsed(t) || r.Kind != 4) continue;
      if (r.FileName[0]) {
        // The name is cut at 90 characters, which leaves room for the terminator in the 96-byte
        // buffer.
        std::snprintf(text, sizeof text, "%.90s", r.FileName);
      } else {
        // An unnamed section is labelled by the tracks it spans. The loop index is zero-based and
        // the label one-based, so the index of the next section is also the number of the last
        // track before it: sections at 4 and 9 give "Tracks 5 to 9". The starting value stays when
        // no later section is found.
        int next = highest + 1;
        for (int u = t + 1; u < SongHead.TrackCount; ++u)
          if (IsTrackUsed(u) && Track(u).Kind == 4) {
            next = u;
            break;
          }
        std::snprintf(text, sizeof text, "Tracks %d to %d", t + 1, next);
      }
      out.push_back({text, t});
    }
  } else if (mode == NavigatorBookmarks) {
    char name[BookmarkTextSize];
    for (int b = 0; b < SongHead.BarCount; ++b) {
      if (GetGridCell(b, GridBookmarkCell) == 0) continue;
      GetBarBookmark(b, name);
      std::snprintf(text, sizeof text, "Bar %d - %s", b + 1, name);
      out.push_back({text, b});
    }
  } else if (mode == NavigatorTempo) {
    for (int b = 0; b < SongHead.BarCount; ++b) {
      // Tempo cells hold hundredths of a beat per minute, with 0 for a bar without a tempo change:
      // 12050 is listed as "120.50bpm".
      const int tempo = GetGridCell(b, GridTempoCell);
      if (tempo == 0) continue;
      std::snprintf(text, sizeof text, "Bar %d - %.2fbpm", b + 1, tempo / 100.0);
      out.push_back({text, b});
    }
  }
  return out;
}

const char* NavigatorCaption(int mode) {
  switch (mode) {
    case NavigatorSections: return "Section Browser";
    case NavigatorBookmarks: return "Bookmarks";
    case NavigatorTempo: return "Tempo Map";
    default: return "";
  }
}

// Each mode is shifted by another 32 pixels so that the dialogs do not cover each other exactly.
// On a 1280 x 1024 desktop mode 2 lands at 704, 576.
void DefaultNavigatorPosition(int mode, int desktopWidth, int desktopHeight, int* x, int* y) {
  *x = desktopWidth / 2 + 32 * mode;
  *y = desktopHeight / 2 + 32 * mode;
}

void JumpToNavigatorTarget(int mode, int target) {
  // The counter stays raised for the whole jump and is lowered before the overview is painted. A
  // return added in between would leave it raised.
  ++GridPaintBusy;
  if (mode == NavigatorSections) {
    // The redraw needs the previous first track to know how far the rows moved, so it is kept
    // before the assignment.
    const int old = FirstVisibleTrack;
    FirstVisibleTrack = static_cast<int16_t>(std::clamp(target, 0, 998));
    SetScrollBarPos(MainVScrollBar, FirstVisibleTrack, 1);
    MainSurface s;
    if (s) RedrawAfterVerticalScroll(*s, old);
    EndValueEdit();
  } else {
    LockWorkerThread(MixerThread);
    if (!NavigatorBarSelected()) {
      if (target < FirstVisibleBar || target >= FirstVisibleBar + VisibleBars) {
        // The view scrolls only when the bar is out of sight. With 16 visible bars a target of 40
        // starts the view at 32, putting it in the middle, while a target of 5 becomes the first
        // bar itself.
        FirstVisibleBar = static_cast<int16_t>(target <= VisibleBars / 2 ? target : target - VisibleBars / 2);
        SetScrollBarPos(MainHScrollBar, FirstVisibleBar, 1);
        RedrawGrid(1, nullptr);
      }
      SetCurrentBar(target);
    } else {
      // A selection keeps its length when it moves: with bars 4 to 7 selected, a target of 20
      // selects four bars from 20.
      SelectBars(target, SelectionLastBar - SelectionFirstBar + 1);
    }
    // Running playback has to be prepared again from the target, still under the mixer lock taken
    // above.
    if (IsPlaying.load()) {
      PreparePlayRange(target);
      ReprepareAllAhead(0);
    }
    UnlockWorkerThread(MixerThread);
  }
  --GridPaintBusy;
  if (OverviewWindow) {
    FollowViewInOverview();
    SetOverviewScrollBars();
    PaintOverviewNow(false);
  }
}

void OpenNavigator(int mode) {
  if (mode == 0) {
    StepOverviewZoom();
    return;
  }
  if (mode < 1 || mode > 3) return;
  if (NavigatorWindows[mode]) {
    CloseNavigators(mode);
    return;
  }
  int x = NavigatorPositions[mode].x, y = NavigatorPositions[mode].y;
  // Both coordinates must be -1 to count as not placed, so a dialog left with one edge at -1 keeps
  // its place.
  if (x == -1 && y == -1) {
    int w = 0, h = 0;
    NavigatorDesktopSize(&w, &h);
    DefaultNavigatorPosition(mode, w, h, &x, &y);
  }
  NavigatorWindows[mode] = CreateNavigatorDialog(mode, x, y);
  // Creation may fail. The slot is then null, nothing is filled and the button stays off.
  if (NavigatorWindows[mode]) FillNavigatorList(NavigatorWindows[mode], mode);
  SyncNavigatorButtons();
}

void CloseNavigators(int mode) {
  for (int m = 1; m <= 3; ++m) {
    if (mode != -1 && m != mode) continue;
    if (!NavigatorWindows[m]) continue;
    int left = 0, top = 0;
    // The place is fetched as part of destroying the dialog. The slot is cleared afterwards, so
    // messages arriving during the destruction still find their mode.
    DestroyNavigatorDialog(NavigatorWindows[m], &left, &top);
    NavigatorPositions[m].x = static_cast<int16_t>(left);
    NavigatorPositions[m].y = static_cast<int16_t>(top);
    NavigatorWindows[m] = nullptr;
  }
  SyncNavigatorButtons();
  // The option bar's three navigator buttons show which are open.
  if (OverviewWindow)
    for (int part = 11; part <= 13; ++part) DrawOptionBar(DrawContext{}, part);
}

void RefillNavigators() {
  for (int m = 1; m <= 3; ++m)
    if (NavigatorWindows[m]) FillNavigatorList(NavigatorWindows[m], m);
}
