// The time-stretch window's procedure (class "QXTS", registered at start-up).
#pragma once

#include <windows.h>

LRESULT CALLBACK TimestretchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
