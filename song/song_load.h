// Song loading as the rest of the sequencer sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"  // SongLoadRunning: set while a song load runs

// Loads a song file of any accepted version (203 to 223 and 300 to 321) into the model,
// starting offset bytes into the file, and shows it from firstTrack and firstBar. False after a
// message; the song in memory is then the one that was there before.
bool LoadSongFile(const char* path, int32_t offset, int firstTrack, int firstBar);
// The same from a song file image held in memory; path names it in messages and decides the
// mix-file rules.
bool LoadSongImage(const uint8_t* bytes, size_t size, const char* path, int firstTrack,
                   int firstBar);

// Probes every sample track's file after a load (or a save that copied the samples); false when
// the user cancelled the search for a missing file.
bool ProbeAllTrackSamples();

// Brings the records of a song older than version 300 up to the current layout.
void UpgradeV2TrackRecords(int trackCount, int barCount, int version);
