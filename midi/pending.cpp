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

// ---- Note input routing ---------------------------------------------------------------------------
// Until the input target is chosen, notes reach the one target there is: note recording, with
// the key rows of the note window's shown keys (all 73 rows from note 12, 25 rows from note 36,
// else 13 rows from note 48).
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
void DispatchNoteInput(int note, int on, int velocity, int) {
  if (!NoteRecordingActive) return;
  const int shown = NoteView.keysShown, first = NoteView.lowestKey;
  int row = -1;
  if (shown == 73) row = note - 12;
  else if (shown == 25 && note >= 36 && note <= 60) row = first + note - 36;
  else if (shown != 25 && note >= 48 && note <= 60) row = first + note - 48;
  if (row < first || row >= first + shown) return;
  RecordNoteInput(row, on ? (velocity > 0 ? velocity : 127) : 0, on ? velocity : 0);
}
