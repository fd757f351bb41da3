// The scroll bars of the song window and the other windows of its kind: child windows of the
// classes "QXHSCROLL" and "QXVSCROLL", or the system control where the system's bars are wider
// than 18 pixels.
#pragma once

#include "base/app_state.h"

extern WindowHandle MainHScrollBar;
extern WindowHandle MainVScrollBar;
extern WindowHandle HeaderListA;
extern WindowHandle HeaderListB;

// The range a request asks for, made valid: max = min + 1 when equal, a page of 0 is 1, a page
// larger than the range is the range.
struct ScrollRange {
  int min, max, page;
};
ScrollRange ValidScrollRange(int min, int max, int page);

WindowHandle CreateScrollBarControl(int vertical, int x, int y, int width, int height, WindowHandle parent);
void SetScrollBarPos(WindowHandle bar, int position, int redraw);
void SetScrollBarRange(WindowHandle bar, int min, int max, int page, int redraw);
void MoveScrollBar(WindowHandle bar, int x, int y, int width, int height, int repaint);
void ShowScrollBarControl(WindowHandle bar, int show);
// The main window's two bars and its two header lists.
void CreateMainScrollBars();
// The header's lists of column modes, the drop-downs of the two mode buttons: HeaderListA the mix
// column's, HeaderListB the timing column's. Shown, a list lies over the rows with the given row
// selected; hidden, it is put away.
void ShowHeaderList(WindowHandle list, int show, int selected);
bool HeaderListShown(WindowHandle list);
// The row chosen in a list, -1 none.
int HeaderListChoice(WindowHandle list);
// Registers the two window classes (once).
void RegisterScrollBarClasses();
