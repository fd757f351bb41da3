// Song loading as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// Set while a song load runs; the engine and several editors skip work meanwhile.
extern int16_t SongLoadRunning;
