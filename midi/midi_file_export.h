// The export of the song's MIDI tracks as a Standard MIDI File.
#pragma once

// Writes every MIDI track of the song over the selected bars (the whole song without a
// selection) into a Standard MIDI File; false when nothing was written (the message was shown).
bool WriteMidiFile(const char* path);
