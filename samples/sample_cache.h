// The rendered-sample cache as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// Stores a note's trigger length and drops the track's cached renders that it outgrows.
void SetTrackItemLength(int16_t track, int note, int16_t length);
