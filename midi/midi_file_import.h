// The import of a Standard MIDI File into new MIDI tracks.
#pragma once

struct MidiFileImage;

// Reads a file into image; 0 after its message ("Midi File Import").
int ReadMidiFile(const char* path, MidiFileImage* image);
// Imports the whole file into new MIDI tracks from row on; the number of tracks made.
int ImportMidiFile(const char* path, int row);
// The same from an image already read.
int ImportMidiImage(const MidiFileImage& image, int row, const char* name);
// A track's note-length code and step divisor from its longest note.
void SetImportedNoteLengths(int track);
