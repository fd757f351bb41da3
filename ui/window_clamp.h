// Keeping new windows on screen, and the owner-drawn check boxes of dialogs.
#pragma once

#include "base/app_state.h"

struct ScreenLimit {
  int right, bottom;
};
// Moves (x, y) so that a window of width x height (100 x 100 without useSize) stays inside the
// limit's right and bottom edges less 8, and at least at 2, 2.
void ClampToLimit(int* x, int* y, int width, int height, int useSize, ScreenLimit limit);
// The same with the limit of this screen: the main window while it is maximised, else the desktop.
void ClampWindowToScreen(int* x, int* y, int width, int height, int useSize);

// The owner-drawn check boxes keep their state in the control's user data.
constexpr unsigned OwnerCheckStyle = 0x80;
void ToggleOwnerCheck(WindowHandle dialog, int controlId);
// BM_SETCHECK stores the state and repaints; BM_GETCHECK answers it (0 without the control).
intptr_t SendCheckMessage(WindowHandle dialog, int controlId, unsigned message, uintptr_t wParam,
                          intptr_t lParam);

// The mark an owner-drawn list item carries: list kind 1 (the driver list) ticks the enabled ASIO
// drivers by row; list kind 2 (the plug-in lists) crosses the plug-ins whose scan record, named by
// the item's data (negative: none), is disabled. Combo boxes and other kinds carry none.
enum ListItemMarkKind : int { ListMarkNone, ListMarkTick, ListMarkCross };
int ListItemMark(int listKind, int row, intptr_t itemData);

// Whether an owner-drawn push button takes the plain dialog style (no outline, the face one pixel
// larger): an unfocused button of a dialog that asks for it; in the browser's dialog the OK
// button (id 1) only while Cancel (id 2) has the focus.
int OwnerButtonDialogStyle(int defaultStyle, int focused, int browserDialog, int controlId,
                           int cancelFocused);
