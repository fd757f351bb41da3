// Calls into parts of the MIDI subsystem that are not built yet: each does the safe nothing.
#include "midi/midi_output.h"
#include "midi/sound_files.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"

// ---- XG effects and the SysEx queue -----------------------------------------------------------
bool XgEffectsInUse() { return false; }
int GetXgEffectBlock(int16_t) { return -1; }
int GetXgEffectTypePosition(int16_t, int) { return 0; }
int GetXgEffectTypeAtPosition(int16_t, int) { return 0; }
void LoadXgEffectDefaults(int16_t) {}
void ResetXgState() {}
void SendXgPartAssignments() {}
void ReleaseXgSysEx() {}
void ReleaseSentSysExHeaders() {}
void SendNextXgSysEx(int, uint32_t) {}
void SendDueSysEx() {}
void SendXgPartEffectSend(int, int, int32_t, int) {}
void WriteXgEffectBlock(int, int, int32_t, const int16_t*) {}
void ResetXgInsertionPart(int, int, int, int32_t) {}


// ---- Application shell neighbours ---------------------------------------------------------
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_monitor.h"

void OpenMidiInput() {}
void CloseMidiInput() {}
void LearnCentreNote(int) {}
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
