// The note window as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

struct NoteEvent;

extern int16_t NoteWindowTrack;        // track shown, -1 when closed (the current edit track)
extern int16_t NoteWindowKeyNames;     // named keys shown (drum or section names), 0 none
extern int16_t NoteWindowTriggerLength;  // default trigger length of new notes, 1/1920 bar
extern NoteEvent* NoteWindowWorkingCopy;  // the notes copy of a held repeat button, or null

// ---- MIDI sound file drum names ----------------------------------------------------------------
// Reads the drum names of a MIDI sound file into the key-name table (mode 2: the note window's);
// 1 when any name was read.
int LoadSoundFileDrumNames(int mode, const char* file);
