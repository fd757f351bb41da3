/*
 * Routes messages to the test hook when one is set and otherwise to the system's box.
 * ShowAppMessage adds a flag that lets one application message be open at a time.
 */
#include "core/message_dialog.h"

#include <atomic>

namespace {
std::atomic<MessageAnswerHook> g_answer_hook{nullptr};
int AppMessageOpen = 0;
}  // namespace

char MessageIconSource[MessageIconSourceSize];

void SetMessageAnswerHook(MessageAnswerHook hook) { g_answer_hook.store(hook); }
MessageAnswerHook GetMessageAnswerHook() { return g_answer_hook.load(); }

int ShowAppMessage(WindowHandle owner, const char* text, const char* title, unsigned type) {
  if (AppMessageOpen) return MessageRefused;
  AppMessageOpen = 1;
  int answer = ShowMessageDialog(MainWindow ? MainWindow : owner, text, title,
                                 type | MessageTaskModal | MessageTopmost);
  AppMessageOpen = 0;
  return answer;
}

int ShowMessageDialog(WindowHandle owner, const char* text, const char* title, unsigned type) {
  // The hook gets the type without ShowAppMessage's two extra bits: a Yes/No question arrives as
  // 0x4, not 0x42004.
  if (MessageAnswerHook hook = g_answer_hook.load())
    return hook(text ? text : "", title ? title : "", type & ~(MessageTaskModal | MessageTopmost));
  return ShowSystemMessageBox(owner, text, title, type);
}
