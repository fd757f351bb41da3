// The one modeless progress dialog that long jobs run under, with its cancel flag. The jobs run
// on the user-interface thread; each update pumps the thread's messages, so the timer and the
// other windows go on meanwhile.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/app_state.h"

constexpr int ProgressTextSize = 256;

struct ProgressDialogStateRecord {
  std::atomic<int16_t> Cancel;  // 0 running, 1 cancelled, 2 save (or a job's own stop)
  WindowHandle Dialog;          // null while no dialog is open
  WindowHandle Owner;           // the window the dialog was opened over
  uint32_t LastUpdateTime;      // the clock at the last update that passed its throttle
  char MainText[ProgressTextSize];    // shown in the main text line
  char SecondText[ProgressTextSize];  // shown in the second text line
};
extern ProgressDialogStateRecord ProgressDialogState;

// Control ids of the dialog templates.
constexpr int ProgressMainTextId = 1004;
constexpr int ProgressSecondTextId = 1007;
constexpr int ProgressBarId = 1058;
constexpr int ProgressSaveButtonId = 3;
constexpr int ProgressCancelButtonId = 2;

// Opens the dialog with a progress bar over owner; while one is open only renames it.
void OpenProgressDialog(WindowHandle owner, const char* title);
// A waiting message without a progress bar, over the main window (the other windows disabled).
void OpenNoticeDialog(const char* title);
// The same, leaving the other windows enabled.
void OpenNonModalNoticeDialog(const char* title);
// percent (above 100 shows a full bar), bar (-1 hides the bar and shows the text alone, else the
// text reads "<text> bar <bar>"), main text, second text (may be null), throttle in ms (0 none:
// an update sooner than that after the last one does nothing at all).
void UpdateProgressDialog(int16_t percent, int16_t bar, const char* text, const char* secondText,
                          int16_t throttle);
void CloseProgressDialog();
// Removes and dispatches the thread's waiting messages; Enter or Esc sets the cancel flag. With
// dialogMouseOnly, mouse clicks aimed at windows other than the dialog and its controls are
// dropped (nothing else of the program is started meanwhile).
void PumpProgressMessages(bool dialogMouseOnly = false);

// Tests act inside the message pump of an open dialog (press Cancel, say); null: nothing.
using ProgressPumpHook = void (*)();
void SetProgressPumpHook(ProgressPumpHook hook);

// What the platform's dialog does for the updates above.
namespace progress_platform {
// The clock of the throttle, in milliseconds.
uint32_t Now();
// Shows the progress bar at a percent, or hides it.
void ShowBar(WindowHandle dialog, bool show, int percent);
// Puts a text into control 1004 or 1007.
void PaintText(WindowHandle dialog, int control, const char* text);
// Redraws the dialog at once.
void Repaint(WindowHandle dialog);
// Runs the test's pump hook, when one is set (each pump of an open dialog).
void RunPumpHook();
}  // namespace progress_platform
