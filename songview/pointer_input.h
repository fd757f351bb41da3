// Pointer input of the song window: the button-down handler, the press with its per-kind gate,
// the drags over the grid (sound runs and effect levels), the sequence column and the sliders,
// and the release of those gestures. Windows-free; the window procedure hands the messages in.
#pragma once

#include <cstdint>

// The pointer state shared by the press, the moves and the release.
struct SongPointerStateRecord {
  int16_t buttonHeld = 0;         // set by the button-down, cleared by the release
  uint32_t deferredPressTime = 0; // ms of a press put off until the release, 0 none
  int16_t deferredX = 0, deferredY = 0;
  int16_t lastX = 0, lastY = 0;   // the last press or move point
  int16_t pressX = 0, pressY = 0; // the point of the grid press
  int16_t gridPaintMode = -1;     // a grid drag: 1 places, 0 removes, -1 none
  int16_t dragLastBar = -1, dragLastTrack = -1;
  int16_t stepPaintMode = -1;     // a sequence-column drag: 1 adds steps, 0 removes, -1 none
  int16_t stepPaintTrack = -1;
  int16_t levelDrawing = 0;       // an effect level is being drawn across cells
  int16_t levelTrack = -1, levelBar = -1;  // the last level cell drawn
  int16_t sliderLastX = 0;
  int16_t keepPopupsOnBrowserReset = 0;
  // The selection gestures.
  int16_t trackSelectDrag = -1;   // number-column drag: 1 selecting, 0 deselecting, -1 none
  int16_t barDragFirst = -1, barDragLast = -1;  // the bar range being dragged, -1 none
  int16_t barDragFlipped = 0;
  int16_t playingAtPress = 0;
};
extern SongPointerStateRecord SongPointer;

// The live copy of one track's grid column: made for a grid press on a sound track, written back
// at the release. It always covers the whole grid: it grows with it.
bool BeginLiveEditRow(int track);
// Grows the copy to cover bars (new cells 0); false when memory ran out.
bool GrowLiveEditRow(int bars);
void FreeLiveEditRow();
// The copy's cell, 0 past its end.
int16_t LiveEditCell(int bar);

// The level q (129..256, the cell value) a press or drag at d pixels from the top of an effect
// track's row stands for (d 0 at the top, negative below); large: large cells.
int LevelFromHeight(int d, int large);

// The kind gate of a press on a track row: 1 when the code acts on that track, 0 when the press
// ends there. Closes the track pop-ups where the kind wants it.
int PressKindGate(int track, int code);

// The press proper (also run by the release for a deferred press).
void SongWindowPress(int x, int y);
// Forgets a press that waits for the release (the function keys do).
void ClearDeferredPress();
// The first half of every release: runs a deferred press, resets the drag state, and hands back
// the pressed control (cleared).
int BeginSongWindowRelease();
// The release of the codes of the pointer gestures (0, 9, 62, 63, 70 and the bar header 10);
// 1 when the code was one of them.
int PointerControlRelease(int code);

// Steps and toggles of the Sequence column: the step under a point (-1 none) with its remainder,
// and the toggle of that step; 1 when a step changed.
int StepAtPoint(int track, int x, int y, int* remainder);
int ToggleSequenceStep(int track, int x, int y, int dragging);

// The Alt key is held: the keyboard's state, or while AltKeyOverride is 0 or 1 (tests) that.
bool AltKeyHeld();
extern int16_t AltKeyOverride;
