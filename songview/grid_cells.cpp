#include "songview/grid_cells.h"

#include "song/song_model.h"
#include "songview/arrangement_layout.h"

int16_t GetGridCell(int bar, int cell) {
  if (bar < 0 || bar >= SongHead.BarCount || cell < 0 || cell >= GridCellsPerBar || !BarGrid)
    return 0;
  return GridRow(bar)[cell];
}

void SetGridCell(int bar, int cell, int16_t value) {
  if (bar < 0 || cell < 0 || cell >= GridCellsPerBar) return;
  // Growth stops at the playable bars and the view's margin; bars already there stay writable.
  if (bar >= SongHead.BarCount - 1 && bar + 2 > MaxGridBars) {
    if (bar < SongHead.BarCount) GridRow(bar)[cell] = value;
    return;
  }
  if (bar >= SongHead.BarCount - 1 && !ResizeBarGrid(bar + 2, true)) return;
  GridRow(bar)[cell] = value;
}
