// The file of a drop on a window: one file only, of a length the program's paths can hold. The
// drop handle stays the window's, which releases it with DragFinish once the drop is handled.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "browser/file_drop.h"
#include "base/app_state.h"
#include "base/message_dialog.h"

int ReadDroppedFile(void* drop, char* path, size_t size, int* x, int* y) {
  if (!path || size == 0) return 0;
  path[0] = '\0';
  if (!drop) return 0;  // a drag from the browser: the browser hands its file over itself
  HDROP handle = static_cast<HDROP>(drop);
  POINT point{};
  DragQueryPoint(handle, &point);
  const UINT files = DragQueryFileA(handle, 0xFFFFFFFF, nullptr, 0);
  int result = 0;
  if (files != 1) {
    ShowAppMessage(MainWindow, "Only single files can be dragged onto this window.", "File Drag Error",
                   MessageOk | MessageIconStop);
  } else {
    char name[1000] = "";
    const UINT n = DragQueryFileA(handle, 0, name, sizeof name);
    if (n >= 256 || n >= size) {
      char text[1100];
      std::snprintf(text, sizeof text, "%s\r\n\r\nThis file name exceeds the 255 character available length.", name);
      ShowAppMessage(MainWindow, text, "File Drag Error", MessageOk | MessageIconStop);
    } else if (n > 0) {
      std::memcpy(path, name, n + 1);
      result = 1;
    }
  }
  if (x) *x = point.x;
  if (y) *y = point.y;
  return result;
}
