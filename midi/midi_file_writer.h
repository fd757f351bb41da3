// The Standard MIDI File writer: format 1, 96 ticks per quarter note.
#pragma once

#include <cstdint>

// Writes the song's MIDI tracks (track -1) over bars firstBar..lastBar (lastBar below firstBar:
// to the song's last bar) to the file chosen in the last file dialog; or one track's sequence
// over those bars of its sequence, only the rows lowRow..highRow, to a file asked for here with
// the MIDI export dialog (kind 80), whose channel and program it takes. 1 when written; 0 when
// the dialog was cancelled or the message was shown.
int WriteMidiFile(int track, int firstBar, int lastBar, int lowRow, int highRow);
// The same to a path given (the one-track export with the dialog's last choices).
int WriteMidiFileTo(const char* path, int track, int firstBar, int lastBar, int lowRow, int highRow);
