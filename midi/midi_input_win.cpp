// The Windows side of MIDI input: the "Cue on Song Start" prompt's OK button, the active window
// and the wait for the thread's messages.
#include <windows.h>

#include <cstring>

#include "midi/midi_input.h"

namespace {

BOOL CALLBACK FindCuePrompt(HWND window, LPARAM found) {
  char title[64] = {};
  char kind[16] = {};
  GetWindowTextA(window, title, sizeof title);
  GetClassNameA(window, kind, sizeof kind);
  if (std::strcmp(title, "Cue on Song Start") == 0 && std::strcmp(kind, "#32770") == 0 && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

bool PressCuePromptOk() {
  // Only the prompt's own window, of this thread, and only while it exists: a Start that comes
  // while another dialog is active must not press that dialog's OK.
  HWND prompt = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindCuePrompt, reinterpret_cast<LPARAM>(&prompt));
  if (!prompt || !IsWindow(prompt)) return false;
  PostMessageA(prompt, WM_COMMAND, IDOK, 0);
  return true;
}

WindowHandle ActiveTopWindow() { return GetActiveWindow(); }

void WaitForInputMessages(uint32_t ms) { MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT); }
