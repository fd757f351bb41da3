// The two accessors of the bar grid that the whole program uses.
#pragma once

#include <cstdint>

// The cell of a bar (0..998 a track, 999 the tempo change, 1000.. the bookmark); 0 for a bar
// outside the grid.
int16_t GetGridCell(int bar, int cell);
// Writes a cell, first growing the grid to bar + 2 bars when bar is at or past the last one;
// nothing is stored when that fails, or when it would grow past MaxGridBars.
void SetGridCell(int bar, int cell, int16_t value);

// The icons of the bar grid that other windows draw too: the stop marker (a red octagon with a
// white cross) and the tick (a green octagon with a white tick). style 2 is the list-mark size.
void DrawCrossIcon(void* hdc, int x, int y, int style);
void DrawTickIcon(void* hdc, int x, int y, int style);
