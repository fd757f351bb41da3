/*
 * Turns a client point into a control code by comparing it with position ranges, and highlights
 * the track-list cell that the code names. ControlAtPoint finds the row, tries the edges, the
 * option strip and the wave strip, and falls back to the header or the row's own cells; the first
 * range that matches wins, so the order of the tests decides overlaps. PaneFacts feeds these
 * tests, and a hit on code 111 writes an index back into it. HoverTrackList passes row and code to
 * DrawHoverCell and keeps the lit cell in HoverControl, so that the next move can repaint it.
 */
#include "songview/hit_test.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "browser/file_browser.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/device_config.h"
#include "midi/midi_output.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_tracks.h"
#include "songview/arrangement_layout.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "songview/track_lists.h"
#include "songview/track_rows.h"
#include "ui/option_bar.h"
#include "ui/scheme_bitmaps.h"
#include "ui/toolbar.h"

HoverControlState HoverControl = {-1, -1};
SongWindowPaneFacts PaneFacts;

namespace {

// Inclusive, exclusive and half-open ranges as the control tables give them.
bool In(int v, int a, int b) { return v >= a && v <= b; }      // [a, b]
bool Open(int v, int a, int b) { return v > a && v < b; }      // (a, b)
bool OpenLow(int v, int a, int b) { return v > a && v <= b; }  // (a, b]

int Rh() { return SongSettings.RowHeight; }

bool WaveEditorShown() { return PaneFacts.waveStripTop >= 0; }
bool Details() { return TrackDetailsHidden == 0; }

// The x and width of a track-list column; an absent column has no span.
struct Span {
  // The far-left default keeps ranges built straight on x from matching a point on screen: a
  // missing column 5 widened by 20 covers only -10000 to -9980.
  int x = -10000, w = 0;
};
Span Col(int code) {
  const TrackColumn* c = FindColumn(code);
  if (!c) return {};
  return {c->x, c->width};
}
bool InsideCol(int x, int code) {
  const Span c = Col(code);
  return c.w > 0 && x > c.x && x < c.x + c.w;
}

bool DockedBrowserOpen() { return BrowserDocked && OpenLowerPane == PaneBrowser; }

// The docked browser is not serving a track that already has a file.
bool BrowserForGeneralUse() {
  if (!DockedBrowserOpen()) return false;
  const int t = BrowserTargetTrack();
  return !(t >= 0 && t < SongHead.TrackCount && Track(t).FileName[0]);
}

const TrackRecord& Rec(int t) { return Track(t); }
int Steps(int t) { return Rec(t).Steps; }
int Effect(int t) { return Rec(t).SubKind; }
bool RoutableEffect(int t) {
  return IsEffectTrack(t) && (IsUnroutedEffectTrack(t) || IsEffectOfInstrumentTrack(t) || HasEffectTrackRouting(t));
}

// The mode gate of the two mix columns.
bool MixGate(int t) {
  // Mode 1 admits every track. Mode 2 refuses MIDI tracks, mode 3 also kind 2, mode 4 also note
  // tracks; what passes, and every track in mode 0, must still not be a plug-in instrument track.
  const int m = MixColumnMode;
  if (m == 4 && IsNoteTrack(t)) return false;
  if (m >= 2 && IsMidiTrack(t)) return false;
  if (m >= 3 && Rec(t).Kind == 2) return false;
  if (m == 1) return true;
  return !IsPluginInstrumentTrack(static_cast<int16_t>(t));
}

// Group 1: the edges of the track area, at any y.
int EdgeControl(int x, int y) {
  // RE is the y where the shown rows end. Codes 47 and 92 can overlap from RE + 41 to RE + 47, and
  // 47 wins there because it is tested first.
  const int GL = GridLeft, HT = HeaderTop, RE = HT + ShownRows * Rh();
  const bool pane = OpenLowerPane != PaneNone;
  if (Open(x, GL - 10, GL) && In(y, HT + 37, RE + 45)) return 45;
  if (pane && Open(x, 12, GL - 12) && In(y, RE + 39, RE + 47)) return 47;
  if (Open(x, 54, GL - 12) && In(y, HT + 19, HT + 40)) return 112;
  if (pane && In(x, GL - 28, GL - 12) && In(y, RE + 51, RE + 67)) return 91;
  if (DockedBrowserOpen() && PaneFacts.browserSelectionHasMidiSound && OpenLow(x, 11, 32) &&
      In(y, RE + 41, RE + 65))
    return 92;
  return -1;
}

// Group 2: the option strip under the rows.
int OptionStripControl(int x, int y) {
  const int OS = HeaderTop + RowsAbovePanes * Rh() + 49;
  if (!In(y, OS, OS + 18)) return -1;
  // Past the fixed buttons each position moves by a multiple of the spread: with s = 2, code 62
  // covers x 677 to 771.
  const int s = HeaderSpread;
  if (Open(x, 5, 42)) return 48;
  if (OpenLow(x, 45, 82)) return 51;
  if (OpenLow(x, 85, 122)) return 61;
  if (Open(x, 125, 162)) return 65;
  if (Open(x, 165, 202)) return 99;
  if (Open(x, 205, 242)) return 98;
  if (Open(x, 245, 282)) return 69;
  if (OpenLow(x, 285, 322)) return 52;
  const bool general = BrowserForGeneralUse(), multi = OptionBar.multiSampleEditor;
  if (general && PaneFacts.browserVolumeSlider && !multi && In(x, 6 * s + 665, 6 * s + 759)) return 62;
  if (general && PaneFacts.browserVelocitySlider && !multi) {
    // The two spans overlap by seven pixels, 7 * s + 819 to 7 * s + 825, which go to code 70.
    if (In(x, 7 * s + 795, 7 * s + 825)) return 70;
    if (In(x, 7 * s + 819, 7 * s + 913)) return 63;
  }
  // The buttons are 68 pixels apart: with s = 0, button 0 covers 346 to 410 and button 1 covers
  // 414 to 478. A button whose bit is clear is skipped and leaves its place empty.
  if (general)
    for (int i = 0; i < 4; ++i)
      if ((PaneFacts.browserButtonsShown >> i & 1) && In(x, 4 * (s + 17 * i) + 346, 4 * (s + 17 * i) + 410))
        return 53 + i;
  if (WaveEditorShown() && !multi) {
    if (PaneFacts.waveZoomMode == 0 && In(x, 12 * s + 538, 12 * s + 574)) return 96;
    if (In(x, 10 * s + 378, 10 * s + 456)) return 87;
    if (x >= 16 * s + 596) {
      // Code 111 has no right limit; the tool is counted in steps of 24 pixels, so x = 16 * s +
      // 650 gives 54 / 24 = 2. The index is stored on each such hit, hovering included, and keeps
      // its old value on other hits, so it means something only right after a 111.
      PaneFacts.trackToolIndex = static_cast<int16_t>((x - 16 * s - 596) / 24);
      return 111;
    }
  }
  // Codes 53 to 56 are used again here with other spans. Neighbours share their end pixel and the
  // order settles it: 4 * s + 456 and 4 * s + 520 both give 55.
  if (OpenLowerPane == PaneOverview) {
    if (In(x, 4 * s + 456, 4 * s + 520)) return 55;
    if (!SongHead.FixedTempoFlag && In(x, 4 * s + 520, 4 * s + 584)) return 56;
    if (In(x, 4 * s + 342, 4 * s + 374)) return 53;
    if (In(x, 4 * s + 392, 4 * s + 456)) return 54;
  }
  return -1;
}

// Moves the point left instead of the entry right. With n = 12, an entry at 106 of width 48 is hit
// from 119 to 165, as both edges are excluded.
bool InsideShifted(int x, const TrackColumn& e, int n) { return InsideColumn(x - n, e, e.width) != 0; }

// Group 3: the wave editor's control strip.
int WaveStripControl(int x, int y) {
  if (!WaveEditorShown()) return -1;
  const int top = PaneFacts.waveStripTop;
  if (!In(y, top, top + 15)) return -1;
  const int s = HeaderSpread;
  // Field mode takes codes 104, 109 and 110 away, and codes 94 and 97 exist only while the
  // selection differs from the markers.
  const bool differs = PaneFacts.waveSelectionDiffers, field = PaneFacts.waveFieldMode;
  if (In(x, 21 * s + 538, 21 * s + 567)) return 88;
  if (In(x, 14 * s + 274, 14 * s + 284)) return 72;
  if (InsideShifted(x, PaneFacts.waveFields[0], 14 * s)) return 71;
  if (differs && In(x, 8 * s + 108, 8 * s + 142)) return 97;
  if (In(x, 8 * s + 88, 8 * s + 104)) return 102;
  if (In(x, 8 * s + 144, 8 * s + 160)) return 103;
  if (In(x, 14 * s + 402, 14 * s + 412)) return 76;
  if (InsideShifted(x, PaneFacts.waveFields[1], 14 * s)) return 75;
  if (differs && In(x, 21 * s + 504, 21 * s + 533)) return 94;
  if (!field && OpenLow(x, 9, 43)) return 109;
  if (!field && !IsPlaying && In(x, s + 48, s + 81)) return 104;
  if (In(x, 24 * s + 592, 24 * s + 624)) return 93;
  if (!field && In(x, 24 * s + 632, 24 * s + 664)) return 110;
  if (In(x, 14 * s + 488, 14 * s + 498)) return 78;
  if (InsideShifted(x, PaneFacts.waveFields[2], 14 * s)) return 77;
  // With a time unit other than 0 or 1, code 89 needs a zoom mode other than whole sample.
  if (!OptionBar.multiSampleEditor &&
      (PaneFacts.waveTimeUnit == 0 || PaneFacts.waveTimeUnit == 1 || PaneFacts.waveZoomMode != 0) &&
      In(x, 28 * s + 616, 28 * s + 628))
    return 89;
  return -1;
}

// Group 4: the header strip, above the rows.
int HeaderControl(int x, int y, int t0) {
  const int HT = HeaderTop, TB = ToolbarHeight, t = ToolbarSpread;
  const bool band = t0 == -5;
  if (Details()) {
    if (OpenLow(x, 535, 612) && In(y, HT + 6, HT + 21)) return 58;
    if (OpenLow(x, 327, 372) && In(y, HT + 6, HT + 21)) return 66;
  }
  if (OpenLow(x, 3, 21) && In(y, HT + 19, HT + 36)) return 41;
  if (OpenLow(x, 27, 47) && In(y, HT + 19, HT + 36)) return 40;
  // These tests look at x alone, so they rely on the row test's -5 to vouch for the y.
  if (band) {
    if (In(x, 0, 4 * t + 100)) return 64;
    if (In(x, 9 * t + 200, 10 * t + 242)) return 64;
    if (In(x, 6 * t + 154, 6 * t + 164)) return 20;
    if (InsideShifted(x, TempoDisplayEntry, 6 * t)) return 7;
    if (In(x, 7 * t + 197, 7 * t + 207)) return 25;
    if (InsideShifted(x, KeyDisplayEntry, 7 * t)) return 26;
  }
  // Tested before the meters, since with a spread of 3 or less its right end reaches the first
  // meter's left edge.
  if (In(x, 17 * t + 432, 17 * t + 520) && In(y, TB, TB + 21)) return 9;
  // The count is held to 1 to 4, so there is always one meter and the codes stay within 105 to
  // 108. With several meters and m = 50, the first covers 514 to 578 and the second 588 to 652,
  // before the spread.
  const int n = OutputDeviceCount < 1 ? 1 : (OutputDeviceCount > 4 ? 4 : OutputDeviceCount);
  const int m = ControlBitmaps[CbMainMeterOff].handle ? ControlBitmaps[CbMainMeterOff].width : 50;
  if (In(y, TB + 4, TB + 30)) {
    if (n == 1) {
      if (In(x, 19 * t + 514, 19 * t + 514 + m)) return 105;
    } else {
      for (int i = 0; i < n; ++i)
        if (In(x, 19 * t + (m + 24) * i + 514, 19 * t + (m + 24) * i + m + 528)) return 105 + i;
    }
  }
  const SchemeBitmap& metronome = ControlBitmaps[CbMetronomeOff];
  // The hot area grows by half of what the bitmap exceeds 14 pixels, on each side: a width of 24
  // gives a = 5 and x 418 to 444, before the spread.
  const int a = metronome.handle ? (metronome.width - 14) / 2 : 0;
  const int b = metronome.handle ? (metronome.height - 14) / 2 : 0;
  if (In(x, 15 * t - a + 423, 15 * t + a + 439) && In(y, TB - b + 10, TB + b + 26)) return 30;
  if (In(x, 12 * t + 251, 12 * t + 275) && In(y, TB + 10, TB + 26)) return 29;
  if (In(x, 13 * t + 280, 13 * t + 320) && In(y, TB + 9, TB + 25)) return 42;
  if (In(y, TB + 5, TB + 29)) {
    if (In(x, 14 * t + 324, 14 * t + 347)) return 32;
    if (In(x, 14 * t + 348, 14 * t + 371)) return 33;
    if (In(x, 14 * t + 372, 14 * t + 395)) return 35;
    if (In(x, 14 * t + 396, 14 * t + 419)) return 34;
  }
  if (In(x, GridLeft, GridLeft + VisibleBars * SongSettings.BarWidth) && In(y, TB + 31, TB + 50)) return 28;
  return -1;
}

// Group 5: a track row.
int RowControl(int x, int t) {
  // The visible bars are settled first as code 0, so the tests below only see points beside them.
  if (BarAtX(x) != NoHit) return 0;
  const bool hidden = !Details();
  const Span c36 = Col(36), c5 = Col(5), c38 = Col(38), c39 = Col(39), c2 = Col(2), c1 = Col(1);
  const Span c13 = Col(13), c12 = Col(12);
  if (OpenLow(x, c36.x, c36.x + c36.w - 2)) return 36;
  // With details shown the cell reaches 20 pixels past its column, except on routable effects, the
  // tracks that have code 86 in that state.
  if (In(x, c5.x, c5.x + c5.w + (hidden || RoutableEffect(t) ? 0 : 20))) return 5;
  // A free row (also one past the table, which a press grows) offers nothing further.
  if (t >= SongHead.TrackCount || (!IsTrackUsed(t) && BrowserTargetTrack() != t)) return -1;
  // From here t lies inside the table, but the track may still be an unused one that the browser
  // is targeting.
  const TrackRecord& r = Rec(t);
  const bool note = IsNoteTrack(t), effect = r.Kind == 3, kind6 = r.Kind == 6;
  // In mode 1 the gate lets everything through, so this code needs its own limit to effects of
  // sub-kind 125; code 4 has none.
  if (InsideCol(x, 3) && MixGate(t) && (MixColumnMode != 1 || (effect && Effect(t) == 125))) return 3;
  if (InsideCol(x, 4) && MixGate(t)) return 4;
  // On kind 4 the whole stretch from 61 to the grid is one cell, apart from what codes 36, 3 and 4
  // took above.
  if (r.Kind == 4 && Open(x, 60, GridLeft)) return 5;
  // With details hidden, several cells sit at offsets from other columns instead of at their own
  // entry, so they are tested here before the plain column tests.
  if (hidden) {
    if ((note || (effect && r.PatternSource == 1) || kind6) && Open(x, 183, 218)) return 2;
    if ((  (note && Steps(t) < 33) || (effect && r.PatternSource != 0) || kind6) &&
        Open(x, c38.x + 28, c38.x + 28 + c1.w))
      return 1;
    if ((Steps(t) < 33 || !note) && OpenLow(x, c39.x - 13, c39.x - 1)) return 46;
  } else if (RoutableEffect(t) && In(x, c38.x - 19, c38.x - 6)) {
    return 86;
  }
  if (note || effect || kind6) {
    if (hidden ? In(x, c38.x - 27, c38.x - 14) : In(x, c2.x - 14, c2.x - 1)) return 85;
  }
  if (!hidden && InsideCol(x, 39)) return 39;
  if (InsideCol(x, 1)) return 1;
  if (hidden) {
    // Here 32 steps is the dividing line: a note track up to 32 gets code 1 beside column 38
    // above, and a sample track from 33 on gets code 38.
    if (IsSampleTrack(t) && Steps(t) > 32 && OpenLow(x, c38.x + 130, c38.x + 130 + c38.w)) return 38;
  } else {
    const bool streamEffect = effect && (Effect(t) == 19 || Effect(t) == 125 || Effect(t) == 127);
    const bool plainNote = note && !r.MultisampleSet && !IsInstrumentTrack(t);
    if ((streamEffect || plainNote) && OpenLow(x, c38.x + 86, c38.x + 86 + c38.w)) return 38;
  }
  if (InsideCol(x, 46)) return 46;
  if (OpenLow(x, c2.x, c2.x + c2.w)) return 2;
  const bool plainSample = r.Kind == 0 && !IsSampleSetMidiTrack(static_cast<int16_t>(t));
  // With details hidden this cell lies 30 pixels right of its entry, and code 14 lies 35 right, so
  // x is moved back before the test.
  if (plainSample && InsideCol(hidden ? x - 30 : x, 6)) return 6;
  if (plainSample && InsideCol(hidden ? x - 35 : x, 14)) return 14;
  if (!hidden) {
    // This condition is the exact opposite of plainSample, so with details shown a track offers
    // either codes 6 and 14 or code 13 from its columns.
    if ((r.Kind != 0 || IsSampleSetMidiTrack(static_cast<int16_t>(t))) && InsideCol(x, 13)) return 13;
    if (effect && Effect(t) == 98 && Open(x, c13.x, c13.x + c13.w + 18)) return 13;
  } else if (effect && r.PatternSource == 0 && Open(x, c13.x + 31, c13.x + c13.w + 43)) {
    return 13;
  }
  if (OpenLow(x, c12.x, c12.x + c12.w - 2)) return 12;
  if (!hidden && InsideCol(x, 23)) return 23;
  return -1;
}

}  // namespace

int BarAtX(int x) {
  const int GL = GridLeft, bw = SongSettings.BarWidth;
  if (x <= GL || bw <= 0) return NoHit;
  // With GL = 200, bars 16 wide and first visible bar 10, x = 215 gives bar 10 and x = 216 gives
  // 11. The result is not compared with the song's bar count.
  if (x < GL + VisibleBars * bw) return FirstVisibleBar + (x - GL) / bw;
  return NoHit;
}

int TrackAtPoint(int y, int strict) { return TrackAtY(y, strict, PaneFacts.waveStripTop); }

int HitTestBarHeader(int x, int y) {
  const int b = BarAtX(x);
  if (b == NoHit) return NoHit;
  return y >= HeaderTop + 23 && y < HeaderTop + 39 ? b : NoHit;
}

int TrackAtNumberColumn(int x, int y) {
  const int t = TrackAtPoint(y, 1);
  return t >= 0 && x > 4 && x < 29 ? t : NoHit;
}

int BarAtStripPoint(int x, int y) {
  // Asking the full hit test lets a control that is tested earlier keep its point. The width is
  // checked because it divides below.
  if (ControlAtPoint(x, y) != 28 || SongSettings.BarWidth == 0) return NoHit;
  return FirstVisibleBar + (x - GridLeft) / SongSettings.BarWidth;
}

int InsideColumn(int x, const TrackColumn& entry, int width) {
  return x > entry.x && x < entry.x + width ? 1 : 0;
}

int ControlAtPoint(int x, int y) {
  if (!TrackTable || SongSettings.RowHeight == 0) return -1;
  const int t0 = TrackAtPoint(y, 1);
  // Edges and strips go before the rows so that they win over a row at the same y. Code 0 is a
  // real hit, hence the tests against negative values.
  int code = EdgeControl(x, y);
  if (code < 0) code = OptionStripControl(x, y);
  if (code < 0) code = WaveStripControl(x, y);
  if (code >= 0) return code;
  if (t0 < 0) return HeaderControl(x, y, t0);
  return RowControl(x, t0);
}

// ---- The hover highlight -------------------------------------------------------------------------

int DrawHoverCell(DrawSurface& s, int t, int code, int on) {
  if (t < 0 || t >= MaxTrackCount || code < 0) return 0;
  if (t >= SongHead.TrackCount || !IsTrackUsed(t)) {
    if (code != 5) return 0;
    // An empty row lights up only down to two rows below the highest used track: with 7 as the
    // highest, row 9 does and row 10 does not. Drawing it normal has no such limit, so a lit cell
    // can still be restored after the highest track changes.
    if (on && t >= SongHead.HighestUsedTrack + 3) return 0;
  } else if (Track(t).Kind == 4) {
    if ((code != 3 && code != 4) || !Track(t).FileName[0]) return 0;
  }
  switch (code) {
    case 2: case 3: case 4: case 5: case 6: case 13: case 14: case 23: case 39: break;
    default: return 0;
  }
  if (t < SongHead.TrackCount && IsTrackUsed(t)) {
    const TrackRecord& r = Track(t);
    const bool link = r.Kind == 3 && r.SubKind == 98;
    if (code == 5) {
      if (r.Kind == 5 || r.Kind >= 7) return 0;
      if (link && r.PluginItem != 0 && r.PluginItem != 1) return 0;
    }
    if (code == 13) {
      // For sub-kind 98, cell 13 needs an automation target of at most 4 and a target track that
      // can be found.
      if (link && (r.AutomationTarget > 4 || FindEffectTargetTrack(static_cast<int16_t>(t), 0) < 0)) return 0;
      if (IsAutomationKindThreeTrack(static_cast<int16_t>(t))) return 0;
      if (IsPluginInstrumentTrack(static_cast<int16_t>(t))) {
        const int owner = FindInstrumentOwner(static_cast<int16_t>(t));
        if (owner < 0 || Track(owner).PluginIndex < 0) return 0;
      }
    }
  }
  char text[340] = "";
  if (t < SongHead.TrackCount) TrackValueText(code, t, text);
  const bool sectionName = code == 5 && t < SongHead.TrackCount && IsTrackUsed(t) && Track(t).Kind == 4;
  if (!text[0] && !sectionName) {
    // An empty value has nothing to light, and the remembered code is dropped if it was on this
    // row. HoverTrackList has copied the old state by then, so its restore still works.
    if (HoverControl.track == t) HoverControl.code = -1;
    return 0;
  }
  const TrackColumn* c = FindColumn(code);
  if (!c) return 0;
  DrawTrackCellGuarded(s, t, *c, on ? 1 : 0);
  return 1;
}

void ClearHoverHighlight(DrawSurface& s) {
  if (HoverControl.track >= 0 && HoverControl.code >= 0) DrawHoverCell(s, HoverControl.track, HoverControl.code, 0);
  HoverControl = {-1, -1};
}

void ClearHoverHighlight(int) {
  // With nothing lit, no surface is made. When one can't be had the cell is still forgotten,
  // though not repainted.
  if (HoverControl.track < 0 || HoverControl.code < 0) {
    HoverControl = {-1, -1};
    return;
  }
  MainSurface s;
  if (s)
    ClearHoverHighlight(*s);
  else
    HoverControl = {-1, -1};
}

void HoverTrackList(DrawSurface& s, int x, int y) {
  const int row = TrackAtPoint(y, 1);
  const int code = ControlAtPoint(x, y);
  if (code == 64) {
    HoverToolbar(s, x);
  } else if (ToolbarHighlight >= 0) {
    ClearToolbarHighlight(s);
  }
  // A cell that could not be lit leaves -1 in both fields, so the next move over it tries again.
  if (row == HoverControl.track && code == HoverControl.code) return;
  // The copy is needed because both DrawHoverCell and the assignments below change HoverControl
  // before the old cell is repainted.
  const HoverControlState old = HoverControl;
  if (DrawHoverCell(s, row, code, 1))
    HoverControl = {static_cast<int16_t>(row), static_cast<int16_t>(code)};
  else
    HoverControl = {-1, -1};
  if (old.track >= 0 && old.code >= 0) DrawHoverCell(s, old.track, old.code, 0);
}

// ---- Texts ---------------------------------------------------------------------------------------

int TruncateWithDots(DrawSurface& s, char* text, int width, UiFont font) {
  if (!text || s.TextWidth(text, font) <= width) return 0;
  // Characters are cut from the end until the rest fits beside the dots. If nothing fits, the text
  // becomes just the two dots.
  const int room = width - s.TextWidth("..", font);
  const size_t length = std::strlen(text);
  size_t n = length;
  while (n > 0 && s.TextWidth(text, font) > room) text[--n] = 0;
  // The dots take the place of at least two characters, so they never run past the text's own
  // terminator, however narrow they are in the font.
  if (length < 2) {
    text[0] = 0;
    return 1;
  }
  // For an eight-character text cut to 7, n becomes 6, and the dots and terminator fill bytes 6 to
  // 8, the last being the old terminator's place.
  n = std::min(n, length - 2);
  std::memcpy(text + n, "..", 3);
  return 1;
}
