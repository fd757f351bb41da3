// The transport: playing state, the song cursor and the stop of playback.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int16_t> IsPlaying;  // song playback runs (read by the worker threads)
extern int RenderMode;           // silent mode: start and stop skip every display update
extern int RestartingPlayback;   // set by the silent restarts
extern int16_t CurrentBar;       // cursor bar, 0-based
extern int16_t CurrentBeat;      // cursor beat in the bar, 1 to 4
extern int PositionSeconds;      // the cursor's time in seconds
extern int FollowPlay;           // the arrangement view follows the cursor while playing
extern uint32_t LastScrollTime;  // time of the last manual scroll or click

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

// FollowPlay = flag, and the time of this mouse action.
void SetFollowState(int flag);
// The follow-play step of the main timer.
void FollowPlayTick();
// Starts song playback; showProgress lets the engine start show its progress.
void StartPlay(int showProgress);
// Set while the "Cue on Song Start" message waits.
extern std::atomic<int16_t> CueWaiting;
// Set by the space bar around its start of playback.
extern int16_t KeyboardStart;

// Cleared by every StartPlay (a start asked for while one was under way).
extern int16_t PlayRequestPending;
// Moves the cursor's beat (1 to 4) and recomputes the time.
void SetCurrentBeat(int beat);
int GetCurrentBar();
int GetCurrentBeat();
// PositionSeconds from the cursor: ((bar x 4 + beat) x 6000 - 6000) / tempo.
void UpdatePositionTime();
int PositionSecondsAt(int bar, int beat, int tempo);
// The main timer's display routine: the master meters, then (main set) the title's position.
void DrawMetersAndPosition(const int16_t* left, const int16_t* right, int main, int x, int y);

// Whether the primary mouse button is held (the platform's; tests may put their own in place).
bool PrimaryMouseButtonDown();
using MouseButtonProbe = bool (*)();
void SetMouseButtonProbe(MouseButtonProbe probe);
// The probe's answer, else the platform's.
bool PrimaryMouseButtonHeld();
