// The transport: playing state, the song cursor and the stop of playback.
#pragma once

#include <cstdint>

extern int16_t IsPlaying;   // song playback runs
extern int16_t CurrentBar;  // cursor bar, 0-based

// Stops playback; a non-zero displayMode updates the displays as it stops.
void StopPlay(int displayMode);
// Refreshes the main window's title (-1 the current song).
void UpdateMainTitle(int songIndex);

// Stops playback and resets the engine, preview and MIDI state; with 1 also rebuilds effects,
// track use and meters.
void StopAndResetPlayback(int flag);
// Moves the song cursor to a bar (beat 1).
void SetCurrentBar(int bar);
