// Native side of the window clamp: a 1,024 x 768 screen and no dialog controls.
#include "ui/window_clamp.h"

void ClampWindowToScreen(int* x, int* y, int width, int height, int useSize) {
  ClampToLimit(x, y, width, height, useSize, ScreenLimit{1024, 768});
}

void ToggleOwnerCheck(WindowHandle, int) {}

intptr_t SendCheckMessage(WindowHandle, int, unsigned, uintptr_t, intptr_t) { return 0; }
