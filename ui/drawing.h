// Drawing helpers of the appearance. Handles are carried as opaque pointers (HDC, HBITMAP, ...).
#pragma once

#include "core/app_state.h"

using DrawContext = void*;
using BitmapHandle = void*;
using FontHandle = void*;

// Draws a raised (sunken 0) or sunken (1) edge around a rectangle: the menu bar's frame.
void DrawBevelEdge(DrawContext dc, int left, int top, int right, int bottom, int sunken);
// Fills a rectangle with the background of a colour element.
void FillElementRect(DrawContext dc, int x, int y, int width, int height, int element);
// Draws a whole bitmap at a position, its magenta pixels left transparent over the element.
void DrawBitmapAt(DrawContext dc, BitmapHandle bitmap, int x, int y, int element);
// WM_DRAWITEM painter for owner-drawn buttons; non-zero when it drew the item.
int DrawOwnerDrawnControl(WindowHandle dialog, const void* drawItem, int flags, int element,
                          int mode);
// A bitmap loaded with the control bitmaps, by resource id; null when there is none.
BitmapHandle GetControlBitmap(int resourceId);

// Redraws the main window's time display (mode 2 from the worker threads).
void DrawTimeDisplay(DrawContext dc, int mode);

// Fills a rectangle of a window with a colour element's background (-3 the main panel).
void PaintWindowBackground(int left, int top, int right, int bottom, WindowHandle window, DrawContext dc, int element);
// Redraws the play button.
void RedrawPlayButton();
// Repaints an item of the main window's option bar.
void DrawOptionBar(DrawContext dc, int item);
