/*
 * Keeps the dialog's state in memory, with a non-null ProgressDialogState.Dialog as the sole mark
 * that it is open. The open calls share one helper that resets that state and ProgressView, and
 * the progress_platform functions then write bar and text into the view. Closing clears only the
 * handle and counts, so the last texts stay readable until the next opening or ResetProgressView.
 */
#include "samples/progress_dialog_posix.h"

#include <chrono>
#include <cstdio>
#include <cstring>

ProgressDialogView ProgressView{};

namespace {

ProgressClock g_clock = nullptr;
int g_dialogToken = 0;

void Open(const char* title) {
  ProgressDialogStateRecord& s = ProgressDialogState;
  // A second open only renames the dialog: texts, a pending Cancel and the opened count survive.
  if (s.Dialog) {
    std::snprintf(ProgressView.caption, sizeof ProgressView.caption, "%s", title ? title : "");
    return;
  }
  s.Cancel.store(0);
  s.MainText[0] = 0;
  s.SecondText[0] = 0;
  // The token's address serves only as a non-null handle; its value is not used.
  s.Dialog = &g_dialogToken;
  ++ProgressView.opened;
  ProgressView.barVisible = true;
  ProgressView.percent = 0;
  ProgressView.mainText[0] = 0;
  ProgressView.secondText[0] = 0;
  std::snprintf(ProgressView.caption, sizeof ProgressView.caption, "%s", title ? title : "");
}

}  // namespace

void SetProgressClock(ProgressClock clock) { g_clock = clock; }

void ResetProgressView() {
  ProgressDialogState.Dialog = nullptr;
  ProgressDialogState.Owner = nullptr;
  ProgressDialogState.LastUpdateTime = 0;
  ProgressDialogState.MainText[0] = 0;
  ProgressDialogState.SecondText[0] = 0;
  ProgressView = ProgressDialogView{};
}

void OpenProgressDialog(WindowHandle owner, const char* title) {
  // Must precede Open, which sets Dialog and would make this test fail.
  if (!ProgressDialogState.Dialog) ProgressDialogState.Owner = owner;
  Open(title);
}
void OpenNoticeDialog(const char* title) {
  Open(title);
  ProgressView.barVisible = false;
}
void OpenNonModalNoticeDialog(const char* title) {
  Open(title);
  ProgressView.barVisible = false;
}

void CloseProgressDialog() {
  if (!ProgressDialogState.Dialog) return;
  ProgressDialogState.Dialog = nullptr;
  ++ProgressView.closed;
}

void PumpProgressMessages(bool) {
  if (!ProgressDialogState.Dialog) return;
  ++ProgressView.pumps;
  progress_platform::RunPumpHook();
}

namespace progress_platform {

uint32_t Now() {
  if (g_clock) return g_clock();
  // The cast keeps the low 32 bits, so the milliseconds wrap after about 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}
void ShowBar(WindowHandle, bool show, int percent) {
  ProgressView.barVisible = show;
  // Hiding the bar keeps its last percent.
  if (show) ProgressView.percent = percent;
}
void PaintText(WindowHandle, int control, const char* text) {
  char* slot = control == ProgressSecondTextId ? ProgressView.secondText : ProgressView.mainText;
  std::snprintf(slot, ProgressTextSize, "%s", text);
}
void Repaint(WindowHandle) {}

}  // namespace progress_platform
