// The one modeless progress dialog that long jobs run under, with its cancel flag.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/app_state.h"

struct ProgressDialogStateRecord {
  std::atomic<int16_t> Cancel;  // 0 running, 1 cancelled, 2 save (or a job's own stop)
  WindowHandle Dialog;          // null while no dialog is open
};
extern ProgressDialogStateRecord ProgressDialogState;

void OpenProgressDialog(WindowHandle owner, const char* title);
// percent, bar (-1 hides the bar), main text, second text (may be null), throttle in ms.
void UpdateProgressDialog(int16_t percent, int16_t bar, const char* text, const char* secondText,
                          int16_t throttle);
void CloseProgressDialog();
// Removes and dispatches the thread's waiting messages; Enter or Esc sets the cancel flag.
void PumpProgressMessages();
