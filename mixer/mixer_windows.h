// The mixer windows as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Closes every mixer window and the tool windows that go with them.
void CloseAllMixerWindows();

// Commits the tracks' pending mixer changes.
void CommitPendingTrackChanges();

// Opens the MP3 emulator.
void OpenMp3Emulator();

// ---- Edit menu neighbours ------------------------------------------------------------------------
// The MP3 emulator window is open.
bool IsMp3EmulatorOpen();
