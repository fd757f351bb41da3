// The transport: playing state, the song cursor and the stop of playback.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int16_t> IsPlaying;  // song playback runs (read by the worker threads)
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
// Set while the main timer's tick runs (guards it against re-entry).
extern std::atomic<int16_t> TimerBusy;
// 1 when the main timer has not ticked for more than 200 ms while it should have.
int IsTimerStalled();
