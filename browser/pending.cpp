// Calls into the browser that is not built yet: each does the safe nothing.
#include "browser/autocue.h"

void StopAutoCue() {}

#include "browser/playlist.h"
// ---- Song model neighbours ------------------------------------------------------------------
void RefillPlaylist(int) {}
bool IsPlaylistWindowOpen() { return false; }
