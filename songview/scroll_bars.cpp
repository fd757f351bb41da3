/*
 * Holds the shared scroll bar and header list handles, null at start, and corrects degenerate
 * scroll ranges.
 */
#include "songview/scroll_bars.h"

WindowHandle MainHScrollBar = nullptr;
WindowHandle MainVScrollBar = nullptr;
WindowHandle HeaderListA = nullptr;
WindowHandle HeaderListB = nullptr;

ScrollRange ValidScrollRange(int min, int max, int page) {
  // Widened first, because the page is then cut to max - min: 5, 5, 0 becomes 5, 6, 1.
  if (max == min) max = min + 1;
  if (page == 0) page = 1;
  if (page > max - min) page = max - min;
  return ScrollRange{min, max, page};
}
