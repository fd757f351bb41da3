// Natively there is no cursor: the hover test after a scroll runs at the point tests put here.
#include "songview/hit_test.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"

int NativeCursorX = -1, NativeCursorY = -1;

void RefreshHoverAfterScroll() {
  if (NativeCursorX < 0 || NativeCursorY < 0) return;
  MainSurface s;
  if (s) HoverTrackList(*s, NativeCursorX, NativeCursorY);
}
