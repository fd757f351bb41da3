// Calls into parts of the MIDI subsystem that are not built yet: each does the safe nothing.
#include "midi/midi_output.h"
#include "midi/sound_files.h"

// ---- Sound lists ------------------------------------------------------------------------------
void BuildDefaultSoundList(int, int, int) {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_monitor.h"

void OpenMidiInput() {}
void CloseMidiInput() {}
void CloseMidiMonitor() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "midi/midi_input.h"
#include "midi/midi_monitor.h"
#include "midi/midi_instruments.h"

void CheckInputTargetWindow(WindowHandle) {}
void RetargetInputAfterFocus() {}
void UpdateInputTarget(int) {}
void HandleMidiInputMessage(uint32_t) {}
void OnMidiInLongData(int) {}
int16_t MidiPlayThroughActive = 0;
void OpenMidiMonitor() {}
void OpenMidiInstrumentsDialog() {}

// ---- Song file neighbours -------------------------------------------------------------------
#include "midi/midi_instruments.h"

char GmSamplesListPath[GmSamplesPathSize] = "";

// ---- Edit menu neighbours ------------------------------------------------------------------------
#include "midi/midi_monitor.h"
bool IsMidiMonitorOpen() { return false; }

// ---- Plug-in automation recording neighbours ---------------------------------------------------
#include "midi/midi_monitor.h"
void LogMidiMonitorMessage(uint32_t) {}

// ---- Note preview neighbours ----------------------------------------------------------------
#include "midi/midi_file_preview.h"
#include "midi/midi_input.h"
#include "midi/midi_output.h"
void SendMidiShortMessage(int, uint32_t) {}
bool IsMidiOutPortInUse(int) { return false; }
TrackRecord* PlayThroughTarget() { return nullptr; }

// ---- Song window neighbours: the preview panel of the Midi Browser ---------------------------
#include "midi/midi_browser.h"

int16_t PreviewSliderFlags = 0;
int16_t MidiBrowserVelocity = 64;
void OpenMidiBrowser(int16_t) {}
