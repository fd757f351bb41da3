// Bar edits of the song grid that may run while the song plays: the bar header's live "&Insert
// Copy" and "&Delete" (declared in song_mixer.h) and the Song Mixer's on/off box, which clears or
// fills a track's cells in the bars the mixer shows. Each keeps every sound run whole: a run is a
// start cell (1) followed by its continuations (2, 3, ... up to the sound's length in bars).
#pragma once

#include <cstdint>

#include "mixer/song_mixer.h"

// The bars the Song Mixer's on/off box works on: the bar selection, or without one the block of 8
// bars that holds the current bar.
void ShownBarRange(int* first, int* count);
// Clears or fills a track's cells in the shown bars; a section track stands for every track below
// it up to the next section track. Fill takes the nearest block of the range's length that holds
// the sound as its model.
void ClearTrackInShownBars(int16_t track);
void FillTrackInShownBars(int16_t track);
