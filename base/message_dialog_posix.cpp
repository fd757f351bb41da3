// Natively there is no window: messages go to the error stream and get their default answer.
#include <cstdio>

#include "base/message_dialog.h"

// False makes ShowMessageDialog drop a message meant for the interface thread and free its copies.
bool PostToMainWindow(unsigned) { return false; }
void EnableMainWindow() {}
void PaintMainWindowNow() {}
void FocusWindow(WindowHandle) {}
void ShowBusyCursor() {}
void ShowArrowCursor() {}
void DisableOtherWindows(int, int) {}
void* GetMessageFont() { return nullptr; }

// The default is the most reserved answer the buttons offer: Cancel where there is one, No for a
// Yes/No question, and OK where nothing can be declined.
int ShowSystemMessageBox(WindowHandle, const char* text, const char* title, unsigned type) {
  std::fprintf(stderr, "[%s] %s\n", title ? title : "", text ? text : "");
  switch (type & 0xF) {
    case MessageOk:
    case MessageOkOkToAll:
      return AnswerOk;
    case MessageOkCancel:
    case MessageYesNoCancel:
    case MessageYesNoAllCancel:
      return AnswerCancel;
    default:
      return AnswerNo;
  }
}

// The owner is passed along but goes unused.
int RunMessageDialog(WindowHandle owner, const char* text, const char* title, unsigned type) {
  return ShowSystemMessageBox(owner, text, title, type);
}
