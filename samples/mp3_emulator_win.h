// The MP3 Emulator window's procedure (class "QXMP3EMULATOR", registered at start-up).
#pragma once

#include <windows.h>

#include "base/app_state.h"

LRESULT CALLBACK Mp3EmulatorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window, null while closed (tests drive it).
WindowHandle Mp3EmulatorWindowHandle();
