// The note window as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

#include "core/app_state.h"

struct NoteEvent;

extern int16_t NoteWindowTrack;        // track shown, -1 when closed (the current edit track)
extern int16_t NoteWindowKeyNames;     // named keys shown (drum or section names), 0 none
extern int16_t NoteWindowTriggerLength;  // default trigger length of new notes, 1/1920 bar
extern NoteEvent* NoteWindowWorkingCopy;  // the notes copy of a held repeat button, or null

// ---- MIDI sound file drum names ----------------------------------------------------------------
// Reads the drum names of a MIDI sound file into the key-name table (mode 2: the note window's);
// 1 when any name was read.
int LoadSoundFileDrumNames(int mode, const char* file);
// Resizes the note editor's item buffer (0 frees it).
void ResizeNoteClipboard(int bytes);

// The note or pattern editor plays on its own.
bool EditorsPlayOnTheirOwn();
// The note-recording upkeep (force 0 from the timer).
void RecordingUpkeep(int force);

// Note recording runs in the note window.
extern int16_t NoteRecordingActive;
// Removes the note window's hover mark.
void ClearNoteWindowHover();
// Ends note recording in the note window.
void StopNoteRecordingMode();
// Makes a bar visible in the note window and, when asked, in the pattern editors.
void ShowBarInSequencerWindows(int bar, int patternEditors);
// The key handler shared by the tool windows; 1 when it took the key.
int HandleCommonKeyDown(WindowHandle window, int key, int down);
// The handler of TrackSoundRefreshMessage: refreshes the remembered track's sound.
void RefreshTrackSound();
// What the Edit menu works on: 0 song bars, 1 notes, 2 effects sequence, 3 effect bar levels, 4 pattern editor.
int16_t GetNoteEditTarget();
// The note window's and the pattern editor's Edit commands.
void EditNotesCommand(int command);
void EditPatternStepsCommand(int command);

// ---- Song file neighbours -------------------------------------------------------------------
// Recomputes a track's sequence length in bars from its last note or control event.
void UpdateSequenceLength(int16_t track);
