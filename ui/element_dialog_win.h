// The colours of a dialog painted in a colour element: its background, its owner-drawn
// controls, its edit and list boxes in the element's text and edit colours (with the scheme's own
// edit brush, which follows a change of scheme and is freed by the scheme) and its static texts
// transparent in the element's text colour.
#pragma once

#include <windows.h>

#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/drawing.h"

// true when the message was one of them, its answer in *result.
inline bool ColourElementDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int element,
                                       INT_PTR* result) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  switch (message) {
    case WM_ERASEBKGND:
      PaintClipBackground(dialog, dc, element);
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
      *result = 1;
      return true;
    case WM_DRAWITEM:
      *result = DrawOwnerDrawnControl(dialog, reinterpret_cast<const void*>(lParam), 0, element, 1) ? 1 : 0;
      return true;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetTextColor(dc, GetTextColour(element));
      SetBkColor(dc, GetEditColour(element));
      *result = reinterpret_cast<INT_PTR>(GetElementBrushObject(element, ElementBrush::Edit));
      return true;
    case WM_CTLCOLORSTATIC:
      SetTextColor(dc, GetTextColour(element));
      SetBkColor(dc, GetBackgroundColour(element));
      SetBkMode(dc, TRANSPARENT);
      *result = reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
      return true;
    default:
      return false;
  }
}
