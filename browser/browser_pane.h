// The browser's pane settings that outlive its dialog: the preview mode the docked browser had
// in general use, and where the floating browser was last.
#pragma once

#include <cstdint>

// Where the floating browser was last (left, top; -1 never placed).
struct BrowserPanePosition {
  int16_t left;
  int16_t top;
};
extern BrowserPanePosition BrowserFloatingPosition;

// A floating browser that serves a track keeps its place after each of its notifications (the
// user may have moved it); the docked one, the general-use one and mode 4 do not.
bool KeepsFloatingPosition(bool docked, int owningTrack, int dialogMode);
// Stores a floating browser's place, clamped to what the two 16-bit fields hold.
void StoreBrowserFloatingPosition(long left, long top);
