// The procedures of the plug-in editor frame's classes "QXPLUGIN" and "QXPLUGINCHILD",
// registered at start-up.
#pragma once

#include <windows.h>

LRESULT CALLBACK EditorFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditorChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
