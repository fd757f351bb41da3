/*
 * Turns a job's progress reports into changes of the open dialog: each passes the throttle, sets
 * the bar, repaints only texts that differ from the remembered ones, then pumps messages and
 * redraws. The shared state record carries the last texts and time between calls.
 */
#include "samples/progress_dialog.h"

#include <cstdio>
#include <cstring>

#include "song/open_songs.h"


ProgressDialogStateRecord ProgressDialogState{};

namespace {

ProgressPumpHook g_pumpHook = nullptr;

// Cuts text to 255 characters plus the terminator; slot must hold ProgressTextSize bytes.
void Remember(char* slot, const char* text) {
  std::snprintf(slot, ProgressTextSize, "%s", text);
}

}  // namespace

void UpdateProgressDialog(int16_t percent, int16_t bar, const char* text, const char* secondText,
                          int16_t throttle) {
  ProgressDialogStateRecord& s = ProgressDialogState;
  if (!s.Dialog) return;
  if (throttle > 0) {
    const uint32_t now = progress_platform::Now();
    // Unsigned subtraction survives a clock wrap: last 0xFFFFFFF0, now 0x10 gives 32 ms. A skipped
    // update pumps no messages either.
    if (now - s.LastUpdateTime < static_cast<uint32_t>(throttle)) return;
    s.LastUpdateTime = now;
  }
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  if (!text) text = "";
  char main[ProgressTextSize];
  if (bar < 0) {
    progress_platform::ShowBar(s.Dialog, false, 0);
    Remember(main, text);
  } else {
    progress_platform::ShowBar(s.Dialog, true, percent);
    std::snprintf(main, sizeof main, "%s bar %d", text, bar);
  }
  const bool paintSecond = secondText && !SamePath(secondText, s.SecondText);
  const bool paintMain = !SamePath(main, s.MainText);
  if (paintSecond) {
    progress_platform::PaintText(s.Dialog, ProgressSecondTextId, secondText);
    Remember(s.SecondText, secondText);
  }
  if (paintMain) {
    progress_platform::PaintText(s.Dialog, ProgressMainTextId, main);
    Remember(s.MainText, main);
  }
  PumpProgressMessages();
  // Tested again because messages dispatched by the pump can close the dialog.
  if (s.Dialog) progress_platform::Repaint(s.Dialog);
}

void SetProgressPumpHook(ProgressPumpHook hook) { g_pumpHook = hook; }

namespace progress_platform {
void RunPumpHook() {
  if (g_pumpHook) g_pumpHook();
}
}  // namespace progress_platform
