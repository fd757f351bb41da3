// The Effects Toolbox window's class procedure, registered with the class "QXNOTETOOLS".
#pragma once

#include <windows.h>

#include "base/app_state.h"

LRESULT CALLBACK EffectsToolboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window, null until first opened.
WindowHandle EffectsToolboxWindow();
