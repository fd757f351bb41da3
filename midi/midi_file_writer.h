// The Standard MIDI File writer: format 1, 96 ticks per quarter note.
#pragma once

#include <cstdint>

// Writes the song's MIDI tracks (track -1) over bars firstBar..lastBar (lastBar below firstBar:
// to the song's last bar), or one track's sequence with the export channel and program below and
// only the rows lowRow..highRow, to path. 1 when written; otherwise the message was shown.
int WriteMidiFile(const char* path, int track, int firstBar, int lastBar, int lowRow, int highRow);
// The export program + 1 of the one-track export (0 none); its channel is MidiWriterChannel.
extern int16_t MidiWriterProgram;

