// The note window's class procedure, registered with the class "QXNOTE" at start-up.
#pragma once

#include <windows.h>

LRESULT CALLBACK NoteWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
