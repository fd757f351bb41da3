// The "Midi Input Monitor": a small modeless dialog (template 223, list box 1069) that lists the
// MIDI messages arriving from the input device, one line each, newest selected, and the
// controller messages plug-ins send back to the host.
#pragma once

#include <cstdint>

#include "base/app_state.h"

constexpr int MidiMonitorDialogId = 223;
constexpr int MidiMonitorListId = 1069;

// Destroys the monitor window when it is open (also at exit and when the colour scheme changes).
void CloseMidiMonitor();

// Opens the monitor window, or closes it when it is open.
void OpenMidiMonitor();

// ---- Edit menu neighbours ------------------------------------------------------------------------
// The monitor window is open.
bool IsMidiMonitorOpen();

// ---- Plug-in automation recording neighbours ---------------------------------------------------
// Adds a line for a short MIDI message (status in the low byte) when the monitor is open.
void LogMidiMonitorMessage(uint32_t message);

// The line of a message; false for a message the monitor does not list.
bool FormatMidiMonitorLine(uint32_t message, char* text, int size);

// The window and the lines added since it opened.
extern WindowHandle MidiMonitorWindow;
extern int16_t MidiMonitorLines;

// What the platform does: the dialog made and shown (null when it cannot be), destroyed, and a
// line appended with the entry at `select` selected.
WindowHandle CreateMidiMonitorWindow(WindowHandle owner);
void DestroyMidiMonitorWindow(WindowHandle window);
void AddMidiMonitorLine(WindowHandle window, const char* line, int select);
