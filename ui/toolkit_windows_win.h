// The window procedures of the toolkit's own window classes, registered at start-up.
#pragma once

#include <windows.h>

// "QXSTATUS": the hover tooltip.
LRESULT CALLBACK StatusWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// "QXCOLORS": the colour scheme editor.
LRESULT CALLBACK ColourEditorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// "QXKEYPAD": the value keypad.
LRESULT CALLBACK KeypadWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
