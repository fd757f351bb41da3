// Tests of dialogs painted in the colour scheme: colour element 6 given colours of the test's own
// for the time of a test (the scheme's objects made again from them, and the element and its
// objects put back after), and a memory device context to paint into and read pixels from.
#pragma once

#include <windows.h>

#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/palette.h"

namespace corvina_test {

class DialogElementColours {
 public:
  static constexpr COLORREF kBackground = RGB(30, 160, 90);
  static constexpr COLORREF kText = RGB(200, 10, 60);
  static constexpr COLORREF kEdit = RGB(240, 230, 20);
  DialogElementColours() : kept_(ColourElements[6]), made_(GetElementBrushObject(6, ElementBrush::Background) != nullptr) {
    FreeSchemeObjects();
    ColourElements[6].wcolor = static_cast<int32_t>(kBackground);
    ColourElements[6].tcolor = static_cast<int32_t>(kText);
    ColourElements[6].ecolor = static_cast<int32_t>(kEdit);
    CreateSchemeObjects();
  }
  ~DialogElementColours() {
    FreeSchemeObjects();
    ColourElements[6] = kept_;
    if (made_) CreateSchemeObjects();
  }
  DialogElementColours(const DialogElementColours&) = delete;
  DialogElementColours& operator=(const DialogElementColours&) = delete;

 private:
  ColourElement kept_;
  bool made_;
};

// A memory device context of a bitmap the size given, compatible with the screen.
class MemoryCanvas {
 public:
  MemoryCanvas(int width, int height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    all_ = RECT{0, 0, width, height};
  }
  ~MemoryCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;
  HDC dc() const { return dc_; }
  // Fills the whole canvas black, so that what a painter leaves untouched shows.
  void Blacken() { FillRect(dc_, &all_, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); }
  COLORREF Pixel(int x, int y) const { return GetPixel(dc_, x, y) & 0xFFFFFF; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  RECT all_;
};

// The colour of the brush a dialog gives an edit or list box (WM_CTLCOLOREDIT), CLR_INVALID when
// it gives none; the text colour it set is left in dc.
inline COLORREF EditBrushColour(HWND dialog, HWND edit, HDC dc) {
  const LRESULT brush = SendMessageA(dialog, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit));
  if (GetObjectType(reinterpret_cast<HGDIOBJ>(brush)) != OBJ_BRUSH) return CLR_INVALID;
  LOGBRUSH lb{};
  GetObjectA(reinterpret_cast<HGDIOBJ>(brush), sizeof lb, &lb);
  return lb.lbColor & 0xFFFFFF;
}

// A label as the dialog colours it (WM_CTLCOLORSTATIC): whether it is drawn transparent, and in
// what text colour.
inline bool LabelIsTransparent(HWND dialog, HWND label, HDC dc, COLORREF* text) {
  SetBkMode(dc, OPAQUE);
  SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label));
  *text = GetTextColor(dc) & 0xFFFFFF;
  return GetBkMode(dc) == TRANSPARENT;
}

}  // namespace corvina_test
