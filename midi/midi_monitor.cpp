// The MIDI Input Monitor's lines and its opening and closing; the dialog itself is the
// platform's (midi_monitor_win.cpp).
#include "midi/midi_monitor.h"

#include <cstdio>

#include "base/message_dialog.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"

// Turns packed MIDI messages into text lines for a log window and keeps the one handle that tells
// whether that window is open. A message reaches LogMidiMonitorMessage, is formatted on the stack
// and goes on to the platform's AddMidiMonitorLine; while the handle is null it is dropped before
// any formatting.
WindowHandle MidiMonitorWindow = nullptr;
int16_t MidiMonitorLines = 0;

bool FormatMidiMonitorLine(uint32_t message, char* text, int size) {
  if (!text || size <= 0) return false;
  text[0] = 0;
  const int status = message & 0xFF;
  const int channel = (message & 0x0F) + 1;
  const int data1 = (message >> 8) & 0xFF;
  const int data2 = (message >> 16) & 0xFF;
  // The high nibble picks the kind and the low nibble the channel, shown from 1: 0x00643C90 gives
  // Note On, channel 1, note 60, velocity 100.
  switch (status & 0xF0) {
    case 0x90: std::snprintf(text, size, "<Note On> - Channel %d - Note %d - Velocity %d", channel, data1, data2); return true;
    case 0x80: std::snprintf(text, size, "<Note Off> - Channel %d - Note %d - Velocity %d", channel, data1, data2); return true;
    case 0xB0: std::snprintf(text, size, "<Controller> - Channel %d - Controller %d - Value %d", channel, data1, data2); return true;
    case 0xE0: std::snprintf(text, size, "<Pitch Bend> - Channel %d - MSB %d - LSB %d", channel, data2, data1); return true;
    default: break;
  }
  if (status == 0xFA) {
    std::snprintf(text, size, "Midi Clock Start");
    return true;
  }
  if (status == 0xFC) {
    std::snprintf(text, size, "Midi Clock Stop");
    return true;
  }
  return false;
}

void OpenMidiMonitor() {
  if (MidiMonitorWindow) {
    CloseMidiMonitor();
    return;
  }
  if (!MidiInputChosen()) {
    ShowAppMessage(MainWindow, "You should select a midi input device from the midi menu before using this option",
                   "Midi Input Monitor", MessageOk | MessageIconInformation);
    return;
  }
  MidiMonitorLines = 0;
  YieldToAudioEngine();
  MidiMonitorWindow = CreateMidiMonitorWindow(MainWindow);
}

void CloseMidiMonitor() {
  if (!MidiMonitorWindow) return;
  WindowHandle w = MidiMonitorWindow;
  // Cleared before the window is destroyed, so a message logged or a second close arriving
  // meanwhile finds no window.
  MidiMonitorWindow = nullptr;
  DestroyMidiMonitorWindow(w);
}

bool IsMidiMonitorOpen() { return MidiMonitorWindow != nullptr; }

void LogMidiMonitorMessage(uint32_t message) {
  if (!MidiMonitorWindow) return;
  char line[96];
  if (!FormatMidiMonitorLine(message, line, sizeof line)) return;
  // The count before the increment is the zero-based index of this line, so the newest line is
  // selected.
  AddMidiMonitorLine(MidiMonitorWindow, line, MidiMonitorLines);
  ++MidiMonitorLines;
}
