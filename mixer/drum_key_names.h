// The names of the 73 keys of a drum or multisample track, as the note window's key strip and the
// note settings page show them.
#pragma once

#include <cstdint>

constexpr int DrumKeyCount = 73;     // key = index + 36
constexpr int DrumKeyNameSize = 21;  // at most 20 characters, terminated
extern char DrumKeyNames[DrumKeyCount][DrumKeyNameSize];

// Clears the names and fills them for a track: kit and multisample keys from the key map, a MIDI
// sound file's drum names, an instrument's plug-in key names; a cutoff track takes its owner's.
// Returns whether names were filled (a kit or multisample track always counts as named).
int BuildDrumKeyNames(int16_t track);
