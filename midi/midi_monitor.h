// The MIDI input monitor window.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Destroys the monitor window when it is open.
void CloseMidiMonitor();

// Opens the monitor window.
void OpenMidiMonitor();

// ---- Edit menu neighbours ------------------------------------------------------------------------
// The monitor window is open.
bool IsMidiMonitorOpen();
