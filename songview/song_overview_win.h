// "QXZOOM": the song overview's window procedure, registered with the other classes at start-up.
#pragma once

#include <windows.h>

LRESULT CALLBACK SongOverviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
