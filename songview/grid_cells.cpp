#include "songview/grid_cells.h"

#include "core/song_model.h"

int16_t GetGridCell(int bar, int cell) {
  if (bar < 0 || bar >= SongHead.BarCount || cell < 0 || cell >= GridCellsPerBar || !BarGrid)
    return 0;
  return GridRow(bar)[cell];
}

void SetGridCell(int bar, int cell, int16_t value) {
  if (bar < 0 || cell < 0 || cell >= GridCellsPerBar) return;
  if (bar >= SongHead.BarCount - 1 && !ResizeBarGrid(bar + 2, true)) return;
  GridRow(bar)[cell] = value;
}
