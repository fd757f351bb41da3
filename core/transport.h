// The transport: playing state, the song cursor and the stop of playback.
#pragma once

#include <cstdint>

extern int16_t IsPlaying;   // song playback runs
extern int16_t CurrentBar;  // cursor bar, 0-based

// Stops playback; a non-zero displayMode updates the displays as it stops.
void StopPlay(int displayMode);
// Refreshes the main window's title (-1 the current song).
void UpdateMainTitle(int songIndex);
