// The audio recording window.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Closes the recording window when it is open.
void CloseRecordingWindow();
// The recording window (an HWND), null while it is closed.
extern void* RecordingWindowHandle;

// Recording is armed: the recording step also runs while playing.
extern int16_t RecordingArmed;
// The recording step when the record inputs run; 1 when every set is idle.
int RecordStepIfRunning();
