// The beat tapper: finds the tempo and the first downbeat of a track's sample from beats the user
// taps while the sample plays through the sound preview. Four count-in taps come first; every
// later tap is timed against the heard output position, a straight line is fitted through tap
// number and time by least squares, and the result becomes the track's sound tempo and its window
// start. Taps are keys of the main window, clicks on the progress dialog that shows the tapper's
// state, and MIDI input notes. Windows-free: user-interface thread only.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// The tapper's tables hold this many timed taps; later taps are not stored.
constexpr int BeatTapTableSize = 10000;
constexpr int BeatTapCountIn = 4;

struct BeatTapperStateRecord {
  int16_t Active;
  int16_t Track;           // the track tapped on, -1 none
  int32_t SavedStart;      // the track's window start, window end and sound tempo before
  int32_t SavedEnd;
  int16_t SavedTempo;
  int32_t BaseStart;       // the window start the found downbeat is added to
  int16_t CountIn;         // count-in taps still to come
  int32_t Taps;            // timed taps stored
  int32_t* Times;          // per timed tap: TapClockMs (general heap)
  float* X;                // per timed tap: its time minus the first one's
  float* Y;                // per timed tap: its number
  int32_t StartOffset;     // frames from the preview's start to the first timed tap
  int32_t LastTapMs;       // TapClockMs of the last timed tap, stored or not
  int32_t LastIntervalMs;  // from the timed tap before it, 0 before the second
};
extern BeatTapperStateRecord BeatTapper;

// Starts tapping on the current track, or says why not (a sound shorter than 4 bars).
void StartBeatTapper();
// A key (or a click, or a MIDI note: key 0) while tapping: key releases and auto-repeats are
// ignored, Esc cancels, any other key is a tap. 0 while the tapper is not active (the caller
// handles the key as usual), else 1. keyFlags is the key message's lParam (bit 30: repeat).
int HandleBeatTap(int key, int down, intptr_t keyFlags);
// The tapper's share of the 50 ms main timer: ends or cancels tapping.
void BeatTapperTick();
// Computes and stores the tempo and the window start (or, with fewer than five timed taps,
// restores the track) and ends tapping.
void FinishBeatTapper();
// Puts the saved window start, end and sound tempo back.
void RestoreBeatTapperTrack();
// trunc(heard position in frames x 1000 / engine rate).
int32_t TapClockMs();
// The least-squares line x = intercept + slope x y through count points (count below 2, or all y
// equal, gives slope 0).
void FitTapLine(const float* y, const float* x, int count, float* intercept, float* slope);

// What the tapper needs of the sound and the preview; tests put their own in place (null restores
// the program's: the track's file, the preview voices and the heard output position; a null
// member keeps the program's own).
struct BeatTapperServices {
  // The track's sound: its length in frames at the engine rate and the ratio of engine frames to
  // file frames; false when it cannot be opened.
  bool (*measure)(int16_t track, int64_t* engineFrames, double* ratio);
  // Plays the track's sound from its window start; false when it could not start.
  bool (*play)(int16_t track);
  // The sound still plays.
  bool (*sounding)();
  // Stops it (the note preview's stop).
  void (*stop)();
  // The heard position in frames, and the heard position at which the sound began (-1 unknown).
  int64_t (*position)();
  int64_t (*soundStart)();
};
void SetBeatTapperServices(const BeatTapperServices* services);
