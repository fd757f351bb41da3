// The song mixer as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

extern int16_t SongMixerRecording;  // song-mixer recording is on
extern int16_t SongMixerView;       // the song mixer's view; 0 to 2 are the sound views, -1 closed
