// The procedure of the mixer windows' class, registered at start-up.
#pragma once

#include <windows.h>

LRESULT CALLBACK MixerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
