// The main window's master meters as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

#include "ui/drawing.h"

// Draws the master level meters (0..63 per device and side); a null context draws straight into
// the main window.
void DrawLevelMeters(DrawContext dc, const int16_t* leftPeaks, const int16_t* rightPeaks,
                     int reset, int behind, int clip);

// The display state that the worker threads' position updates share with the interface: the
// master meters' remembered widths and lamp, the main gauge, the track meters' levels and the
// time display's last text. One thread at a time draws it; a thread may hold it again inside its
// own hold. The interface waits up to DisplayHoldWaitLimit ms for a worker's short drawing (then
// draws anyway, and waits no more until the hold is seen free); any other thread never waits and
// finds it not held, and skips its update.
constexpr int DisplayHoldWaitLimit = 100;
class DisplayStateHold {
 public:
  DisplayStateHold();
  ~DisplayStateHold();
  DisplayStateHold(const DisplayStateHold&) = delete;
  DisplayStateHold& operator=(const DisplayStateHold&) = delete;
  explicit operator bool() const { return held_; }

 private:
  bool held_ = false;
  bool owner_ = false;  // false for a nested hold and for the interface's draw past a stuck holder
};
