// The song window's entry points that the rest of the program calls with a device context (or
// none), the scrolling of bars and rows, and its share of the main timer.
#include <algorithm>

#include "browser/file_browser.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "mixer/mixer_windows.h"
#include "mixer/song_mixer.h"
#include "plugins/plugin_host.h"
#include "sequencer/note_window.h"
#include "samples/wave_editor.h"
#include "songview/button_commands.h"
#include "songview/arrangement_layout.h"
#include "songview/arrangement_refresh.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/scroll_bars.h"
#include "songview/song_scrolling.h"
#include "songview/song_overview.h"
#include "songview/song_view.h"
#include "songview/track_meters.h"
#include "songview/track_rows.h"
#include "engine/bar_engine.h"
#include "ui/drawing.h"
#include "ui/meters.h"
#include "ui/option_bar.h"
#include "ui/scheme_bitmaps.h"
#include "ui/toolbar.h"
#include "ui/keypad.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

int16_t TrackRowDrawing = 0;
// No refresh of the arrangement view is put off at present: the flag stays clear and the message
// box's hook finds nothing to catch up on.
int16_t ArrangementRefreshPending = 0;

// A null paintRect draws nothing at all. Otherwise it must point to a UiRect, because the cast
// can't check what it is given.
void PaintMainWindow(const void* paintRect, void* hdc) {
  if (!paintRect) return;
  MainSurface s(hdc);
  if (s) PaintMainWindow(*s, *static_cast<const UiRect*>(paintRect));
}

// A null hdc makes MainSurface fetch the main window's own surface. When there is none to draw on,
// as with a minimised window on Windows, s tests false and the call is dropped. The wrappers
// around this one rely on the same rule.
void DrawTrackCellGuarded(void* hdc, int track, TrackColumn column, int highlighted) {
  MainSurface s(hdc);
  if (s) DrawTrackCellGuarded(*s, track, column, highlighted);
}

void DrawGridCell(int bar, int track, void* hdc) {
  MainSurface s(hdc);
  if (s) DrawGridCell(*s, bar, track);
}

void DrawTrackRow(void* hdc, int track, int full) {
  MainSurface s(hdc);
  if (s) DrawTrackRow(*s, track, full);
}

void RedrawGrid(int full, void* hdc) {
  MainSurface s(hdc);
  if (s) RedrawGrid(*s, full);
}

void DrawBarSelection(int scrolled, void* hdc) {
  MainSurface s(hdc);
  if (s) DrawBarSelection(*s, scrolled);
}

void DrawTrackSelectCell(int track, void* hdc) {
  MainSurface s(hdc);
  if (s) DrawTrackSelectCell(*s, track);
}

// The null test comes before MainSurface on purpose: without it a null hdc would fall back to the
// main window, and the icon would land there at coordinates meant for another surface.
void DrawCrossIcon(void* hdc, int x, int y, int style) {
  if (!hdc) return;
  MainSurface s(hdc);
  if (s) DrawCrossIcon(*s, x, y, style);
}

void DrawTickIcon(void* hdc, int x, int y, int style) {
  if (!hdc) return;
  MainSurface s(hdc);
  if (s) DrawTickIcon(*s, x, y, style);
}

void RedrawTrackRowsFrom(DrawContext dc, int track) {
  MainSurface s(dc);
  if (s) RedrawTrackRowsFrom(*s, track < 0 ? 0 : track);
}

void RedrawBarRange(int first, int last) {
  MainSurface s;
  if (s) RedrawBarRange(*s, first, last);
}

void DrawTrackLevelMeter(int buffer, int point, int mode) {
  MainSurface s;
  if (s) DrawTrackLevelMeter(*s, buffer, point, mode);
}

// A new song or a loaded one: its rows, its view and a repaint of the whole window.
void SetViewOrigin(int firstTrack, int firstBar) {
  DisplayStateHold rows;
  RecomputeShownTracks();
  // The clamp also keeps the value inside int16_t before the cast.
  FirstVisibleTrack = static_cast<int16_t>(std::clamp(firstTrack, 0, 998));
  FirstVisibleBar = static_cast<int16_t>(ClampViewBar(firstBar));
  // Half a page is added to the range so that the view can scroll a little past the last bar. With
  // 100 bars and 40 visible the maximum is 120.
  SetScrollBarRange(MainHScrollBar, 0, std::min<int>(SongHead.BarCount, MaxViewBar) + VisibleBars / 2, VisibleBars, 0);
  SetScrollBarRange(MainVScrollBar, 0, SongHead.TrackCount + ShownRows / 2, ShownRows, 0);
  SetScrollBarPos(MainHScrollBar, FirstVisibleBar, 1);
  // The vertical position is a count of shown tracks, not a track number, since a hidden track
  // takes up no row.
  SetScrollBarPos(MainVScrollBar, CountShownTracks(FirstVisibleTrack, 0), 1);
  GridOrigin = GridOriginState{FirstVisibleBar, FirstVisibleTrack};
  HeaderOrigin = FirstVisibleBar;
  SelectionFirstBar = -1;
  SelectionLastBar = -1;
  PlayMarkerColumn = -1;
  // On Windows this only marks the window as dirty. The paint comes later and reads the origins
  // and scroll positions set above.
  InvalidateMainWindow();
}

void ToggleTrackDetails() {
  TrackDetailsHidden = static_cast<int16_t>(TrackDetailsHidden ? 0 : 1);
  // The layout has to run before any drawing below, which relies on the positions it sets.
  LayoutMainWindow(2);
  RefreshOverviewAndNavigators();
  MainSurface s;
  if (!s) return;
  for (int i = 0; i < ShownRows; ++i) {
    const int t = TrackAtShownRow(i, FirstVisibleTrack);
    // Both table bounds are tested before IsTrackUsed and Track, because a row below the last
    // track can map to a number outside the table.
    if (t < SongHead.TrackCount && t < MaxTrackCount && IsTrackUsed(t) && Track(t).Kind == 4) DrawTrackRow(*s, t, 1);
  }
  DrawOptionBar(*s, 0);
}

void DragPaneSplit(int y) {
  if (OpenLowerPane == PaneNone || SongSettings.RowHeight == 0) return;
  // Turns the mouse height into a row: with GridTop 100 and rows of 20 pixels, y = 305 gives row
  // 10. The test above keeps RowHeight from being a zero divisor.
  const int g = (y - GridTop) / SongSettings.RowHeight;
  if (g < 1 || g > RowsAbovePanes - 5 || g == LowerPaneHeight(OpenLowerPane)) return;
  // The split is stored as rows counted up from the bottom, separately for each pane and for the
  // zoomed and normal window. With 30 rows and g = 10 it becomes 20; the limits on g keep it at 5
  // or more.
  LowerPaneSplit[MainWindowZoomed ? 0 : 1][OpenLowerPane] = RowsAbovePanes - g;
  LayoutMainWindow(3);
  if (OpenLowerPane == PaneOverview) {
    PlaceOverviewWindow();
    RelayoutOverview();
    FollowViewInOverview();
    PaintOverviewNow(true);
  } else if (OpenLowerPane == PaneWaveEditor) {
    LayoutWaveEditor();
    SetWaveEditorRange(0);
    RedrawWaveMarkers(0);
  }
}

// ---- The timer ---------------------------------------------------------------------------------

void SongWindowTick() {
  SongWindowRepeatTick();
  if (IsPlaying && AppRunning) {
    MainSurface s;
    // CurrentBar counts from zero while RefreshPositionViews takes a bar counted from one and
    // subtracts it again where it needs an index.
    if (s) RefreshPositionViews(*s, CurrentBar + 1, CurrentBeat, 0);
  }
  RepeatKeypadKey();
  CheckToolTipHover();
  BuildToolTipText();
  ArmBrowserToolTip();
}

// Compares the position with the one remembered from the last call and redraws only the views
// whose bar, beat or second has changed. A non-zero force redraws the bar views and the title even
// when nothing moved.
void RefreshPositionViews(DrawSurface& s, int bar, int beat, int force) {
  static int lastBar = -1, lastBeat = -1, lastSeconds = -1;
  // Returns without touching the remembered position, so the first call after this state still
  // sees the change.
  if (RenderMode || AuditionState == 2) return;
  const bool barMoved = bar != lastBar || force;
  // In this state only the note window follows the position. lastSeconds is left alone, so the
  // seconds are compared afresh afterwards.
  if (AuditionState == 1) {
    if (barMoved) RedrawNoteWindowOnTransport();
    lastBar = bar;
    lastBeat = beat;
    return;
  }
  if (!barMoved) {
    if (beat != lastBeat && IsMixerWindowOpen(3)) RelayoutMixerWindows();
  } else {
    DrawPlayPositionMarker(s, bar - 1);
    RedrawNoteWindowOnTransport();
    RelayoutMixerWindows();
    ApplyPluginAutomationNow(-1, 0);
    DrawTrackCellGuarded(s, -5, TrackColumn{7, 106, 48}, 0);
  }
  DrawTimeDisplay(s, 0);
  const bool beatMoved = bar != lastBar || beat != lastBeat;
  const bool secondsMoved = PositionSeconds != lastSeconds;
  // The title is rewritten only when a unit it depends on has changed: PlayPositionMode picks
  // seconds or beats, and TitlePositionMode adds beats for 1, seconds for 2 and both for 3.
  const bool shownMoved = (PlayPositionMode ? secondsMoved : beatMoved) ||
                          ((TitlePositionMode == 1 || TitlePositionMode == 3) && beatMoved) ||
                          ((TitlePositionMode == 2 || TitlePositionMode == 3) && secondsMoved);
  if (force || shownMoved) UpdateMainTitle(-1);
  // Tests the bar itself rather than barMoved, so a forced refresh on the same bar doesn't scroll
  // the sequencer windows.
  if (bar != lastBar && IsPlaying && FollowPlay) ShowBarInSequencerWindows(bar - 1, 0);
  // The remembered values are updated last, since the tests above still need the old ones.
  lastBar = bar;
  lastBeat = beat;
  lastSeconds = PositionSeconds;
}

// ---- The toolkit's painters of the main window, on its surface -----------------------------------

void DrawTimeDisplay(DrawContext dc, int mode) {
  // Mode 1 draws even while a cell paint is busy; other modes give way and skip this update.
  if (!AppRunning || (mode != 1 && CellPaintBusy.load())) return;
  MainSurface s(dc);
  if (s) DrawTimeDisplay(*s, mode);
}

void RedrawPlayButton() {
  if (!AppRunning || !ControlBitmaps[CbPlayActive].handle) return;
  MainSurface s;
  if (s) DrawPlayButton(*s, 0);
}

void DrawOptionBar(DrawContext dc, int part) {
  if (!AppRunning || RowsAbovePanes == 0) return;
  MainSurface s(dc);
  if (s) DrawOptionBar(*s, part);
}

void DrawLevelMeters(DrawContext dc, const int16_t* leftPeaks, const int16_t* rightPeaks, int reset, int behind,
                     int clip) {
  if (!AppRunning) return;
  MainSurface s(dc);
  if (!s) return;
  // Each side has four peaks, so a caller's array must hold at least four values. A null array is
  // drawn as zero levels.
  int16_t left[4], right[4];
  for (int i = 0; i < 4; ++i) {
    left[i] = leftPeaks ? leftPeaks[i] : 0;
    right[i] = rightPeaks ? rightPeaks[i] : 0;
  }
  PaintLevelMeters(*s, left, right, reset, 0, !behind, clip);
  if (reset) DrawTrackLevelMeter(*s, -1, 0, 0);
}

void RedrawLowerPaneTitle() {
  MainSurface s;
  if (s) DrawLowerPaneTitle(*s);
}

void ClickToolbarAt(int x) {
  MainSurface s;
  if (s) ClickToolbar(*s, x);
}

void HoverToolbarAt(int x) {
  MainSurface s;
  if (s) HoverToolbar(*s, x);
}

// The parameter is ignored. Without a surface the highlight index is still reset, so that later
// calls don't take the button for highlighted.
void ClearToolbarHighlight(int) {
  if (ToolbarHighlight < 0) return;
  MainSurface s;
  if (s) ClearToolbarHighlight(*s);
  else ToolbarHighlight = -1;
}
