// Calls into the song window that is not built yet: each does the safe nothing.
#include "songview/arrangement_refresh.h"

int16_t ArrangementRefreshPending = 0;
void SongWindowControlAction() {}
void RedrawTrackRowsFrom(DrawContext, int) {}
void RedrawBarRange(int, int) {}

#include "core/song_model.h"
#include "songview/song_view.h"
#include "songview/track_lists.h"
#include <cstdio>
// ---- Song model neighbours ------------------------------------------------------------------
int16_t FirstVisibleTrack = 0;
int16_t FirstVisibleBar = 0;
int ToolbarHeight = 20;
LiveEditRowState LiveEditRow = {nullptr, -1};

void SetViewOrigin(int firstTrack, int firstBar) {
  FirstVisibleTrack = static_cast<int16_t>(firstTrack);
  FirstVisibleBar = static_cast<int16_t>(firstBar);
  SelectionFirstBar = -1;
  SelectionLastBar = -1;
}

void UpdateOverviewScrollRanges() {}
void DrawGridCell(int, int, void*) {}

bool IsSongEmpty() {
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t)) return false;
  return true;
}

int AutomationTargetName(int, char* out, int, int) {
  std::snprintf(out, 260, "??");
  return 0;
}

void TrackValueText(int, int, char* out) { out[0] = 0; }

void SelectBars(int first, int count) {
  SelectionFirstBar = static_cast<int16_t>(first);
  SelectionLastBar = static_cast<int16_t>(first + count - 1);
}

// ---- Row repaint for model commands ----------------------------------------------------------
void DrawTrackRow(void*, int, int) {}
