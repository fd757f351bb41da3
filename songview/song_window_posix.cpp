// Natively the main window is a drawing surface that tests hand in; the layout pass takes its
// measurements from NativeLayoutMetrics.
#include "songview/arrangement_layout.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"

DrawSurface* NativeMainSurface = nullptr;

MainSurface::MainSurface(void* dc) {
  surface_ = dc ? static_cast<DrawSurface*>(dc) : NativeMainSurface;
}

MainSurface::~MainSurface() = default;

void CreateSongWindowControls() {}

void InvalidateMainWindow() {}

LayoutMetrics NativeLayoutMetrics;

void LayoutMainWindow(int kind) { ComputeLayout(NativeLayoutMetrics, kind); }
