// A file dragged out of the browser's list let go over another window of the program: the window
// that takes it, and the drop handed to it as the shell hands one.
#pragma once

#include "base/app_state.h"
#include "browser/browser_drag.h"

// The window under a screen point that takes the dragged file (the window itself or the first of
// its parents that accepts dropped files) and its target; null over the main window, over windows
// that take no drops and when the target does not take this file.
WindowHandle BrowserDropWindowAt(int screenX, int screenY, const char* path, BrowserDragTarget* target);
// Hands a file to a window as the shell's drop (WM_DROPFILES, the point in the window's client
// area); the window's handler reads the drop and releases it. True when it was handed over.
bool SendFileDrop(WindowHandle window, const char* path, int screenX, int screenY);

// The mixer strip under a screen point: the slot of its window (0 to 3) and its track; false over
// anything else. A file let go there goes onto the strip's track as a drop on the song grid.
bool BrowserMixerStripAt(int screenX, int screenY, int* slot, int* track);
