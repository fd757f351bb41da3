// Note recording as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

extern int16_t NoteRecordingActive;  // note recording runs
extern int16_t NoteRecordingMode;    // 0, 1, 2 or 15; -1 none

// Handles the main window's waiting MIDI input and the note input's waiting keys (called while a
// plug-in waits in its idle request).
void PumpNoteInput();

// The note recorder keeps previews off the MIDI outputs.
bool NoteRecorderSuppressesMidi();

// One key event for the recording track (velocity 0 a key up); keys outside 0..72 only sound.
void RecordNoteInput(int key, int velocity, int rawVelocity);
