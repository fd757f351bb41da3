/*
 * Draws the two strips under the track rows from shared state: OptionBar, PressedControl, the
 * docked browser's settings and the open lower pane. DrawOptionBar first goes through the button
 * table for the window strip, then picks one owner for the pane strip: the docked browser, else
 * the wave editor, else the overview. A part number limits the drawing to single buttons, and 0
 * draws all that applies. The positions come from small layout functions that follow the row
 * count, row height and HeaderSpread. The drawing settings FunctionKeyBadge and BevelRightEdge are
 * global, so they are put back after use.
 */
#include "ui/option_bar.h"

#include <cstdio>

#include "base/preferences.h"
#include "browser/file_browser.h"
#include "midi/midi_browser.h"
#include "song/song_model.h"
#include "engine/output_devices.h"
#include "mixer/song_mixer.h"
#include "samples/wave_editor.h"
#include "songview/arrangement_layout.h"
#include "songview/button_commands.h"
#include "songview/track_meters.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

OptionBarFacts OptionBar;
int16_t PressedControl = -1;

namespace {

constexpr int kMain = 14;
// The glyphs' blue and yellow status brushes (plain primaries on displays of 8 bits or fewer).
ColourValue Blue() { return StatusObjectColour(StatusObject::BlueBrush, StatusObjectsDepth); }
ColourValue Yellow() { return StatusObjectColour(StatusObject::YellowBrush, StatusObjectsDepth); }

// part is the number DrawOptionBar selects by, position the slot in the strip, control the value
// compared with PressedControl, and functionKey the number for the badge, 0 for none.
struct WindowButton {
  int part, position, control, functionKey;
};
// Slot 7 stays empty: the button in slot 6 ends at x 281 and the one in slot 8 starts at 326.
constexpr WindowButton kButtons[] = {
    {1, 0, 48, 3}, {4, 1, 51, 4}, {8, 2, 61, 8}, {7, 3, 65, 9},
    {2, 4, 99, 0}, {16, 5, 98, 0}, {14, 6, 69, 11}, {9, 8, 52, 12},
};

bool Held(int control) { return PressedControl == control; }

// A button looks pressed while the pointer holds it or while what it stands for is on. The browser
// button does not count as on under the MultiSample Editor, although the browser is docked then.
bool Pressed(const WindowButton& b) {
  switch (b.part) {
    case 1: return IsMixerWindowOpen(0) || Held(48);
    case 4: return IsMixerWindowOpen(3) || Held(51);
    case 8: return OptionBar.overviewOpen || Held(61);
    case 7: return OptionBar.recordingOpen || Held(65);
    case 2: return Held(99) || HalfSpeedPlayback;
    case 16: return OptionBar.multiSampleEditor || Held(98);
    case 14: return OptionBar.keyboardOpen || Held(69);
    case 9: return (BrowserDocked && !OptionBar.multiSampleEditor) || Held(52);
    default: return false;
  }
}

void DrawWindowButton(DrawSurface& s, const WindowButton& b) {
  const UiRect r = OptionButtonRect(b.position);
  const int pressed = Pressed(b) ? 1 : 0;
  // The button painters take no badge argument, so it goes through this global. It is cleared
  // after the switch, or buttons drawn later would show the same number.
  FunctionKeyBadge = static_cast<int16_t>(ShowFunctionKeys ? b.functionKey : 0);
  const ColourValue pen = TextPenColour();
  switch (b.part) {
    case 1: DrawIconButton(s, r.left, r.top, r.right, r.bottom, pressed, 1, 13, 10, 5, 12, 6, pen, Blue(), 0, kMain); break;
    case 4: DrawIconButton(s, r.left, r.top, r.right, r.bottom, pressed, 1, 14, 7, 5, 12, 6, pen, Blue(), 0, kMain); break;
    case 16: DrawIconButton(s, r.left, r.top, r.right, r.bottom, pressed, 1, 1, 13, 5, 8, 6, pen, Yellow(), 0, kMain); break;
    case 8: DrawBitmapButton(s, r.left, r.top, r.right, r.bottom, pressed, ImageOf(200), kMain); break;
    case 7: DrawBitmapButton(s, r.left, r.top, r.right, r.bottom, pressed, ImageOf(201), kMain); break;
    case 2: DrawBitmapButton(s, r.left, r.top, r.right, r.bottom, pressed, ImageOf(227), kMain); break;
    case 14: DrawBitmapButton(s, r.left, r.top, r.right, r.bottom, pressed, ImageOf(208), kMain); break;
    case 9: DrawBitmapButton(s, r.left, r.top, r.right, r.bottom, pressed, ImageOf(118), kMain); break;
    default: break;
  }
  FunctionKeyBadge = 0;
}

void DrawOverviewStrip(DrawSurface& s, int part) {
  const int u = HeaderSpread, y1 = PaneStripTop();
  // Sections, Bookmarks and Tempo Map stand edge to edge (455 and 456, 519 and 520), so they are
  // drawn with this setting at 0. DrawOptionBar sets it back to 1 at its end.
  BevelRightEdge = 0;
  if (part == 0 || part == 10)
    DrawTextButton(s, UiRect{4 * u + 344, y1, 4 * u + 375, y1 + 16}, Held(53), 0, OverviewZoomText(OptionBar.overviewZoom), 1, kMain);
  if (part == 0 || part == 11)
    DrawTextButton(s, UiRect{4 * u + 392, y1, 4 * u + 455, y1 + 16}, Held(54) || OptionBar.sectionsNavigator, 1, "Sections", 1, kMain);
  if (part == 0 || part == 12)
    DrawTextButton(s, UiRect{4 * u + 456, y1, 4 * u + 519, y1 + 16}, Held(55) || OptionBar.bookmarksNavigator, 1, "Bookmarks", 1, kMain);
  // A song with a fixed tempo gets this button disabled.
  if (part == 0 || part == 13)
    DrawTextButton(s, UiRect{4 * u + 520, y1, 4 * u + 583, y1 + 16}, Held(56) || OptionBar.tempoNavigator, 1, "Tempo Map",
                   SongHead.FixedTempoFlag ? 0 : 1, kMain);
}

// The docked browser's preview items on the pane strip: the three list modes as text buttons, the
// time-stretched preview as a check box, then the panel's two sliders.
constexpr const char* kPreviewModes[3] = {"Single Play", "Percussion", "Notes"};

void EraseBrowserItem(DrawSurface& s, int i) {
  const int x = BrowserItemLeft(i), y1 = PaneStripTop();
  // Starts one pixel outside the item. The check box with its word needs 100 pixels, a mode button
  // 70.
  FillElementRect(s, x - 1, y1 - 1, x + (i == 3 ? 100 : 70), y1 + 18, kMain);
}

void DrawBrowserItem(DrawSurface& s, int i) {
  const int x = BrowserItemLeft(i), y1 = PaneStripTop();
  const bool available = PreviewPanelItems[i] != 0;
  if (i == 3) {
    // The check box and its word stand on the strip itself; cleared first, the mark and the
    // transparent text never show an older state through.
    EraseBrowserItem(s, 3);
    if (!available) return;
    DrawCheckBox(s, x + 9, y1 + 1, FileWindowLoopSetting ? 1 : 0, kMain);
    s.Text("Timestretch", UiRect{x + 26, y1 + 1, x + 100, y1 + 16}, TextLeft | TextSingleLine | TextNoPrefix,
           UiFont::Small, GetTextColour(kMain));
    return;
  }
  // Under the MultiSample Editor a mode the selection does not offer is not shown at all.
  if (!available && OptionBar.multiSampleEditor) {
    EraseBrowserItem(s, i);
    return;
  }
  // The first two mode buttons have a right neighbour and the third has none, so that one keeps
  // its right edge.
  BevelRightEdge = i < 2 ? 0 : 1;
  // Controls 53 to 55 are also the overview's first three buttons. The two sets are not drawn
  // together, because a docked browser takes the strip before the overview.
  const bool pressed = BrowserListMode == i || Held(53 + i);
  DrawTextButton(s, UiRect{x, y1, x + 69, y1 + 16}, pressed ? 1 : 0, 1, kPreviewModes[i], available ? 1 : 0, kMain);
  BevelRightEdge = 1;
}

void DrawBrowserStrip(DrawSurface& s, int part) {
  if (!DockedBrowserItemsShown(BrowserTargetTrack())) {
    // The browser serves a track that has a file: it draws on this part of the strip itself.
    if (part == 0 || part == 9) {
      const int u = HeaderSpread, y1 = PaneStripTop();
      FillElementRect(s, 4 * u + 327, y1 - 1, 6 * u + 905, y1 + 20, kMain);
    }
    return;
  }
  // Part 9 redraws all four items and 10 to 13 a single one: 11 gives i = 1, "Percussion".
  for (int i = 0; i < 4; ++i)
    if (part == 0 || part == 9 || part == 10 + i) DrawBrowserItem(s, i);
  // The sliders are redrawn along with the third item, so part 12 covers both.
  if (part == 0 || part == 9 || part == 12) {
    DrawPreviewSliderA(s);
    DrawPreviewSliderB(s);
  }
}

void DrawWaveStrip(DrawSurface& s) {
  const int u = HeaderSpread, y1 = PaneStripTop();
  s.Text("Edit Mode", UiRect{10 * u + 330, y1 + 2, 10 * u + 400, y1 + 16}, TextLeft | TextSingleLine, UiFont::Small, GetTextColour(kMain));
  s.Text("Input Gain", UiRect{12 * u + 480, y1 + 2, 12 * u + 536, y1 + 16}, TextLeft | TextSingleLine, UiFont::Small, GetTextColour(kMain));
  // The wave editor's edit mode: the sample's play length or its repeat points.
  DrawTextButton(s, UiRect{10 * u + 378, y1, 10 * u + 456, y1 + 16}, Held(87), 1,
                 WaveView.loopMode ? "Repeat Points" : "Play Length", 1, kMain);
  const int g = OptionBar.waveGainMode;
  // Any mode outside 1 to 3 leaves the button without text.
  const char* text = g == 1 ? "200%" : g == 2 ? "Auto" : g == 3 ? "Invert" : "";
  DrawTextButton(s, UiRect{12 * u + 538, y1, 12 * u + 574, y1 + 16}, Held(96), 1, text, 1, kMain);
}

}  // namespace

int OptionStripTop() { return RowsAbovePanes * SongSettings.RowHeight + HeaderTop + 50; }
int PaneStripTop() { return ToolbarHeight + RowsAbovePanes * SongSettings.RowHeight + 85; }

UiRect OptionButtonRect(int i) {
  const int y0 = OptionStripTop();
  // Buttons are 35 pixels wide with a step of 40: i = 2 gives x 86 to 121.
  return UiRect{6 + 40 * i, y0, 41 + 40 * i, y0 + 16};
}

// The step is the 69-pixel button plus one pixel: with HeaderSpread 0 the items start at 342, 412,
// 482 and 552.
int BrowserItemLeft(int i) { return 4 * HeaderSpread + 342 + 70 * i; }

bool DockedBrowserItemsShown(int track) {
  if (OptionBar.multiSampleEditor) return true;
  // The table and range tests must come before Track(track), since -1 stands for no track. No
  // track, or a track with an empty file name, answers true.
  return !(TrackTable && track >= 0 && track < SongHead.TrackCount && Track(track).FileName[0]);
}

const char* OverviewZoomText(int zoom) {
  static const char* const kZoom[4] = {"x2", "x3", "x4", "x6"};
  return zoom >= 0 && zoom < 4 ? kZoom[zoom] : "x2";
}

void DrawOptionBar(DrawSurface& s, int part) {
  // The part numbers of both strips share one range. 9 is the browser button here and also all the
  // browser's items below, so with the browser docked that part redraws both.
  for (const WindowButton& b : kButtons)
    if (part == 0 || part == b.part) DrawWindowButton(s, b);
  if (BrowserDocked) {
    DrawBrowserStrip(s, part);
  } else if (OpenLowerPane == PaneWaveEditor) {
    // The wave strip has no part numbers of its own, so a partial redraw leaves it as it is.
    if (part == 0) DrawWaveStrip(s);
  } else if (OpenLowerPane == PaneOverview) {
    DrawOverviewStrip(s, part);
  }
  BevelRightEdge = 1;
}
