// The export of the song's MIDI tracks as a Standard MIDI File.
#pragma once

// ---- Song export neighbours ----------------------------------------------------------------------
// Writes every MIDI track of the song into a Standard MIDI File; false when nothing was written.
bool WriteMidiFile(const char* path);
