// The preview toolbox's window procedure (window class "QXCUE").
#pragma once

#include <windows.h>

LRESULT CALLBACK PreviewToolboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
