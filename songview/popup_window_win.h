// What the song window's small pop-ups (the cell value list and the name editor) share: their
// element-6 colouring and the exception guard around their dialog procedures.
#pragma once

#include <windows.h>

#include "base/exception_guard.h"
#include "ui/colours.h"
#include "ui/drawing.h"

constexpr int PopupElement = 6;

// The background and the list or edit colours of a pop-up; true when the message was one of
// them (its answer in result). brush holds the pop-up's edit brush, made on first use.
inline bool ColourPopupMessage(HWND dialog, UINT message, WPARAM wParam, HBRUSH* brush, INT_PTR* result) {
  if (message == WM_ERASEBKGND) {
    PaintClipBackground(dialog, reinterpret_cast<HDC>(wParam), PopupElement);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
    *result = 1;
    return true;
  }
  if (message != WM_CTLCOLORLISTBOX && message != WM_CTLCOLOREDIT) return false;
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetTextColor(dc, GetTextColour(PopupElement));
  SetBkColor(dc, GetEditColour(PopupElement));
  if (!*brush) *brush = CreateSolidBrush(GetEditColour(PopupElement));
  *result = reinterpret_cast<INT_PTR>(*brush);
  return true;
}

// Runs a pop-up's message handler inside the exception guard with its context text.
template <INT_PTR (*Handler)(HWND, UINT, WPARAM, LPARAM)>
INT_PTR GuardedPopupMessage(const char* context, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  auto body = [&] { result = Handler(dialog, message, wParam, lParam); };
  if (RunGuardedCall(context, 'L', body)) return 0;
  return result;
}
