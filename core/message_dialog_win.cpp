// The Windows side of the message dialog.
#include <windows.h>

#include "core/message_dialog.h"

bool PostToMainWindow(unsigned message) {
  HWND main = static_cast<HWND>(MainWindow);
  // Windows posts a message for a null window to the calling thread's own queue, so the handle is
  // checked first; IsWindow also turns down a destroyed window.
  return main && IsWindow(main) && PostMessageA(main, message, 0, 0);
}

void EnableMainWindow() {
  HWND main = static_cast<HWND>(MainWindow);
  if (main && IsWindow(main)) EnableWindow(main, TRUE);
}

int ShowSystemMessageBox(WindowHandle owner, const char* text, const char* title, unsigned type) {
  return MessageBoxA(static_cast<HWND>(owner), text ? text : "", title ? title : "", type);
}
