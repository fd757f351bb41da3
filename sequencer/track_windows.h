// The windows that show one track: its pattern editors, its plug-in editors, the note window,
// the mixer's pages of the track (track settings, note settings, equaliser, plug-in page) and the
// wave editor. They close together when the track changes kind, moves or goes away.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Every track, for CloseTrackWindows (as is any negative track).
constexpr int AllTrackWindows = 0x8000;

// Closes the windows of a track (-1 or AllTrackWindows: of every track), then chooses the input
// target again, since a closed window may have had the keys.
void CloseTrackWindows(int track);
// Closes the windows of every track from `first` to the last (the tracks that move when tracks
// are inserted or removed at `first`), then chooses the input target again.
void CloseTrackWindowsFrom(int first);
// Closes the windows of every track but `track` (a browser choosing that track's sound keeps its
// own editors), then chooses the input target again.
void CloseOtherTrackWindows(int track);
