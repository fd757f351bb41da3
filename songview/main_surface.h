// The drawing surface of the main window for painters that are called with a device context, or
// with none to draw straight into the window. On Windows the device context is an HDC (none: the
// window's own); natively it is a DrawSurface* that tests hand in (none: the surface tests set).
#pragma once

#include "ui/draw_surface.h"

class MainSurface {
 public:
  explicit MainSurface(void* dc = nullptr);
  ~MainSurface();
  MainSurface(const MainSurface&) = delete;
  MainSurface& operator=(const MainSurface&) = delete;
  explicit operator bool() const { return surface_ != nullptr; }
  DrawSurface& operator*() const { return *surface_; }

 private:
  DrawSurface* surface_ = nullptr;
  [[maybe_unused]] void* owned_ = nullptr;     // Windows: the GDI surface made here
  [[maybe_unused]] void* windowDc_ = nullptr;  // Windows: the window's DC taken here
};

// Natively: the surface that stands for the main window when no context is given (tests).
extern DrawSurface* NativeMainSurface;

// Asks for a repaint of the whole main window (natively nothing).
void InvalidateMainWindow();
