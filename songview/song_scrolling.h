// The song window's scrolling beyond the line and page steps, the auto-repeat of held spin
// buttons and the Back and Forward jumps between bookmarked bars.
#pragma once

#include <cstdint>

// The repeats a held spin button has done (the value steps grow with it); the release of any
// control clears it.
extern int16_t SpinRepeatCount;
// The held-button counters of the tick: the code seen last, the ticks held and the countdown.
struct SpinRepeatState {
  int16_t seen = -1;
  int16_t held = 0;
  int16_t countdown = 0;
};
extern SpinRepeatState SpinRepeat;
void ResetSpinRepeat();
// The song window's share of the 50 ms tick before the position: the auto-repeat of the spin
// buttons 20, 25, 72, 76 and 78 (and the bar drag's auto-scroll).
void SongWindowRepeatTick();

void ScrollTracksHome();
void ScrollTracksEnd();
// Back and Forward: the bookmarked bar before or after the cursor, or, while playing with a
// selection, the selection moved by its own length.
void SelectPreviousBookmark();
void SelectNextBookmark();
// Creates the scroll bars and lists and sets the note window's first view values.
void InitSongWindowGeometry();

// ---- Selection neighbours ----------------------------------------------------------------------
// Scrolls the grid while the bar header is dragged past its ends.
void AutoScrollBarDrag();
