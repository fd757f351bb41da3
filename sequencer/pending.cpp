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
bool CloseKeyboardWindow(int) { return true; }
bool KeyboardWindowCapturesKeys() { return false; }
int KeyboardRecordingMode() { return -1; }
int KeyboardRecordSubMode() { return -1; }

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

// ---- Plug-in automation recording neighbours ---------------------------------------------------
#include "sequencer/note_window.h"

// ---- Note preview neighbours ----------------------------------------------------------------
#include "sequencer/keyboard_window.h"
#include "sequencer/note_recording.h"
bool KeyboardWindowExists() { return false; }
bool NoteInputGoesToKeyboard() { return false; }
int KeyboardWindowOctave() { return 2; }
void RecordKeyboardNote(int, int) {}

// ---- Song window neighbours ----------------------------------------------------------------------
#include "sequencer/note_window.h"

void OpenPatternEditor(int) {}
void OpenMultiSampleEditor(int16_t) {}
#include "sequencer/keyboard_window.h"
void OpenKeyboardWindow(int) {}
void RedrawKeyboardWindow() {}
void RequestTrackSoundRefresh(int16_t) {}
