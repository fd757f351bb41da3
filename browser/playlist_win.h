// The playlist window's class procedure and its list box, for the class table and for tests.
#pragma once

#include <windows.h>

LRESULT CALLBACK PlaylistClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The list box of the open playlist window (an HWND), null while it is closed.
void* PlaylistListHandle();
