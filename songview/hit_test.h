// Hit-testing of the song window: which control lies under a client point of the main window
// (everything pressable is drawn straight onto it), which track row and which bar, and the hover
// highlight of the track-list cells. Windows-free: the owners of the lower panes keep the facts
// below current.
#pragma once

#include <cstdint>

#include "song/song_model.h"
#include "ui/draw_surface.h"

// The value "none" of the bar and track hit tests.
constexpr int NoHit = 0xFFFF;

// The track-list cell drawn highlighted under the mouse, both -1 when none.
struct HoverControlState {
  int16_t track;
  int16_t code;
};
extern HoverControlState HoverControl;

// The song-level displays of the header strip: their column entries before the toolbar spread
// shifts them (the tempo by 6 and the key by 7 pixels per step).
constexpr TrackColumn TempoDisplayEntry{7, 106, 48};
constexpr TrackColumn KeyDisplayEntry{26, 167, 30};

// What the hit test needs to know of windows that live in the lower panes; their owners set it.
struct SongWindowPaneFacts {
  int16_t waveStripTop = -1;         // y of the wave editor's control strip, -1 while it is closed
  bool waveFieldMode = false;        // the wave editor's field-mode toggle is on
  bool waveSelectionDiffers = false; // the wave selection differs from the track's markers
  int16_t waveTimeUnit = 0;          // the wave editor's time unit
  int16_t waveZoomMode = 0;          // 0 whole sample, 1 markers, 2 start, 3 end
  TrackColumn waveFields[3] = {{71, 200, 60}, {75, 328, 60}, {77, 414, 60}};  // fields 71, 75, 77
  bool browserVolumeSlider = false;  // the docked browser shows its preview-volume slider
  bool browserVelocitySlider = false;  // ... and its preview-velocity slider
  uint8_t browserButtonsShown = 0;   // bit i: list-mode button i (3: the preview timestretch)
  bool browserSelectionHasMidiSound = false;
  int16_t trackToolIndex = -1;       // the Track Tool under the last hit of code 111
};
extern SongWindowPaneFacts PaneFacts;

// The main hit test on a point in client pixels: a control code 0..112, -1 none.
int ControlAtPoint(int x, int y);
// The bar whose column holds x, NoHit when x is not over a visible bar (the first pixel column of
// the grid belongs to none).
int BarAtX(int x);
// The bar under a point of the bar-number header, NoHit elsewhere.
int HitTestBarHeader(int x, int y);
// The track under a point of the track-number column, NoHit elsewhere.
int TrackAtNumberColumn(int x, int y);
// The bar under a point of the bookmark strip, NoHit elsewhere.
int BarAtStripPoint(int x, int y);
// 1 when x lies strictly inside the column entry's span of the given width.
int InsideColumn(int x, const TrackColumn& entry, int width);
// The row under a y as the hit test sees it (the wave editor's strip included).
int TrackAtPoint(int y, int strict);

// The hover highlight: draws a track-list cell highlighted (on 1) or normal (0); 1 when the cell
// was drawn, 0 when the code has no highlight on that track.
int DrawHoverCell(DrawSurface& s, int track, int code, int on);
// The hover part of the mouse-move handler (no button held).
void HoverTrackList(DrawSurface& s, int x, int y);
// Repaints the remembered hover cell normal and forgets it.
void ClearHoverHighlight(DrawSurface& s);

// Shortens a text in place to fit a pixel width, ending it with ".."; 1 when it was shortened.
int TruncateWithDots(DrawSurface& s, char* text, int width, UiFont font);
