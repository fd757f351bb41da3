// Tests of dialogs painted in the colour scheme: colour element 6 given colours of the test's own
// for the time of a test (the scheme's objects made again from them, and the element and its
// objects put back after), and a memory device context to paint into and read pixels from.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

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

// The surroundings of a check box (or a label) as the screen shows it: two rows of the page above
// and below it and the control right of a check box's mark, counted by colour: the test's
// background; a page of another colour (a visual style's white) or the system's grey face; and
// the test's text colour (a caption's, counted only when the control is wide enough for one).
struct ControlSurround {
  int background = 0, foreign = 0, text = 0, total = 0;
  bool captioned = false;
};
inline ControlSurround ReadControlSurround(HWND control) {
  const COLORREF grey = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  RECT r;
  GetWindowRect(control, &r);
  // The screen around the control, copied once (a pixel read of the screen is slow under Wine).
  const int width = r.right - r.left, height = r.bottom - r.top + 4;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top - 2, SRCCOPY);
  GdiFlush();
  // Rows 0, 1 and the last two are the page; between them the control.
  const RECT areas[3] = {RECT{0, 0, width, 2}, RECT{0, height - 2, width, height}, RECT{16, 2, width, height - 2}};
  const int count = width > 30 ? 3 : 2;
  ControlSurround seen;
  seen.captioned = count == 3;
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int a = 0; a < count && pixels; ++a)
    for (int y = areas[a].top; y < areas[a].bottom; ++y)
      for (int x = areas[a].left; x < areas[a].right; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        const COLORREF c = RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
        seen.background += c == DialogElementColours::kBackground;
        seen.foreign += c == grey || c == RGB(255, 255, 255);
        seen.text += c == DialogElementColours::kText;
        ++seen.total;
      }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return seen;
}

}  // namespace corvina_test
