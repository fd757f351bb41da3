// Sequence files (".seq"): read only, into one track.
#pragma once

#include <cstdint>

// Loads a sequence file's notes and step settings into a track; fromGrid is 1 for a drop on the
// arrangement grid, 0 for one elsewhere (the caller holds the Mixer).
void LoadSequenceFile(const char* path, int16_t track, int fromGrid);

// Turns a sound file (wav or mp3) into level steps of the note window's current track.
void ConvertSampleToSequence(const char* path);
