// The geometry of the arrangement view: where the track list, the bar grid, the header bands and
// the scroll bars lie, which tracks have a row, and the layout pass that fits rows and bars into
// the main window. Windows-free: the Windows side measures the window and hands the numbers in.
#pragma once

#include <cstdint>

// ---- The view state (user-interface thread) ---------------------------------------------------
extern int16_t FirstVisibleTrack;   // track shown in the top row (0..998)
extern int16_t FirstVisibleBar;     // bar shown in the first grid column
extern uint16_t VisibleBars;        // bar columns that fit
extern uint16_t ShownRows;          // track rows drawn, after a lower pane took its share
extern int16_t RowsAbovePanes;      // rows that fit before a lower pane is subtracted
extern uint16_t GridLeft;           // x of the first bar column
extern uint16_t GridTop;            // y of the first track row (97)
extern uint16_t HeaderTop;          // y of the column headers and bar numbers (55)
extern int ToolbarHeight;           // 20: the menu strip covers y 0..ToolbarHeight
extern uint16_t HeaderStripTop;     // 29: the song-level cells of the header strip
extern int16_t LargeGrid;           // large cells
extern int32_t LowerPaneSplit[2][3];  // [maximised, normal][browser, wave editor, overview]
extern uint16_t ToolbarSpread;      // 0..8
extern uint16_t HeaderSpread;       // 0..4
extern uint16_t BrowserExtraWidth;  // 156, 104 or 0
extern int16_t LayoutBusy;          // the layout pass runs
extern uint8_t TrackShownFlags[999];  // 1: the track has a row

// The lower panes in the order of LowerPaneSplit's second index.
enum LowerPane : int { PaneNone = -1, PaneBrowser = 0, PaneWaveEditor = 1, PaneOverview = 2 };

// The farthest bar the first grid column may show: the playable bars and a margin beyond them.
constexpr int MaxViewBar = 8191;
// The grid never grows past this many bars (the playable bars, the view's margin and a little).
constexpr int MaxGridBars = MaxViewBar + 512;
// Keeps a first visible bar inside 0..MaxViewBar.
int ClampViewBar(int bar);

// ---- Mapping between tracks, bars and pixels ----------------------------------------------------
// The desktop width class: 0 up to 780 pixels, 1 up to 1000, 2 up to 1100, 3 wider.
int ScreenSizeClassOf(int desktopWidth);
int ScreenSizeClass();
// The desktop width ScreenSizeClass reads (the Windows side sets it from the system metrics).
extern int DesktopWidth;

// The number of shown tracks in [start, end).
int CountShownTracks(int end, int start);
// The track that stands row shown rows below track from (indexes from 999 on count as shown).
int16_t TrackAtShownRow(int row, int fromTrack);
// 0 above 998; 1 for a negative index or one at or beyond the track count; else the flag.
bool IsTrackShown(int track);
bool IsTrackSelected(int track);
void RecomputeShownTracks();
// The track has a row on screen now.
bool IsTrackRowVisible(int track);
// The top of a visible track's row.
int TrackRowTop(int track);
// The x of a bar's column.
int BarColumnX(int bar);
// The row under a y: a track, -5 the song-level band, -6 the wave editor's strip, -1 no row (also
// for an index of 999 or more). strict: the gap under a grid cell is no row.
int TrackAtY(int y, int strict, int waveEditorStripTop = -1);
// Steps the first visible track onto a shown track and keeps the last row inside the table.
void ClampFirstVisibleTrack(int direction);

// ---- The lower pane ----------------------------------------------------------------------------
// Whether the main window is maximised (the split index) and which pane is open.
extern int16_t MainWindowZoomed;
extern int16_t OpenLowerPane;
// Rows left above a pane.
int LowerPaneHeight(int pane);

// ---- The layout pass -------------------------------------------------------------------------
struct LayoutMetrics {
  int windowWidth = 0;      // outer width of the main window
  int windowHeight = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  int desktopWidth = 1024;
  int largeFonts = 0;       // the system uses large fonts
  int meterWidth = 50;      // of the main meters' bitmap
  int outputDevices = 1;    // 1..4
  int maximised = 0;
  int minimised = 0;
};

struct LayoutOutcome {
  bool ran = false;            // nothing happened: minimised or frozen
  bool resize = false;         // the window is too small: make it newWidth x newHeight
  int newWidth = 0, newHeight = 0;
  bool browserWidthChanged = false;  // the docked browser is hidden and the window invalidated
  bool storePosition = false;  // not maximised: the window's place is remembered
  bool invalidateAll = false;
  int invalidateCount = 0;
  struct Band { int left, top, right, bottom; } invalidate[4] = {};  // right -1: to the window's right
  bool hideHScroll = false, hideVScroll = false;
  // The two scroll bars: place, size, range and page.
  int hx = 0, hy = 0, hw = 0, hh = 0, hMax = 0, hPage = 0, hPos = 0;
  int vx = 0, vy = 0, vw = 0, vh = 0, vMax = 0, vPage = 0, vPos = 0;
};

// The layout pass on the measured window (kind: 0 resize or pane change, 1 repaint all, 2 details
// toggled, 3 split moved). It sets the view state and the cell sizes and says what to do.
LayoutOutcome ComputeLayout(const LayoutMetrics& m, int kind);
// Set by the shut-down: the layout stays as it is.
extern int16_t LayoutFrozen;
