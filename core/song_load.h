// Song loading as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// Set while a song load runs; the engine and several editors skip work meanwhile.
extern int16_t SongLoadRunning;

// Loads a song file into the current song (from offset bytes into the file) and shows it with the
// given view origin; false when the file could not be loaded.
bool LoadSongFile(const char* path, int32_t offset, int firstTrack, int firstBar);
