// The main window's procedures, as the program entry registers them.
#pragma once

#include <windows.h>

// The procedure registered for the main window class: the shared filters around MainWindowProc.
LRESULT CALLBACK MainWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The main window's handler, inside its exception guard.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure of the menu bar's popups ("QXMENU").
LRESULT CALLBACK MenuPopupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The main timer's procedure (timer 1 of the main window).
void CALLBACK MainTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
