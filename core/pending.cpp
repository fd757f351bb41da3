// Calls into parts of the core that are not built yet: each does the safe nothing.
#include "core/message_dialog.h"

namespace {
MessageAnswerHook g_answer_hook = nullptr;
}

void SetMessageAnswerHook(MessageAnswerHook hook) { g_answer_hook = hook; }
MessageAnswerHook GetMessageAnswerHook() { return g_answer_hook; }

int ShowAppMessage(WindowHandle, const char* text, const char* title, unsigned type) {
  if (g_answer_hook) return g_answer_hook(text, title, type);
  return 0;
}
