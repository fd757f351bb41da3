// The progress dialog of the native build: no window, only a record of what a dialog would show,
// so that the jobs and the dialog's rules run the same everywhere. Tests read the record and can
// act inside the message pump (press Cancel, say).
#pragma once

#include "samples/progress_dialog.h"

struct ProgressDialogView {
  int opened;       // dialogs opened so far
  int closed;       // dialogs closed so far
  int pumps;        // message pumps run
  bool barVisible;
  int percent;
  char caption[ProgressTextSize];
  char mainText[ProgressTextSize];
  char secondText[ProgressTextSize];
};
extern ProgressDialogView ProgressView;

// A test clock for the throttle (null: the real one).
using ProgressClock = uint32_t (*)();
void SetProgressClock(ProgressClock clock);
// Forgets the record and closes a dialog left open.
void ResetProgressView();
