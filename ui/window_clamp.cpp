// Keeping a new window's position on screen.
#include "ui/window_clamp.h"

#include "engine/asio_host.h"
#include "plugins/plugin_table.h"

// Works out window positions, list marks and button styles for dialogs, using plain arguments plus
// the ASIO driver state and the plug-in scan list.
void ClampToLimit(int* x, int* y, int width, int height, int useSize, ScreenLimit limit) {
  if (!useSize) width = height = 100;
  if (*x + width > limit.right - 8) *x = limit.right - width - 8;
  if (*y + height > limit.bottom - 8) *y = limit.bottom - height - 8;
  // Left and top come last and so win: a window larger than the limit keeps its top left corner
  // visible.
  if (*x < 2) *x = 2;
  if (*y < 2) *y = 2;
}

int ListItemMark(int listKind, int row, intptr_t itemData) {
  if (listKind == 1) return IsAsioDriverEnabled(row) ? ListMarkTick : ListMarkNone;
  if (listKind == 2) {
    // Rows without a matching scan record stay unmarked.
    if (itemData < 0 || !PluginScanList || itemData >= PluginScanCount) return ListMarkNone;
    return PluginScanList[itemData].Disabled ? ListMarkCross : ListMarkNone;
  }
  return ListMarkNone;
}

int OwnerButtonDialogStyle(int defaultStyle, int focused, int browserDialog, int controlId,
                           int cancelFocused) {
  if (focused || !defaultStyle) return 0;
  if (browserDialog && controlId == 1 && !cancelFocused) return 0;
  return 1;
}
