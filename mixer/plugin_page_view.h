// The mixer's plug-in page (slot 7): one fader row per parameter of a plug-in that has no editor
// of its own, under a header with the plug-in's mode and program choices; rows scroll when there
// are more than 16. Geometry, painting and the press, drag and release of the rows; the values
// come from and go to the plug-in host's parameter service.
#pragma once

#include "mixer/mixer_strips.h"
#include "ui/draw_surface.h"

constexpr int PluginPageSlot = 7;
constexpr int PluginPageHeaderHeight = 24;
constexpr int PluginPageVisibleRows = 16;

// The parameters of the page's plug-in.
int PluginPageItemCount();
MixerClientSize PluginPageClientSize();
// The client y of a shown row's top (counted from the first row shown).
int PluginPageRowTop(int shownRow);

// Draws the page (only >= 0: that parameter's fader and value alone).
void PaintPluginPage(DrawSurface& s, int only);
// A press (mode 0) or a move while pressed (mode 1): the parameter under the point takes the
// fader position; the press takes the track's undo snapshot. Answers the parameter, -1 none.
int DragPluginPage(int x, int y, int mode);
// The release: the values the drag gave are kept in the track, which is selected (committing
// the undo step); an instrument's sound is prepared again while the song is stopped. A release
// of the header's menu button answers true: the caller runs the plug-in menu for the page's track.
bool PluginPageButtonUp();

// The header's colour swatch: in "Track Settings" mode a 12 x 12 menu button at (8, 6), pressed
// while held; in "Automation" mode a filled square (6, 4)-(22, 20). Both in the instance's own
// colour when it has one.
constexpr int PluginMenuButtonCode = 17;
void DrawPluginPageSwatch(DrawSurface& s);
