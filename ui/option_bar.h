// The option bar under the track rows: the window strip that opens and closes the tool windows,
// and the pane strip of the open lower pane.
#pragma once

#include <cstdint>

#include "ui/draw_surface.h"

// What the strips show that other windows own; the Windows side keeps it current.
struct OptionBarFacts {
  bool overviewOpen = false;
  bool recordingOpen = false;
  bool multiSampleEditor = false;
  bool keyboardOpen = false;
  int overviewZoom = 0;             // 0..3: "x2", "x3", "x4", "x6"
  bool sectionsNavigator = false, bookmarksNavigator = false, tempoNavigator = false;
  int waveGainMode = 0;             // 1 "200%", 2 "Auto", 3 "Invert"
};
extern OptionBarFacts OptionBar;
// The control the pointer holds on the song window (the pressed control), -1 none.
extern int16_t PressedControl;

// The top of the window strip and of the pane strip.
int OptionStripTop();
int PaneStripTop();
// The x range of a window-strip button by its position i (0..8).
UiRect OptionButtonRect(int position);
// The left of the docked browser's pane-strip item i: 0-2 the list modes "Single Play",
// "Percussion" and "Notes" (each 69 pixels wide), 3 the "Timestretch" check box.
int BrowserItemLeft(int item);
// Whether the pane strip shows the docked browser's items while the browser serves a track (-1
// none): not while that track has a file (the browser then uses the strip itself), always while
// the MultiSample Editor is shown.
bool DockedBrowserItemsShown(int track);
// The text of the overview's zoom button.
const char* OverviewZoomText(int zoom);
// Part 0 draws everything; another number only that button: 10 to 13 the overview's buttons, or
// with the browser docked its items 0 to 3; 9 also all the browser's items, 12 also its sliders.
void DrawOptionBar(DrawSurface& s, int part);
