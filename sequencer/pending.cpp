// Parts of the note and pattern sequencers that are not built yet: each does the safe nothing.
#include "sequencer/note_window.h"

// ---- Engine neighbours: the "Preview" thread, note recording ---------------------------------
#include "sequencer/note_recording.h"
#include "sequencer/recording_playback.h"


// ---- MIDI sound file drum names ----------------------------------------------------------------
int LoadSoundFileDrumNames(int, const char*) { return 0; }
// ---- Application shell neighbours ---------------------------------------------------------
#include "sequencer/track_windows.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_window.h"
#include "sequencer/metronome.h"

void CloseTrackWindows(int) {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "sequencer/note_window.h"


// ---- Application shell neighbours ---------------------------------------------------------
#include "sequencer/note_window.h"

void RefreshTrackSound() {}
void EditPatternStepsCommand(int) {}



// ---- Undo history and Edit menu neighbours ---------------------------------------------------
#include "sequencer/note_window.h"
const NoteEvent* NoteClipboardNotes(int* count) {
  if (count) *count = 0;
  return nullptr;
}
void PatternEditorMenuCommand(int) {}
void SetNoteLengthChoice(int) {}
void RefreshEffectsToolbox() {}

// ---- Plug-in automation recording neighbours ---------------------------------------------------
#include "sequencer/note_window.h"

// ---- Note preview neighbours ----------------------------------------------------------------
#include "sequencer/keyboard_window.h"
#include "sequencer/note_recording.h"

// ---- Song window neighbours ----------------------------------------------------------------------
#include "sequencer/note_window.h"

void OpenPatternEditor(int) {}
void OpenMultiSampleEditor(int16_t) {}
#include "sequencer/keyboard_window.h"
void RequestTrackSoundRefresh(int16_t) {}
