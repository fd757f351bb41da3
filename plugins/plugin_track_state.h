// Plug-in state moved between an instance and its track, as the rest of the host calls it.
#pragma once

#include <cstdint>

// Brings a track's stored plug-in state into its instance (and sets the instance's owner).
void RestoreTrackPluginState(int16_t track, int force);
// Stores an instance's state into its track.
void SaveTrackPluginState(int16_t track, int force);
