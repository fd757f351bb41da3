// The keyboard window's class procedure, registered with the class "QXKEYBOARD" at start-up.
#pragma once

#include <windows.h>

LRESULT CALLBACK KeyboardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A combo of the keyboard window (KeyboardComboQuantise, KeyboardComboTranspose), null while closed.
HWND KeyboardWindowCombo(int i);
