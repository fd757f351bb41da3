// Plug-in state blocks kept in tracks, and the data folder and first-run marker of the host.
#pragma once

#include <cstdint>

// Frees the track's plug-in state block and its program-name block.
void FreeTrackPluginState(int16_t track);
// Frees the track's program-name block.
void FreeTrackProgramNames(int16_t track);
// Hands every instance owned by track from to track to (a record moved to another index).
void MoveTrackPluginInstances(int16_t from, int16_t to);

// ---- Song file neighbours -------------------------------------------------------------------
// The data folder (the program folder, with its trailing backslash); out holds 260 bytes.
void GetDataFolder(char* out);
// The installer's first-run marker "setup.dat" lies in the program folder.
bool IsFirstRun();
