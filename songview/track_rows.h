// The main window's paint pass and the painters of the track list: rows, cells, name boxes,
// section bands, track-number buttons, column headers, the song-level cells of the header strip
// and the Sequence column. They draw on a drawing surface.
#pragma once

#include <atomic>
#include <cstdint>

#include "song/song_model.h"
#include "ui/draw_surface.h"

// Set while one track-list cell is painted (the time display tests it too).
extern std::atomic<int16_t> CellPaintBusy;
extern int16_t FramelessRefresh;
extern uint8_t SectionBandRows[999];
// The waits of the cell painter: at most this many 1 ms sleeps for each flag.
constexpr int CellPaintWaitLimit = 100;

// The column entry e (0..13) of the song's layout; the entry that has a code, or null.
TrackColumn ColumnEntry(int e);
const TrackColumn* FindColumn(int code);

// The paint pass over a rectangle of the main window.
void PaintMainWindow(DrawSurface& s, const UiRect& r);
void DrawTrackRow(DrawSurface& s, int track, int full);
// One track-list cell through the busy guard. On the interface thread it waits a bounded time
// for the flags; any other thread never sleeps: it skips the cell while either flag is set.
// Answers whether the cell was painted.
bool DrawTrackCellGuarded(DrawSurface& s, int track, TrackColumn column, int highlighted);
void DrawTrackCell(DrawSurface& s, int track, TrackColumn column, int highlighted);
void FillTrackColourBox(DrawSurface& s, int track, int from, int to, int style);
void DrawTrackSelectCell(DrawSurface& s, int track);
void DrawColumnHeaders(DrawSurface& s, int which);
void DrawSongInfoCells(DrawSurface& s);
void DrawTrackSequenceCell(DrawSurface& s, int track);
void RedrawRowDiff(DrawSurface& s, int newTrack, int oldTrack);
void RedrawTrackRowsFrom(DrawSurface& s, int track);
// After a vertical scroll: the rows whose track changed, then the grid.
void RedrawAfterVerticalScroll(DrawSurface& s, int oldFirstTrack);
// Redraws what follows the song position: the play marker, the tempo cell, the time display and
// the title.
void RefreshPositionViews(DrawSurface& s, int bar, int beat, int force);
// The text of a track's output badge ("" when it has none to show), and the badge itself (only
// with the details shown, for routed, unrouted and instrument effect tracks).
void GetTrackOutputBadgeText(int track, char* out, int size);
void DrawTrackOutputBadge(DrawSurface& s, int track);
// A text cut with ".." to fit a width (songview/hit_test.h).
int TruncateWithDots(DrawSurface& s, char* text, int width, UiFont font);
