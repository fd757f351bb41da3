// The MIDI input monitor window.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Destroys the monitor window when it is open.
void CloseMidiMonitor();

// Opens the monitor window.
void OpenMidiMonitor();

// ---- Edit menu neighbours ------------------------------------------------------------------------
// The monitor window is open.
bool IsMidiMonitorOpen();

// ---- Plug-in automation recording neighbours ---------------------------------------------------
// Adds a line for a short MIDI message (status in the low byte) when the monitor is open.
void LogMidiMonitorMessage(uint32_t message);
