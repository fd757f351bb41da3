// The track windows: pattern editors, plug-in windows, note window, mixer window, wave editor.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Closes the track windows of a track (-1 every track).
void CloseTrackWindows(int track);
