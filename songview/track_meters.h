// The track meters of the mix column's "Meters" mode, the title line of a lower pane and the
// value sliders of the header strip and the preview panel.
#pragma once

#include <cstdint>

#include "song/song_model.h"
#include "ui/draw_surface.h"

// The level last drawn in each track's meter, and the flag of a meter pass; both are read and
// written only inside a DisplayStateHold (ui/meters.h).
extern int16_t MeterLevels[999];
extern int16_t MeterUpdateBusy;
// The main volume while its slider is dragged, -1 none.
extern int16_t PendingVolume;

// One track's meter: falls at most 4 per update, copies only the changed span (full: the whole
// meter with its area).
void BlitTrackMeter(DrawSurface& s, int track, int level, int full);
// A track's whole meter at the level it last showed (a row repaint).
void RedrawTrackMeter(DrawSurface& s, int track);
// The meters of every shown row from a mix buffer's level block (buffer -1: all at 0).
void DrawTrackLevelMeter(DrawSurface& s, int buffer, int slice, int full);
// A 64-pixel slider with its knob and, with withText, its read-out; zero -1 for none.
void DrawValueSlider(DrawSurface& s, int x, int y, int value, int element, int zero, int withText);
// The read-out text of a value slider.
void SliderReadoutText(int value, int zero, char* out, int size);
// What the title line above an open lower pane names, and its text.
struct PaneTitleFacts {
  bool overviewOpen = false;
  const char* songPath = nullptr;
  bool multiSampleEditor = false;
  int multiSampleKey = -1;                 // the chosen key, -1 none
  const char* multiSampleKeyName = nullptr;
  const char* multiSampleKeyPath = nullptr;  // the path of the key's sound
  bool waveEditorOpen = false;
  bool browserDocked = false;
  int track = -1;                          // the wave editor's or the browser's track
  bool trackUsed = false;
  const char* displayName = nullptr;       // the browser's track as the track list names it
  const char* fileName = nullptr;          // the wave editor's file
  bool mp3 = false;
  long bitRate = 0, sampleRate = 0;
  int bits = 0;
};
void BuildLowerPaneTitle(const PaneTitleFacts& facts, char* out, int size);
// The title line with its close button (and the Midi Browser button of a docked browser).
void DrawLowerPaneTitle(DrawSurface& s);
// The preview panel's volume and velocity sliders of the docked browser.
void DrawPreviewSliderA(DrawSurface& s);
void DrawPreviewSliderB(DrawSurface& s);
// Steps the value of a held spin arrow once (arrow 1 up, 0 down, -1 no step), repaints its cell
// and draws the lit arrow; the header strip is track -5, the wave editor's band -6.
void RedrawHeldValueCell(DrawSurface& s, int track, TrackColumn column, int arrow, int spread);
