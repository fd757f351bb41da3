// Calls into parts of the MIDI subsystem that are not built yet: each does the safe nothing.
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"

// ---- Song model neighbours ------------------------------------------------------------------
bool IsSampleSetMidiTrack(int16_t) { return false; }
bool MidiFileExportRunning() { return false; }
bool XgEffectsInUse() { return false; }
int GetXgEffectBlock(int16_t) { return -1; }
int GetXgEffectTypePosition(int16_t, int) { return 0; }
int GetXgEffectTypeAtPosition(int16_t, int) { return 0; }
void LoadXgEffectDefaults(int16_t) {}

// ---- Engine neighbours: the "Midi" thread ---------------------------------------------------
uint32_t MidiPortStartTimes[MidiOutPortCount];
void MidiOutputTick() {}
bool AreMidiOutputsOpen() { return false; }
bool IsAnyMidiOutPortInUse() { return false; }

// ---- Output devices and instruments (timing offset command) ----------------------------------
char MidiOutputDeviceNames[MidiOutPortCount][MidiDeviceNameSize];
int32_t MidiDeviceStartOffsets[MidiOutPortCount];
int16_t MidiInstrumentPorts[MidiInstrumentCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// ---- Application shell neighbours ---------------------------------------------------------
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_monitor.h"

void OpenMidiInput() {}
void CloseMidiInput() {}
void ReadMidiConfig() {}
void CloseMidiMonitor() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "midi/midi_file_preview.h"

bool MidiFilePreviewRunning() { return false; }
void PreviewMidiTick() {}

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
void ChooseSoundsFolder() {}

// ---- Song file neighbours -------------------------------------------------------------------
#include "midi/midi_instruments.h"

char GmSamplesListPath[GmSamplesPathSize] = "";
int16_t FindDefaultMidiInstrument() { return -1; }
const char* MidiInstrumentControllerName(int, int) { return nullptr; }
void RefreshTrackMidiSounds(int16_t) {}
void ReloadAllSampleSets() {}
int16_t ScaleControllerLog(int value) { return static_cast<int16_t>(value); }

// ---- Effect chain neighbours: no instrument defines effect entries yet ----------------------
#include "midi/midi_instruments.h"

bool GetMidiEffectEntry(int, int, char* name, int size, int16_t* valueController) {
  if (name && size > 0) name[0] = 0;
  if (valueController) *valueController = -1;
  return false;
}
int16_t MidiEffectEntryController(int, int) { return -1; }
const char* MidiInstrumentName(int) { return ""; }

// ---- Engine neighbours: tracks' MIDI ----------------------------------------------------------
#include "core/song_model.h"

// The clamp is plain arithmetic on the track record, whole here already.
int ClampNoteVelocity(int velocity, int16_t track) {
  int base = 64;
  if (TrackTable && track >= 0 && track < SongHead.TrackCount) base = Track(track).Velocity;
  int v = base + velocity;
  return v < 1 ? 1 : v > 127 ? 127 : v;
}
bool OpenMidiOutputs(int16_t, int) { return false; }
void QueueMidiForPosition(int32_t) {}
void ResyncMidiPortClocks() {}
void SendDueSysEx() {}

// ---- Edit menu neighbours ------------------------------------------------------------------------
#include "midi/midi_monitor.h"
bool IsMidiMonitorOpen() { return false; }

// ---- Plug-in automation recording neighbours ---------------------------------------------------
#include "midi/midi_monitor.h"
void LogMidiMonitorMessage(uint32_t) {}
