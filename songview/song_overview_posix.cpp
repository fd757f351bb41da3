// Natively the overview window is a stand-in: a handle, the size it was made with (or the one a
// test sets) and the surface a test hands in.
#include "songview/song_overview.h"

DrawSurface* NativeOverviewSurface = nullptr;
int NativeOverviewWidth = 0, NativeOverviewHeight = 0;

namespace {
int g_overviewStandIn;
}  // namespace

void CreateOverviewWindow(int, int, int width, int height) {
  OverviewWindow = &g_overviewStandIn;
  if (NativeOverviewWidth <= 0) NativeOverviewWidth = width;
  if (NativeOverviewHeight <= 0) NativeOverviewHeight = height;
}

void DestroyOverviewWindow() {}
void MoveOverviewWindow(int, int, int, int) {}

void OverviewClientSize(int* width, int* height) {
  *width = NativeOverviewWidth;
  *height = NativeOverviewHeight;
}

void PlaceOverviewScrollBars() {}
void SetOverviewScrollBars() {}

DrawSurface* OverviewSurface() { return OverviewWindow ? NativeOverviewSurface : nullptr; }
void ReleaseOverviewSurface(DrawSurface*) {}
