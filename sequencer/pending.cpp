// Parts of the note and pattern sequencers that are not built yet: each does the safe nothing.
#include "sequencer/note_window.h"

// ---- Song model neighbours ------------------------------------------------------------------
int16_t NoteWindowTrack = -1;
int16_t NoteWindowKeyNames = 0;
int16_t NoteWindowTriggerLength = 0;
NoteEvent* NoteWindowWorkingCopy = nullptr;

// ---- Engine neighbours: the "Preview" thread, note recording ---------------------------------
#include "sequencer/note_recording.h"
#include "sequencer/recording_playback.h"

int16_t NoteRecordingActive = 0;
int16_t NoteRecordingMode = -1;
uint32_t RenderPreviewBuffer() { return 10; }

// ---- MIDI sound file drum names ----------------------------------------------------------------
int LoadSoundFileDrumNames(int, const char*) { return 0; }
