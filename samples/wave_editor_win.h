// "QXLEVEL": the wave editor's window procedure, registered with the other classes at start-up.
#pragma once

#include <windows.h>

LRESULT CALLBACK WaveEditorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
