// The bar selection and the track selection of the song window: the gestures of the bar-number
// header, the bookmark strip and the track-number column, the mute and solo modes of the selected
// tracks, the auto-scroll of a bar drag, and the calls other windows make to set or clear them.
#pragma once

#include <cstdint>

// Presses, drags and releases (the pointer handlers call them).
void BarHeaderPress(int x, int y);
void BarHeaderDrag(int x, int y);
void BarHeaderRelease();
void NumberColumnPress(int track);
void NumberColumnDrag(int x, int y);
void BookmarkStripPress(int x, int y);
// Codes 40 "Mute Selected Tracks" and 41 "Solo Selected Tracks".
void SelectionModePress(int code);
// From the repeat tick every 50 ms while the bar header is held.
void AutoScrollBarDrag();

void ClearBarSelection(void* hdc);
void DeselectAllTracks(void* hdc);

// The bar clicked last on the bookmark strip, -1 none.
extern int16_t LastClickedBar;
