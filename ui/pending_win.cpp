// Windows-facing calls into the interface toolkit that is not built yet: system colours, the
// default GUI font and plain system drawing stand in for the colour scheme.
#include <windows.h>

#include "ui/colours.h"
#include "resources/resource_ids.h"
#include "ui/fonts.h"

ColourValue GetTextColour(int) { return GetSysColor(COLOR_WINDOWTEXT); }
ColourValue GetBackgroundColour(int) { return GetSysColor(COLOR_BTNFACE); }
ColourValue GetHighlightColour(int) { return GetSysColor(COLOR_HIGHLIGHT); }
ColourValue GetHighlightTextColour(int) { return GetSysColor(COLOR_HIGHLIGHTTEXT); }

// Any nonzero sunken selects the sunken edge. BF_RECT draws all four sides and leaves the inside
// untouched.
void DrawBevelEdge(DrawContext dc, int left, int top, int right, int bottom, int sunken) {
  RECT r{left, top, right, bottom};
  DrawEdge(static_cast<HDC>(dc), &r, sunken ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

// A stock object belongs to the system, so callers have no need to delete it.
FontHandle GetNormalFont() { return GetStockObject(DEFAULT_GUI_FONT); }

FontHandle GetBoldFont() {
  // Built on the first call and kept for the life of the process. Every caller receives the same
  // handle, so none may delete it.
  static HFONT bold = [] {
    LOGFONTA lf{};
    // Starting from the GUI font's own description keeps its face and size, and only the weight
    // changes.
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirectA(&lf);
  }();
  // A failed creation is remembered as null, so later calls also answer the regular font without
  // trying again.
  return bold ? static_cast<HGDIOBJ>(bold) : GetStockObject(DEFAULT_GUI_FONT);
}

void FillElementRect(DrawContext dc, int x, int y, int width, int height, int element) {
  // Right and bottom are exclusive: x = 10 with width 5 fills columns 10 to 14.
  RECT r{x, y, x + width, y + height};
  HBRUSH brush = CreateSolidBrush(GetBackgroundColour(element));
  FillRect(static_cast<HDC>(dc), &r, brush);
  // The brush is made anew for each call, and without this every fill would leak a GDI object.
  DeleteObject(brush);
}

void DrawBitmapAt(DrawContext dc, BitmapHandle bitmap, int x, int y, int) {
  HDC target = static_cast<HDC>(dc);
  HBITMAP image = static_cast<HBITMAP>(bitmap);
  BITMAP info{};
  // Leaves before any device context or bitmap is created, so this exit has nothing to release.
  if (!target || !image || !GetObjectA(image, sizeof info, &info)) return;
  int w = info.bmWidth, h = info.bmHeight;
  HDC source = CreateCompatibleDC(target);
  HDC maskDc = CreateCompatibleDC(target);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldSource = SelectObject(source, image);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  // Mask: 1 where the picture is magenta (transparent), 0 elsewhere.
  SetBkColor(source, RGB(255, 0, 255));
  // Copying colour to monochrome turns pixels equal to the source's background colour into 1 and
  // the rest into 0, which is why that colour is set first.
  BitBlt(maskDc, 0, 0, w, h, source, 0, 0, SRCCOPY);
  // When a monochrome bitmap is copied to colour, 0 bits take the text colour and 1 bits the
  // background colour. Black and white make the mask all zeros or all ones for the AND below.
  COLORREF oldText = SetTextColor(target, RGB(0, 0, 0));
  COLORREF oldBack = SetBkColor(target, RGB(255, 255, 255));
  // XOR, AND, XOR leaves the target alone where the mask is 1, since (D ^ S) ^ S = D. Where it is
  // 0 the AND clears the pixel and the last XOR writes S.
  BitBlt(target, x, y, w, h, source, 0, 0, SRCINVERT);
  BitBlt(target, x, y, w, h, maskDc, 0, 0, SRCAND);
  BitBlt(target, x, y, w, h, source, 0, 0, SRCINVERT);
  SetTextColor(target, oldText);
  SetBkColor(target, oldBack);
  // The old objects go back first because a bitmap cannot be deleted properly while selected into
  // a device context. The image stays the caller's.
  SelectObject(maskDc, oldMask);
  SelectObject(source, oldSource);
  DeleteObject(mask);
  DeleteDC(maskDc);
  DeleteDC(source);
}

int DrawOwnerDrawnControl(WindowHandle, const void* drawItem, int, int element, int) {
  const DRAWITEMSTRUCT* item = static_cast<const DRAWITEMSTRUCT*>(drawItem);
  if (!item || item->CtlType != ODT_BUTTON) return 0;
  HDC dc = item->hDC;
  RECT r = item->rcItem;
  bool pressed = (item->itemState & ODS_SELECTED) != 0;
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  char label[64];
  GetWindowTextA(item->hwndItem, label, sizeof label);
  // WM_GETFONT answers null for a control using the system font. Selecting null fails and returns
  // null, hence the test before restoring.
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(item->hwndItem, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, (item->itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetTextColour(element));
  if (pressed) OffsetRect(&r, 1, 1);
  DrawTextA(dc, label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (oldFont) SelectObject(dc, oldFont);
  if (item->itemState & ODS_FOCUS) {
    // Starts from the item's rectangle, not r, so the focus frame stays put when a pressed label
    // shifts by a pixel.
    RECT f = item->rcItem;
    InflateRect(&f, -4, -4);
    DrawFocusRect(dc, &f);
  }
  return 1;
}

BitmapHandle GetControlBitmap(int resourceId) {
  static HBITMAP loaded[2];
  static const int ids[2] = {IDB_SC_ABOUT, IDB_TC_ABOUT};
  for (int i = 0; i < 2; ++i) {
    if (ids[i] != resourceId) continue;
    // Each bitmap is loaded on first request and then shared by all callers. A failed load leaves
    // null, so the next request tries again.
    if (!loaded[i]) {
      HINSTANCE module = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
      loaded[i] = LoadBitmapA(module, MAKEINTRESOURCEA(resourceId));
    }
    return loaded[i];
  }
  return nullptr;
}

// ---- Application shell neighbours ---------------------------------------------------------
#include "ui/appearance.h"

ColourValue GetEditColour(int) { return GetSysColor(COLOR_WINDOW); }
// A system colour brush is owned by the system and must not be deleted by the caller.
void* ListBoxBrush() { return GetSysColorBrush(COLOR_WINDOW); }
void PaintWindowBackground(int left, int top, int right, int bottom, WindowHandle, DrawContext dc,
                           int element) {
  FillElementRect(dc, left, top, right - left, bottom - top, element);
}
