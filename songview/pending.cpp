// Calls into the song window that is not built yet: each does the safe nothing.
#include "songview/arrangement_refresh.h"

int16_t ArrangementRefreshPending = 0;
void SongWindowControlAction() {}
void RedrawTrackRowsFrom(DrawContext, int) {}
void RedrawBarRange(int, int) {}
