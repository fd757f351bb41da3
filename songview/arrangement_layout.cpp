/*
 * Turns window measurements and the tracks' fold states into the numbers that painting and hit
 * testing work from. RecomputeShownTracks writes TrackShownFlags, and the row functions count
 * those flags from FirstVisibleTrack, so their answers are current only after the flags were
 * recomputed for the latest folds. ComputeLayout sets cell sizes, GridLeft and the row and bar
 * counts, which BarColumnX, TrackRowTop and TrackAtY then use. It touches no window itself:
 * repaint bands, scroll bar values and a wanted window size go back to the caller in
 * LayoutOutcome. The state lives in globals, and the functions that move or recount rows hold a
 * DisplayStateHold meanwhile.
 */
#include "songview/arrangement_layout.h"

#include <algorithm>

#include "base/preferences.h"
#include "song/song_model.h"
#include "plugins/plugin_tracks.h"
#include "songview/track_grouping.h"
#include "ui/drawing.h"
#include "ui/meters.h"

int16_t FirstVisibleTrack = 0;
int16_t FirstVisibleBar = 0;
uint16_t VisibleBars = 0;
uint16_t ShownRows = 0;
int16_t RowsAbovePanes = 0;
uint16_t GridLeft = 627;
uint16_t GridTop = 97;
uint16_t HeaderTop = 55;
int ToolbarHeight = 20;
uint16_t HeaderStripTop = 29;
int16_t LargeGrid = 1;
int32_t LowerPaneSplit[2][3] = {};
uint16_t ToolbarSpread = 0;
uint16_t HeaderSpread = 0;
uint16_t BrowserExtraWidth = 0;
int16_t LayoutBusy = 0;
int16_t LayoutFrozen = 0;
int16_t MainWindowZoomed = 0;
int16_t OpenLowerPane = PaneNone;
int DesktopWidth = 1024;

namespace {

// Every track is shown until the first recomputation.
struct ShownAtStart {
  // The array is defined further down, but static storage is zeroed before any constructor runs,
  // so the ones written here stay.
  ShownAtStart() { std::fill(std::begin(TrackShownFlags), std::end(TrackShownFlags), 1); }
} g_shown_at_start;

bool Used(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

bool AutomationKindTwoOrThree(int t) {
  return IsProgramAutomationTrack(static_cast<int16_t>(t)) ||
         IsAutomationKindThreeTrack(static_cast<int16_t>(t));
}

// A track that still belongs to the group of a sound track above it.
bool BelongsToGroup(int t) {
  const TrackRecord& r = Track(t);
  return r.Kind == 3 || r.Kind == 6 || IsPluginInstrumentTrack(static_cast<int16_t>(t)) ||
         AutomationKindTwoOrThree(t);
}

// The last used track of an owner's group: used tracks after it that belong to it, up to the
// first used one that does not.
int GroupEnd(int owner) {
  int end = owner;
  for (int u = owner + 1; u < SongHead.TrackCount && u < MaxTrackCount; ++u) {
    // An unused row does not end a group. With owner 4, members 5 and 7, an unused 6 and a used 8
    // that does not belong, the walk skips 6, stops at 8 and returns 7. An owner without members
    // returns itself.
    if (!IsTrackUsed(u)) continue;
    if (!BelongsToGroup(u)) break;
    end = u;
  }
  return end;
}

// Indexes past the table count as shown so that the walk in TrackAtShownRow comes to an end when
// the tracks run out.
bool ShownFlag(int t) { return t >= MaxTrackCount || (t >= 0 && TrackShownFlags[t] != 0); }

}  // namespace

uint8_t TrackShownFlags[999];

int ClampViewBar(int bar) { return std::clamp(bar, 0, MaxViewBar); }

int ScreenSizeClassOf(int width) {
  if (width <= 780) return 0;
  if (width <= 1000) return 1;
  if (width <= 1100) return 2;
  return 3;
}

int ScreenSizeClass() { return ScreenSizeClassOf(DesktopWidth); }

void RecomputeShownTracks() {
  // The flags are all set first: the worker's meter pass waits for them.
  DisplayStateHold rows;
  const int highest = std::min<int>(SongHead.HighestUsedTrack, MaxTrackCount - 1);
  for (int t = 0; t < MaxTrackCount; ++t) TrackShownFlags[t] = 1;
  // Without a track table every flag stays at 1.
  if (!TrackTable) return;
  bool folded = false;
  for (int t = 0; t <= highest && t < SongHead.TrackCount; ++t) {
    TrackRecord& r = Track(t);
    const bool used = IsTrackUsed(t);
    // A used Kind 4 row is itself shown, and its Collapsed state decides for the rows after it up
    // to the next used Kind 4 row. It overrides their own owners, and unused rows are hidden with
    // the rest.
    if (used && r.Kind == 4) {
      TrackShownFlags[t] = 1;
      folded = r.Collapsed != 0;
      continue;
    }
    if (folded) {
      TrackShownFlags[t] = 0;
      continue;
    }
    if (used && r.Kind != 3 && r.Kind != 6) {
      TrackShownFlags[t] = 1;
      continue;
    }
    // What remains is a Kind 3 or Kind 6 row or an unused one, whose visibility depends on its
    // owner. An open Kind 3 owner passes the question up to its own owner; a collapsed one decides
    // by itself.
    int owner = FindOwnerTrack(static_cast<int16_t>(t));
    int remembered = -1;
    if (owner >= 0 && Used(owner) && Track(owner).Kind == 3) {
      remembered = owner;
      if (!Track(owner).Collapsed) owner = FindOwnerTrack(static_cast<int16_t>(owner));
    }
    if (owner < 0 || !Track(owner).Collapsed) {
      TrackShownFlags[t] = 1;
      continue;
    }
    // These rows stay visible under a collapsed owner, unless they were reached through an open
    // Kind 3 row whose own owner is collapsed.
    if (used && r.Kind == 3 && r.SubKind == 98 && AutomationKindTwoOrThree(t) &&
        (remembered < 0 || remembered == owner)) {
      TrackShownFlags[t] = 1;
      continue;
    }
    if (used) {
      TrackShownFlags[t] = 0;
      // Hiding a row also clears its own fold, so this pass changes track records and not just
      // flags. Tracks are walked upwards by index, so later rows that have this one as owner find
      // it open and are judged by the collapsed owner above it.
      if (!(r.Kind == 3 && r.SubKind == 99)) r.Collapsed = 0;
      continue;
    }
    // An unused row is hidden just while it lies inside the group. If the group ends at 7, an
    // unused 6 is hidden and an unused 8 is shown.
    TrackShownFlags[t] = t < GroupEnd(owner) ? 0 : 1;
  }
}

bool IsTrackShown(int track) {
  // This test comes first, so an index past the table is not shown here, the opposite of what
  // ShownFlag answers.
  if (track > 998) return false;
  if (track < 0 || track >= SongHead.TrackCount) return true;
  return TrackShownFlags[track] != 0;
}

bool IsTrackSelected(int track) {
  if (track < 0 || track >= SongHead.TrackCount || track >= MaxTrackCount) return false;
  if (IsTrackShown(track)) return TrackSelectFlags[track] != 0;
  // A hidden track takes the selection of the row that stands for it: the nearest used Kind 4 row
  // above if that is collapsed, otherwise its owner.
  for (int u = track - 1; u >= 0; --u) {
    if (!Used(u) || Track(u).Kind != 4) continue;
    if (Track(u).Collapsed) return TrackSelectFlags[u] != 0;
    break;
  }
  int owner = FindOwnerTrack(static_cast<int16_t>(track));
  return owner >= 0 && owner < MaxTrackCount && TrackSelectFlags[owner] != 0;
}

int CountShownTracks(int end, int start) {
  int n = 0;
  for (int t = std::max(start, 0); t < end && t < MaxTrackCount; ++t)
    if (TrackShownFlags[t]) ++n;
  return n;
}

int16_t TrackAtShownRow(int row, int from) {
  if (row < 0) return static_cast<int16_t>(from + row);
  // The starting track is row 0 whether or not it is shown. From track 3 with 4 hidden, row 2 is
  // reached by skipping 4 and counting 5 and 6, so the result is 6.
  int t = from;
  for (int n = row; n > 0;) {
    ++t;
    if (ShownFlag(t)) --n;
  }
  return static_cast<int16_t>(t);
}

bool IsTrackRowVisible(int track) {
  if (track < FirstVisibleTrack || !IsTrackShown(track)) return false;
  return CountShownTracks(track, FirstVisibleTrack) < ShownRows;
}

int TrackRowTop(int track) {
  // With GridTop 97, a row height of 22 and three shown tracks ahead, the top is 97 + 66 = 163. A
  // track above the first visible one counts zero rows and yields GridTop.
  return GridTop + CountShownTracks(track, FirstVisibleTrack) * SongSettings.RowHeight;
}

int BarColumnX(int bar) { return GridLeft + (bar - FirstVisibleBar) * SongSettings.BarWidth; }

int TrackAtY(int y, int strict, int waveStripTop) {
  const int hh = SongSettings.BarHeaderHeight, rh = SongSettings.RowHeight;
  if (y >= HeaderStripTop && y <= HeaderStripTop + hh) return -5;
  if (waveStripTop >= 0 && y >= waveStripTop && y <= waveStripTop + hh) return -6;
  // The row height is tested here, before it is used as a divisor.
  if (y <= GridTop || y >= GridTop + ShownRows * rh || rh <= 0) return -1;
  const int r = (y - GridTop) / rh;
  // With a row height of 22 and a cell height of 17, an offset of 40 falls in row 1, whose cell
  // ends at 39, so a strict query finds no row.
  if (strict && y - GridTop > r * rh + hh) return -1;
  const int t = TrackAtShownRow(r, FirstVisibleTrack);
  // Rows below the last track stay rows, but no track stands there to be pressed.
  return t >= MaxTrackCount ? -1 : t;
}

void ClampFirstVisibleTrack(int d) {
  DisplayStateHold rows;
  int t = std::clamp<int>(FirstVisibleTrack, 0, 998);
  // The search also stops at either end of the table, even on a hidden track; a direction of 0
  // skips it.
  if (d != 0)
    while (!IsTrackShown(t) && t > 0 && t < 998) t += d;
  FirstVisibleTrack = static_cast<int16_t>(std::clamp(t, 0, 998));
  const int last = ShownRows > 0 ? ShownRows - 1 : 0;
  if (TrackAtShownRow(last, FirstVisibleTrack) < MaxTrackCount) return;
  // If the rows run past the table even from track 0, there is nothing to gain by moving up, so
  // the view starts at 0. Otherwise the loop below finds a fitting start.
  if (TrackAtShownRow(last, 0) >= MaxTrackCount) {
    FirstVisibleTrack = 0;
    return;
  }
  while (FirstVisibleTrack > 0 && TrackAtShownRow(last, FirstVisibleTrack) >= MaxTrackCount)
    --FirstVisibleTrack;
}

int LowerPaneHeight(int pane) {
  if (pane < 0 || pane > 2) return RowsAbovePanes;
  // The split holds the rows taken by the pane, and 0 means no split was set. With 30 rows, a
  // split of 0 gives 2 * 30 / 3 - 2 = 18 and stays 0, so it keeps following the window size. A
  // split of 3 leaves 25 rows and is stored back as 5; a split of 40 leaves 1 and becomes 29.
  int32_t& s = LowerPaneSplit[MainWindowZoomed ? 0 : 1][pane];
  int rows = RowsAbovePanes - s;
  if (rows > RowsAbovePanes - 5) rows = s == 0 ? 2 * RowsAbovePanes / 3 - 2 : RowsAbovePanes - 5;
  if (rows < 1) rows = 1;
  if (s != 0) s = RowsAbovePanes - rows;
  return rows;
}

LayoutOutcome ComputeLayout(const LayoutMetrics& m, int kind) {
  LayoutOutcome out;
  if (m.minimised || LayoutFrozen) return out;
  DisplayStateHold rows;
  out.ran = true;
  LayoutBusy = 1;
  DesktopWidth = m.desktopWidth;
  const int oldLarge = LargeGrid;
  const int cls = ScreenSizeClassOf(m.desktopWidth);
  LargeGrid = static_cast<int16_t>(GridTypeSetting == 0 || GridTypeSetting == 1 ? GridTypeSetting
                                                                               : (cls >= 2 ? 1 : 0));
  ToolbarHeight = 20;
  HeaderStripTop = 29;
  HeaderTop = 55;
  GridTop = 97;

  const int W = m.windowWidth;
  // A width of 716 gives 56 / 28 = 2, and from 772 on the limit of 4 is reached.
  HeaderSpread = static_cast<uint16_t>(std::clamp((W - 660) / 28, 0, 4));
  const int oldToolbarSpread = ToolbarSpread;
  const int devices = std::clamp(m.outputDevices, 1, 4);
  ToolbarSpread = static_cast<uint16_t>(std::clamp((W - (m.meterWidth + 24) * devices - 512) / 70, 0, 8));

  const uint16_t extra = cls >= 2 ? 156 : cls == 1 ? 104 : 0;
  if (extra != BrowserExtraWidth) {
    BrowserExtraWidth = extra;
    out.browserWidthChanged = true;
    out.invalidateAll = true;
  }
  out.storePosition = !m.maximised;
  MainWindowZoomed = static_cast<int16_t>(m.maximised ? 1 : 0);

  // The cell sizes are set before the counts below, which divide by them: 17 and 22 with the large
  // grid, 15 and 20 without.
  SongSettings.BarWidth = SongSettings.BarHeaderHeight = static_cast<uint16_t>(15 + 2 * LargeGrid);
  SongSettings.RowHeight = static_cast<uint16_t>(20 + 2 * LargeGrid);
  const int bw = SongSettings.BarWidth, rh = SongSettings.RowHeight;
  GridLeft = static_cast<uint16_t>(TrackDetailsHidden ? 297 + 51 : 607 + 20);
  const int minBars = TrackDetailsHidden ? 12 : 1;

  const int oldRows = RowsAbovePanes, oldBars = VisibleBars, oldShown = ShownRows;
  const int freeWidth = m.clientWidth - GridLeft - 11;
  int freeHeight = m.clientHeight + 4 * LargeGrid - GridTop + 13;
  if (m.largeFonts && LargeGrid == 0) freeHeight -= 4;
  int shown = 0, bars = 0;
  // With the large grid and details shown, a client area of 1280 by 720 leaves 642 by 640, which
  // gives 37 - 1 = 36 bars and 29 - 2 = 27 rows.
  if (freeWidth > 0 && freeHeight > 0) {
    shown = std::max(freeHeight / rh, 2) - 2;
    bars = std::max(freeWidth / bw, 2) - 1;
  }
  const int minRows = 10 - LargeGrid;
  // Too small a window still gets the minimum counts, and the caller is asked to enlarge it. Nine
  // rows of 22 ask for a height of 11 * 22 + 97 + 42 = 381.
  if (shown < minRows || bars < minBars) {
    shown = std::max(shown, minRows);
    bars = std::max(bars, minBars);
    out.resize = true;
    out.newHeight = (shown + 2) * rh + GridTop + 42;
    out.newWidth = 5 * bw + 607 + 28;
  }
  ShownRows = static_cast<uint16_t>(shown);
  VisibleBars = static_cast<uint16_t>(bars);
  // LowerPaneHeight reads RowsAbovePanes and MainWindowZoomed, so both must hold the new values
  // before it is called.
  RowsAbovePanes = static_cast<int16_t>(shown);
  if (OpenLowerPane != PaneNone) ShownRows = static_cast<uint16_t>(LowerPaneHeight(OpenLowerPane));

  // The horizontal bar stands below the last row and the vertical one right of the last column, so
  // a changed row count moves the first and a changed bar count the second.
  out.hideHScroll = ShownRows != oldShown;
  out.hideVScroll = VisibleBars != oldBars;
  auto band = [&](int l, int t, int r, int b) {
    if (out.invalidateCount < 4) out.invalidate[out.invalidateCount++] = {l, t, r, b};
  };
  if ((RowsAbovePanes != oldRows && VisibleBars != oldBars) || LargeGrid != oldLarge || kind == 1) {
    out.invalidateAll = true;
  } else if (kind == 2) {
    band(134, HeaderTop - 2, -1, RowsAbovePanes * rh + HeaderTop + 69);
  } else if (kind == 3) {
    if (ShownRows != oldShown) {
      const int lo = std::min<int>(ShownRows, oldShown), hi = std::max<int>(ShownRows, oldShown);
      band(0, lo * rh + HeaderTop + 39, -1, hi * rh + HeaderTop + (ShownRows > oldShown ? 133 : 69));
    }
  } else {
    if (VisibleBars != oldBars)
      band(GridLeft + std::min(oldBars, static_cast<int>(VisibleBars)) * bw - 8, HeaderTop - 4, -1,
           RowsAbovePanes * rh + HeaderTop + 140);
    if (RowsAbovePanes != oldRows)
      band(0, std::min(oldRows, static_cast<int>(RowsAbovePanes)) * rh + HeaderTop + 39, -1,
           std::max(oldRows, static_cast<int>(RowsAbovePanes)) * rh + HeaderTop + 140);
    if (ToolbarSpread != oldToolbarSpread) band(0, 0, -1, HeaderTop - 4);
  }

  FirstVisibleBar = static_cast<int16_t>(ClampViewBar(FirstVisibleBar));
  out.hx = GridLeft;
  out.hy = GridTop + ShownRows * rh + 2;
  out.hw = VisibleBars * bw;
  out.hh = SongSettings.BarHeaderHeight;
  out.hMax = std::min<int>(SongHead.BarCount, MaxViewBar) + VisibleBars / 2;
  out.hPage = VisibleBars;
  out.hPos = FirstVisibleBar;
  out.vx = GridLeft + VisibleBars * bw + 4;
  out.vy = GridTop;
  out.vw = bw;
  out.vh = ShownRows * rh - 2;
  out.vMax = SongHead.TrackCount + ShownRows / 2;
  out.vPage = ShownRows;

  // With 27 rows, a first track of 990 is pulled back to 999 - 27 = 972 so that the last row stays
  // inside the table.
  if (FirstVisibleTrack + ShownRows > MaxTrackCount) {
    FirstVisibleTrack = static_cast<int16_t>(ShownRows >= MaxTrackCount ? 0 : MaxTrackCount - ShownRows);
    out.invalidateAll = true;
  }
  // The position counts shown tracks above the view, so hidden ones do not move the thumb.
  out.vPos = CountShownTracks(FirstVisibleTrack, 0);

  SongPanels.gridLeft = GridLeft;
  SongPanels.headerTop = HeaderTop;
  SongPanels.barWidth = bw;
  SongPanels.visibleBars = VisibleBars;
  SongPanels.rowHeight = rh;
  SongPanels.shownRows = ShownRows;
  SongPanels.paneOpen = OpenLowerPane != PaneNone;
  LayoutBusy = 0;
  return out;
}

bool IsSongEmpty() {
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t)) return false;
  return true;
}
