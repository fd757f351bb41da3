// The arrangement view as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

extern int16_t FirstVisibleTrack;  // track shown in the top row
extern int16_t FirstVisibleBar;    // bar shown in the first grid column
// Height of the main window's top band, which holds the menu bar; set by the layout (20).
extern int ToolbarHeight;

// Sets the first visible track and bar, remembers them as the last full repaint's origin and
// clears the bar selection.
void SetViewOrigin(int firstTrack, int firstBar);
// Resets the overview's scroll ranges from the bar and track counts.
void UpdateOverviewScrollRanges();
// 1 when no track of the song is in use.
bool IsSongEmpty();

// While a grid drag edits a copy of one track's column, sound placement on that track works on
// the copy (one cell per bar); track -1 when there is none.
struct LiveEditRowState {
  int16_t* cells;
  int16_t track;
};
extern LiveEditRowState LiveEditRow;

// Paints one grid cell (hdc is the device context, null for the window's own).
void DrawGridCell(int bar, int track, void* hdc);

// Selects the bars first .. first + count - 1 and repaints them.
void SelectBars(int first, int count);

// Repaints one track row (full: the whole row with its header; hdc null for the window's own).
void DrawTrackRow(void* hdc, int track, int full);
