// The note window's class procedure, registered with the class "QXNOTE" at start-up.
#pragma once

#include <windows.h>

LRESULT CALLBACK NoteWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A combo box of the note window (0..4), null while the window is closed.
HWND NoteWindowCombo(int i);
