/*
 * Paints the rows of the track list, the song-level cells of the header strip, the column headers,
 * and the main window's paint pass that ties them together. PaintMainWindow and
 * RedrawTrackRowsFrom draw whole rows through DrawTrackRow, while a vertical scroll goes through
 * RedrawRowDiff, which repaints what differs between the old and the new track of a row. Row cells
 * pass through DrawTrackCellGuarded, which keeps two threads from painting at once, into
 * DrawTrackCell, which finds the rectangle, text and colour. Columns are looked up by numeric code
 * in SongSettings. WindowPaintActive is shared by these painters: while it is set, many of them
 * skip their erasing fills.
 */
#include "songview/track_rows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/app_state.h"
#include "base/preferences.h"
#include "song/track_clipboard.h"
#include "engine/device_config.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_tracks.h"
#include "sequencer/multisample_editor.h"
#include "songview/arrangement_layout.h"
#include "songview/button_commands.h"
#include "songview/grid_paint.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "songview/track_lists.h"
#include "songview/track_meters.h"
#include "songview/track_texts.h"
#include "samples/wave_editor.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/option_bar.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"
#include "ui/toolbar.h"
#include "ui/track_cells.h"
#include "ui/value_edit.h"

// Holds 1 while a thread paints a cell through DrawTrackCellGuarded. A background thread claims it
// by compare-exchange or gives up, and the interface thread waits for it up to a limit. Direct
// calls of DrawTrackCell do not touch it.
std::atomic<int16_t> CellPaintBusy{0};
// When nonzero, DrawTrackCell repaints a cell's inside and leaves the one-pixel frame around it as
// it is.
int16_t FramelessRefresh = 0;
// Indexed by shown row, not by track: 1 means the row was last drawn as a section band. The next
// ordinary track drawn there outside a window paint erases the band and clears the mark.
// DrawTrackRow checks the index against 999 before each use.
uint8_t SectionBandRows[999];

namespace {

// Element numbers, used as indexes into ColourElements and as the element argument of the fill and
// colour helpers.
constexpr int kTrackWindow = 11;
constexpr int kBarWindow = 12;
constexpr int kMainWindow = 14;

int Hh() { return SongSettings.BarHeaderHeight; }
int Rh() { return SongSettings.RowHeight; }
// Tests the table and the range before asking IsTrackUsed, so callers may pass the index of an
// empty row or a negative one.
bool Used(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }
bool Details() { return !TrackDetailsHidden; }
// Gives 0 when neither column table holds the code, so positions derived from it then count from
// the window's left edge.
int XOf(int code) {
  const TrackColumn* c = FindColumn(code);
  return c ? c->x : 0;
}
int RowIndex(int t) { return CountShownTracks(t, FirstVisibleTrack); }

// A note at a step of the track's first bar (of pitch 36 when only that key counts).
bool TrackHasNoteAtStep(int t, int step, bool key36) {
  const NoteEvent* notes = BlocksOfTrack(t).Notes;
  const int count = Track(t).NoteCount;
  for (int i = 0; notes && i < count; ++i) {
    if (notes[i].time > step) break;
    if (notes[i].time == step && (!key36 || notes[i].key == 36)) return true;
  }
  return false;
}

// Masks the stored colour to its low 24 bits. NoColour tells the callers to choose a colour of
// their own.
ColourValue OwnColourOf(int t) {
  const TrackRecord& r = Track(t);
  return r.OwnColour ? static_cast<ColourValue>(r.Colour) & 0xFFFFFF : NoColour;
}

// The kind tint of cell texts when the scheme leaves the text colour unset.
ColourValue CellTextColour(int t) {
  const bool unset = ColourElements[kTrackWindow].tcolor == UseDefaultColour &&
                     ColourElements[DefaultElement].tcolor == UseDefaultColour;
  // Tested before the tint, so a silent track shows the shadow colour whatever its kind.
  if (!IsTrackAudible(static_cast<int16_t>(t), -1)) return GetShadowColour(kTrackWindow);
  if (unset && t >= 0) {
    const int kind = Track(t).Kind;
    if (kind == 3) return Rgb(0, 96, 0);
    if (kind == 5) return Rgb(0, 0, 0);
    if (kind == 6) return Rgb(192, 0, 0);
  }
  return GetTextColour(kTrackWindow);
}

// The cell rectangle of a column in a track's row; false when the cell is not painted.
bool CellRect(int t, const TrackColumn& c, UiRect* out) {
  // Index -1 selects the spare record, so a row past the table's end goes through the same tests
  // as a track.
  const TrackRecord& r = Track(t < SongHead.TrackCount ? t : -1);
  const int code = c.code, y = TrackRowTop(t);
  // One pixel inside the column on both sides, because DrawTrackCell draws the frame one pixel
  // outside this rectangle.
  int left = c.x + 1, right = c.x + c.width - 1;
  // Columns that start within 32 pixels of the grid or beyond it are not painted, except for codes
  // 2 and 46.
  if (c.x >= GridLeft - 32 && code != 2 && code != 46) return false;
  const bool note = IsNoteTrack(t);
  if (!Details()) {
    if (code == 23 || code == 39) return false;
    if (note && r.Steps < 33 && (code == 6 || code == 13 || code == 14)) return false;
  }
  // In mode 4 the space of these two columns belongs to the meter, which DrawTrackRow draws for
  // note tracks after the cells.
  if (MixColumnMode == 4 && note && (code == 3 || code == 4)) return false;
  // A section row keeps its name, check and type button, and the mix cells in modes 0 and 2. Its
  // other columns would paint over the coloured band.
  if (r.Kind == 4) {
    const bool mix = (code == 3 || code == 4) && (MixColumnMode == 0 || MixColumnMode == 2);
    if (code != 5 && code != 12 && code != 36 && !mix) return false;
  }
  if (code == 6 && (r.Kind == 1 || r.Kind == 2 || IsSampleSetMidiTrack(static_cast<int16_t>(t)))) return false;
  // With the details hidden this column is placed relative to column 39 instead of by its own x.
  // With column 39 at 300 and 40 wide, the cell runs from 150 to 188.
  if (code == 2 && !Details()) {
    const int tx = XOf(39), tw = FindColumn(39) ? FindColumn(39)->width : 0;
    left = tx - 150;
    right = tx + tw - 152;
  }
  // A section's name starts at a fixed 43. With details shown and a name set it ends 6 pixels
  // before column 4, the same edge at which DrawTrackRow splits the band; otherwise it reaches
  // almost to the grid.
  if (code == 5) {
    if (r.Kind == 4) {
      left = 43;
      right = Details() && r.FileName[0] ? XOf(4) - 6 : GridLeft - 12;
    } else if (Details()) {
      right += 19;
    }
  }
  if (!Details()) {
    if (code == 6) left += 35, right += 35;
    if (code == 13) left = c.x + 31, right = c.x + c.width + 45;
    if (code == 14) left = c.x + 40, right = c.x + c.width + 38;
  }
  *out = UiRect{left, y, right, y + Hh()};
  return true;
}

// The image or the erased area of a check-sized cell at (x, y).
void CheckSizedCell(DrawSurface& s, int x, int y, int resource, bool erase, int extra) {
  const int w = CheckWidth, h = CheckHeight;
  const int cx = x + (14 - w) / 2, cy = y + (14 - h) / 2 + 1;
  if (erase) {
    if (!WindowPaintActive) FillElementRect(s, cx, cy, cx + w + extra, cy + h + 1 + extra, kTrackWindow);
    return;
  }
  DrawTrackIcon(s, ImageOf(resource), cx, cy);
}

// The play-option toggle: the sequence icon of a track.
void DrawSequenceIcon(DrawSurface& s, int t, const TrackColumn& c, int y0, bool used) {
  const TrackRecord& r = Track(used ? t : -1);
  SequenceIconFacts f;
  f.used = used;
  f.detailsHidden = !Details();
  f.soundTrack = used && IsSoundTrack(t);
  f.noteTrack = used && IsNoteTrack(t);
  f.effectTrack = r.Kind == 3;
  f.automationKindTwoOrThree = used && (IsProgramAutomationTrack(static_cast<int16_t>(t)) ||
                                        IsAutomationKindThreeTrack(static_cast<int16_t>(t)));
  f.steps = r.Steps;
  f.kind = r.Kind;
  f.effectCode = r.SubKind;
  f.patternMode = r.PatternSource;
  f.effectModeWord = r.EffectMode;
  // With the details hidden the icon leaves its own column and sits 13 pixels left of column 39.
  const int x = Details() ? c.x : XOf(39) - 13;
  switch (ChooseSequenceIcon(f)) {
    case SequenceIcon::Nothing: return;
    case SequenceIcon::Erase: CheckSizedCell(s, x, y0, 0, true, 1); return;
    case SequenceIcon::Pattern172: CheckSizedCell(s, x, y0, 172, false, 0); return;
    case SequenceIcon::Effect203: CheckSizedCell(s, x, y0, 203, false, 0); return;
    case SequenceIcon::Effect239: CheckSizedCell(s, x, y0, 239, false, 0); return;
    case SequenceIcon::CheckOff: CheckSizedCell(s, x, y0, 111, false, 0); return;
  }
}

// The indicator cell beside the time-stretch column.
void DrawIndicatorCell(DrawSurface& s, int t, const TrackColumn& c, int y0, bool used) {
  const TrackRecord& r = Track(used ? t : -1);
  IndicatorFacts f;
  f.used = used;
  f.detailsShown = Details();
  f.soundTrack = used && IsSoundTrack(t);
  f.grouped = used && GetTrackGroupNumber(t) != 0;
  f.sampleSetMidi = used && IsSampleSetMidiTrack(static_cast<int16_t>(t));
  f.effectTrack = r.Kind == 3;
  f.holdsSampleSet = r.MultisampleSet != 0;
  f.indicatorWord = r.TimeStretch != 0;
  f.ownerIsInstrument = used && IsInstrumentTrack(FindOwnerTrack(static_cast<int16_t>(t)));
  f.steps = r.Steps;
  f.kind = r.Kind;
  f.effectCode = r.SubKind;
  const int x = Details() ? c.x + 88 : 321;
  const IndicatorCell cell = ChooseIndicatorCell(f);
  // Returning here, before the strip below is cleared, leaves the pixels of the row untouched.
  if (cell == IndicatorCell::Nothing) return;
  // Clears the four pixels left of the cell over the whole row height, which the check-sized fills
  // below do not reach.
  if (Details() && !WindowPaintActive) FillElementRect(s, x - 4, TrackRowTop(t), x, TrackRowTop(t) + Hh() + 1, kTrackWindow);
  const int cx = x + (14 - CheckWidth) / 2, cy = y0 + (14 - CheckHeight) / 2 + 1;
  switch (cell) {
    case IndicatorCell::Empty: CheckSizedCell(s, x, y0, 0, true, 1); return;
    case IndicatorCell::Blank: return;
    // This fill is made during a window paint too, unlike the erasing cases, which go through
    // CheckSizedCell and are skipped then.
    case IndicatorCell::Fill: FillElementRect(s, cx, cy, cx + CheckWidth, cy + CheckHeight + 2, kTrackWindow); return;
    case IndicatorCell::Image193: CheckSizedCell(s, x, y0, 193, false, 0); return;
    case IndicatorCell::CheckOff: CheckSizedCell(s, x, y0, 111, false, 0); return;
    case IndicatorCell::FillUnlessPainting: CheckSizedCell(s, x, y0, 0, true, 0); return;
    default: return;
  }
}

// The play-mode button left of the Length column.
void DrawPlayModeButton(DrawSurface& s, int t) {
  if (!IsTrackRowVisible(t)) return;
  const bool used = Used(t);
  const TrackRecord& r = Track(used ? t : -1);
  PlayModeFacts f;
  f.used = used;
  f.automationKindTwoOrThree = used && (IsProgramAutomationTrack(static_cast<int16_t>(t)) ||
                                        IsAutomationKindThreeTrack(static_cast<int16_t>(t)));
  f.mixLinkOfNoteTrack = r.Kind == 3 && r.SubKind == 98 && r.AutomationTarget == 4;
  f.pluginInstrument = used && IsPluginInstrumentTrack(static_cast<int16_t>(t));
  f.soundTrack = used && IsSoundTrack(t);
  f.kind = r.Kind;
  const int x = Details() ? XOf(2) - 14 : 167;
  const int y0 = TrackRowTop(t) + (Hh() - 14) / 2;
  if (!InsidePaintColumns(x, x + 14)) return;
  if (PlayModeButtonShown(f)) {
    DrawTextButton(s, UiRect{x + 1, y0 + 3, x + 12, y0 + 14}, PressedControl == 85 || TrackPopupCode[t] == 85, 1,
                   "", 0, kTrackWindow);
  } else if (!WindowPaintActive) {
    FillElementRect(s, x, TrackRowTop(t), x + 13, TrackRowTop(t) + Hh() + 1, kTrackWindow);
  }
}

// Input slot n and output slot n are channel pairs of one ASIO driver.
bool AsioInputOnOutputDriver(int slot) {
  if (!IsAsioInput(slot) || !IsAsioOutput(slot)) return false;
  const int out = AudioDevices.DeviceOut[slot], in = AudioDevices.DeviceIn[slot];
  if (out < 0 || out >= DeviceNameCount || in < 0 || in >= DeviceNameCount) return false;
  return AudioDevices.asioOutputDriver[out] == AudioDevices.asioInputDriver[in];
}

// The cell under the running value edit; only the interface thread reads the edit.
bool UnderEdit(int t, int code) {
  if (!OnUiThread() || !ValueEdit.active || ValueEdit.kind == 0) return false;
  // Track -5 stands for the song-level cells, for which the running edit holds a negative track
  // number.
  if (t == -5) return ValueEdit.track < 0 && ValueEdit.kind == code;
  return ValueEdit.track == t && ValueEdit.kind == code;
}

// The typed text in three runs (before the selection, the selection inverted, after it) and a
// 2-pixel caret behind the caret's character.
void DrawEditText(DrawSurface& s, const UiRect& r, UiFont font, ColourValue text, ColourValue selectBack) {
  const char* all = ValueEdit.text;
  const int n = static_cast<int>(std::strlen(all));
  // The selection is clamped to the text, so a stale one cannot reach past its end. With the text
  // "120", a start of 1 and a length of 5, from is 1 and to is 3: "1" is drawn plain, "20"
  // inverted, and the third run is empty.
  const int from = std::clamp<int>(ValueEdit.selStart, 0, n);
  const int to = std::clamp<int>(ValueEdit.selStart + ValueEdit.selLength, from, n);
  char part[24];
  int x = r.left;
  // Draws one run at x and moves x on by its width, so the three runs must be called from left to
  // right. The buffer takes at most 23 characters of a run.
  auto run = [&](int a, int b, bool selected) {
    if (b <= a) return;
    std::snprintf(part, sizeof part, "%.*s", b - a, all + a);
    const int w = s.TextWidth(part, font);
    if (selected) s.FillRect(UiRect{x, r.top + 1, x + w, r.bottom - 1}, selectBack);
    s.Text(part, UiRect{x, r.top, x + w + 1, r.bottom}, TextLeft | TextVCentre | TextSingleLine | TextNoPrefix, font,
           selected ? Rgb(255, 255, 255) : text);
    x += w;
  };
  run(0, from, false);
  run(from, to, true);
  run(to, n, false);
  // The caret's place is measured from the text in front of it, independently of the runs, so it
  // can stand at either end of the selection or outside it.
  std::snprintf(part, sizeof part, "%.*s", std::clamp<int>(ValueEdit.caret, 0, n), all);
  const int cx = r.left + s.TextWidth(part, font);
  s.FillRect(UiRect{cx, r.top + 2, cx + 2, r.bottom - 2}, text);
}

// The text of a used track's cell with the name and Bars columns' marks in front (out holds 320
// characters), and its colour: the highlight text when active, else the kind tint, the shadow
// when silent and red for hidden timing values, a set sound window or a pitch that follows the
// track's own tempo.
ColourValue CellTextLook(int t, int code, bool active, char* out) {
  const TrackRecord& r = Track(t < SongHead.TrackCount ? t : -1);
  char value[300];
  TrackValueText(code, t, value);
  char prefix[16] = "";
  if (code == 5 && Used(t)) {
    // Controller 7 gives "(CC07) " and 128 gives "(PBC) ". The marks exclude each other: a changed
    // plugin state is tested first and hides the controller mark.
    const bool controlled = r.Kind == 3 && r.MidiController >= 0 && r.EffectEntryController != 0;
    if ((IsPluginInstrumentTrack(static_cast<int16_t>(t)) || (r.Kind == 3 && r.SubKind == 99)) && r.PluginStateChanged)
      std::snprintf(prefix, sizeof prefix, "*");
    else if (r.Kind == 0 && r.Treatment == 3)
      std::snprintf(prefix, sizeof prefix, "-");
    else if (controlled && r.MidiController == 128)
      std::snprintf(prefix, sizeof prefix, "(PBC) ");
    else if (controlled)
      std::snprintf(prefix, sizeof prefix, "(CC%02d) ", static_cast<int>(r.MidiController) & 127);
  }
  // A sound played from a start or to an end of its own.
  if (code == 6 && Used(t) && (r.WindowStart != 0 || r.WindowEnd != 0) && value[0])
    std::snprintf(prefix, sizeof prefix, "*");
  // The longest prefix of 15 characters and the longest value of 299 fit the 320 characters the
  // caller must provide.
  std::snprintf(out, 320, "%s%s", prefix, value);
  // An active cell returns here, so the tints and the red warnings below are not seen while it is
  // highlighted.
  if (active) return GetHighlightTextColour(kTrackWindow);
  ColourValue colour = CellTextColour(t);
  // A silent track skips the red marks and keeps its shadow colour.
  if (IsTrackAudible(static_cast<int16_t>(t), -1)) {
    if (code == 39 && IsNoteTrack(t)) {
      // The order must match the values of TimingColumnMode, since the loop skips the entry the
      // column shows now. In mode 0 a quantise value turns the text red, while a timing offset,
      // being visible, does not.
      const int values[4] = {r.TimingOffset, r.Delay, r.Intro, r.Quantise};
      for (int i = 0; i < 4; ++i)
        if (i != TimingColumnMode && values[i] != 0) colour = Rgb(255, 0, 0);
    }
    if (code == 6 && (r.WindowStart != 0 || r.WindowEnd != 0)) colour = Rgb(255, 0, 0);
    // A pitch that follows a tempo of the track's own, other than the song's.
    if (code == 23 && r.Kind < 3 && PitchTextWithTempo && r.SampleTempo > 0 && r.TimeStretch == 0 &&
        r.SampleTempo != SongSettings.SongTempo)
      colour = Rgb(255, 0, 0);
  }
  return colour;
}

// Two tracks' Sequence cells look alike: the same button or pattern, colours and lengths.
bool SequenceCellsLookAlike(int n, int o) {
  const TrackRecord& a = Track(n);
  const TrackRecord& b = Track(o);
  if (a.Kind != b.Kind || a.Steps != b.Steps || a.Triplet != b.Triplet || a.PatternSource != b.PatternSource ||
      a.LengthInBars != b.LengthInBars || a.MultisampleSet != b.MultisampleSet || OwnColourOf(n) != OwnColourOf(o) ||
      TrackContentBars(static_cast<int16_t>(n)) != TrackContentBars(static_cast<int16_t>(o)))
    return false;
  // Both key tests are needed because patterns of 24 and 32 steps light up for key 36 alone, and
  // the other step counts for a note of any key.
  for (int step = 0; step < 32; ++step)
    for (bool key36 : {false, true})
      if (TrackHasNoteAtStep(n, step, key36) != TrackHasNoteAtStep(o, step, key36)) return false;
  return true;
}

}  // namespace

// Gives an empty string for an unused track. A null buffer or a size below 1 returns before
// anything is written.
void GetTrackOutputBadgeText(int t, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!Used(t)) return;
  const TrackRecord& r = Track(t);
  OutputBadgeFacts f;
  f.effectRouting = HasEffectTrackRouting(t);
  f.standaloneEffect = IsStandaloneEffectTrack(static_cast<int16_t>(t));
  f.routing = r.AudioRouting;
  // Positive routing counts output slots from 1, so 3 asks about slot 2. The value 99 is kept out
  // of the slot lookup.
  if (f.routing > 0 && f.routing != 99) f.outputIsAsio = IsAsioOutput(f.routing - 1);
  // Negative routing counts input slots from -1, so -3 also asks about slot 2. A routing of 0 asks
  // about neither.
  if (f.routing < 0) f.inputOnOutputDriver = AsioInputOnOutputDriver(-f.routing - 1);
  f.unroutedEffect = IsUnroutedEffectTrack(t);
  f.pairByte = r.OutputDevice;
  const int16_t owner = FindOwnerTrack(static_cast<int16_t>(t));
  if (owner >= 0 && owner < SongHead.TrackCount) {
    const TrackRecord& o = Track(owner);
    f.ownerStereo = o.SingleOutputs == 0;
    // Counts the owner's outputs as pairs or as singles. With PluginOutputs at 7 a stereo owner
    // has 8, and one with single outputs has 16.
    f.ownerOutputs = (o.PluginOutputs + 1) * (f.ownerStereo ? 1 : 2);
  }
  f.xgEffect = GetXgEffectBlock(static_cast<int16_t>(t)) >= 0;
  f.outputDeviceCount = OutputDeviceCount;
  FormatOutputBadge(f, out, size);
}

// Shown with the track details only, and for three sorts of track: those with effect routing,
// unrouted effects and effects of an instrument. Other tracks return without erasing, so a caller
// that replaces one must clear the place itself.
void DrawTrackOutputBadge(DrawSurface& s, int t) {
  if (!Details() || !Used(t) || !IsTrackRowVisible(t)) return;
  if (!HasEffectTrackRouting(t) && !IsUnroutedEffectTrack(t) && !IsEffectOfInstrumentTrack(t)) return;
  if (!InsidePaintColumns(149, 171)) return;
  const int y0 = TrackRowTop(t) + (Hh() - 14) / 2;
  char text[16];
  GetTrackOutputBadgeText(t, text, sizeof text);
  DrawOutputBadge(s, y0, Track(t).AudioRouting, text);
  // Clears the strip from 149 to 153 after the badge is drawn. Style 0 makes this do nothing
  // during a window paint.
  FillTrackColourBox(s, t, 149, 153, 0);
}

// Joins the two column tables into one run: entries 0 to 9 come from columnsA and 10 to 13 from
// columnsB, so entry 12 is columnsB[2]. Other numbers give a zero column.
TrackColumn ColumnEntry(int e) {
  if (e < 0 || e > 13) return TrackColumn{0, 0, 0};
  return e < 10 ? SongSettings.columnsA[e] : SongSettings.columnsB[e - 10];
}

// Searches columnsA first, so its entry wins if a code stands in both tables. The pointer leads
// into SongSettings itself: it shows later changes there and must not be freed.
const TrackColumn* FindColumn(int code) {
  for (int e = 0; e < 10; ++e)
    if (SongSettings.columnsA[e].code == code) return &SongSettings.columnsA[e];
  for (int e = 0; e < 4; ++e)
    if (SongSettings.columnsB[e].code == code) return &SongSettings.columnsB[e];
  return nullptr;
}

// Style 0 erases the box, 1 draws it for the track list and 2 for the bar area, and higher styles
// draw nothing. Erasing is skipped during a window paint, while the coloured styles are drawn then
// too.
void FillTrackColourBox(DrawSurface& s, int t, int from, int to, int style) {
  if (style > 2) return;
  if (!IsTrackRowVisible(t) || (style == 0 && WindowPaintActive)) return;
  const int y = TrackRowTop(t), hh = Hh();
  if (to <= from) return;
  if (style == 0) {
    FillElementRect(s, from, y, to, y + hh + 1, kTrackWindow);
    return;
  }
  const int element = style == 1 ? kTrackWindow : kBarWindow;
  const ColourValue own = Used(t) ? OwnColourOf(t) : NoColour;
  const ColourValue colour = own != NoColour ? own : GetShadowColour(element);
  s.FillRect(UiRect{from, y, to, y + hh}, colour);
  // Stripes of the element's colour across the box.
  const ColourValue stripe = GetBackgroundColour(element);
  for (int ly = y + 1; ly < y + hh; ly += 2) s.Line(from, ly, to, ly, stripe);
  if (Used(t) && Track(t).FileName[0]) {
    char name[260];
    // Works on a copy, because shortening the text in place would otherwise change the track's own
    // name.
    std::snprintf(name, sizeof name, "%s", Track(t).FileName);
    // The text is held to the box width less 20, and the plain patch adds 16, so the patch stays
    // inside the box with its ends striped.
    TruncateWithDots(s, name, to - from - 20, UiFont::Normal);
    const int w = s.TextWidth(name, UiFont::Normal) + 16;
    const int cx = (from + to) / 2;
    const UiRect plain{cx - w / 2, y, cx + w / 2, y + hh};
    s.FillRect(plain, GetBackgroundColour(element));
    // Falls back step by step: the section text colour, then the button text colour, then the
    // window's text colour, each passed over when it is unset.
    const ColourValue text = SectionTextColour != static_cast<ColourValue>(UseDefaultColour)
                                 ? SectionTextColour
                                 : GetButtonTextColour(kTrackWindow) == static_cast<ColourValue>(UseDefaultColour)
                                       ? GetTextColour(kTrackWindow)
                                       : GetButtonTextColour(kTrackWindow);
    s.Text(name, plain, TextCentre | TextVCentre | TextSingleLine | TextNoPrefix, UiFont::Normal, text);
  }
}

// The number shown counts from 1. Empty rows get a button as well, so the selection and the
// collapsed flag are read only after a range or use test.
void DrawTrackSelectCell(DrawSurface& s, int t) {
  if (!IsTrackRowVisible(t)) return;
  const int y = TrackRowTop(t), hh = Hh();
  const UiRect box{4, y, 29, y + hh + 1};
  char number[12];
  std::snprintf(number, sizeof number, "%d", t + 1);
  // A collapsed track shows its number in bold. Plugin instruments keep the normal font even when
  // the flag is set.
  const bool folded = Used(t) && Track(t).Collapsed && !IsPluginInstrumentTrack(static_cast<int16_t>(t));
  const UiFont font = folded ? UiFont::Bold : UiFont::Normal;
  if (t < SongHead.TrackCount && IsTrackSelected(t)) {
    s.Rectangle(box, Rgb(255, 255, 255), ElementBrushColour(kTrackWindow, ElementBrush::Selection));
    s.Text(number, box, TextCentre | TextVCentre | TextSingleLine, font, Rgb(255, 255, 255));
  } else {
    FillElementArea(s, box.left, box.top, box.right, box.bottom + 1, kTrackWindow, 1, 0);
    DrawRaisedBevel(s, box.left, box.top, box.right, box.bottom, kMainWindow);
    const ColourValue bt = GetButtonTextColour(kTrackWindow);
    s.Text(number, box, TextCentre | TextVCentre | TextSingleLine, font,
           bt == static_cast<ColourValue>(UseDefaultColour) ? GetTextColour(kTrackWindow) : bt);
  }
}

// Paints one cell in a fixed order: frame, background, then the typed or stored text. Codes 12,
// 36, 38 and 46 go to painters of their own before that. Tracks -5 and -6 both mean the song-level
// cells, which have fixed rectangles and use only the column's code.
void DrawTrackCell(DrawSurface& s, int t, TrackColumn c, int highlighted) {
  // The hover painter marks a cell it leaves with -1: only a positive mark draws the highlight.
  if (highlighted < 0) highlighted = 0;
  if (t == -6) t = -5;
  if (t == -5) {
    // The song-level cells of the header strip: left-aligned values on the edit brush.
    UiRect r;
    // The strip widens with the toolbar: at a ToolbarSpread of 2 this cell runs from 119 to 165.
    if (c.code == 7) r = UiRect{107 + 6 * ToolbarSpread, HeaderStripTop, 153 + 6 * ToolbarSpread, HeaderStripTop + 15};
    else if (c.code == 26) r = UiRect{168 + 7 * ToolbarSpread, HeaderStripTop, 196 + 7 * ToolbarSpread, HeaderStripTop + 15};
    else if (c.code == 9) {
      // A pending volume of 0 or more is shown in place of the stored one. The slider takes half
      // the value, so 200 becomes 100.
      DrawValueSlider(s, 446 + 17 * ToolbarSpread, ToolbarHeight + 9, (PendingVolume >= 0 ? PendingVolume : SongSettings.MasterVolume) / 2,
                      kMainWindow, -1, 0);
      return;
    } else {
      return;
    }
    const bool editing = UnderEdit(-5, c.code);
    // A cell being edited keeps the edit brush even when hovered, because the selected text is
    // marked with the highlight brush and would vanish on it.
    s.FillRect(r, ElementBrushColour(kMainWindow, highlighted && !editing ? ElementBrush::Highlight : ElementBrush::Edit));
    if (editing) {
      DrawEditText(s, UiRect{r.left + 2, r.top, r.right, r.bottom}, UiFont::Normal, GetTextColour(kMainWindow),
                   ElementBrushColour(kMainWindow, ElementBrush::Highlight));
      return;
    }
    char text[144];
    TrackValueText(c.code, -5, text);
    s.Text(text, UiRect{r.left + 2, r.top, r.right, r.bottom}, TextLeft | TextVCentre | TextSingleLine | TextNoPrefix,
           UiFont::Normal, GetTextColour(kMainWindow));
    return;
  }
  // The limit is MaxTrackCount and not the song's track count, so that the empty rows below the
  // last track are painted too.
  if (!TrackTable || t < 0 || t >= MaxTrackCount || !IsTrackRowVisible(t)) return;
  // Rows past the end of the table are empty rows: they read the zeroed spare record.
  const bool inTable = t < SongHead.TrackCount;
  const int y0 = TrackRowTop(t) + (Hh() - 14) / 2;
  const TrackRecord& r = Track(inTable ? t : -1);
  const bool used = inTable && IsTrackUsed(t);
  switch (c.code) {
    case 12:
      DrawTrackOnCheck(s, c.x, y0, used, r.Enabled != 0);
      return;
    case 36: {
      // Pressed while the pointer holds it on this row, or while the list it opened is open.
      // A set's track also while the MultiSample Editor edits it.
      const int pressed = (PressedControl == 36 && PressedTrack == t) || TrackPopupCode[t] == 36 ||
                          (inTable && r.MultisampleSet && MultiSampleEditorIsOpen() && MultiSampleEditedTrack == t);
      TypeButtonFacts f;
      f.used = used;
      // The empty row returns first, so the track queries below run for a used track only.
      if (!used) {
        DrawTypeButtonFace(s, c.x, y0, ChooseTypeButtonFace(f), pressed, NoColour);
        return;
      }
      f.sampleSetMidi = IsSampleSetMidiTrack(static_cast<int16_t>(t));
      f.pluginInstrument = IsPluginInstrumentTrack(static_cast<int16_t>(t));
      f.automationKindTwoOrThree = IsProgramAutomationTrack(static_cast<int16_t>(t)) ||
                                   IsAutomationKindThreeTrack(static_cast<int16_t>(t));
      f.soundTrack = IsSoundTrack(t);
      f.mp3OrWav = IsMp3OrWavTrack(t);
      f.holdsSampleSet = r.MultisampleSet != 0;
      f.kind = r.Kind;
      DrawTypeButtonFace(s, c.x, y0, ChooseTypeButtonFace(f), pressed, OwnColourOf(t));
      return;
    }
    case 38:
      DrawIndicatorCell(s, t, c, y0, used);
      return;
    case 46:
      DrawSequenceIcon(s, t, c, y0, used);
      return;
    default: break;
  }
  // A cell under edit is drawn as highlighted whatever the caller passed, so a routine redraw does
  // not take its frame away.
  if (UnderEdit(t, c.code)) highlighted = 1;
  // Before the timing is shown, the repeat count is kept within what the delay allows; the mix
  // column's first cell shows the new count.
  if (c.code == 39 && used && OnUiThread() && KeepTrackRepeatValid(t))
    if (const TrackColumn* mix = FindColumn(4)) DrawTrackCell(s, t, *mix, 0);
  UiRect cell;
  if (!CellRect(t, c, &cell)) return;
  // The test includes the frame pixel on both sides, so a paint that touches just the frame still
  // draws the cell.
  if (!InsidePaintColumns(cell.left - 1, cell.right + 1)) return;
  // The plain frame is drawn in the background colour rather than left out, since it has to wipe
  // the bevel of an earlier highlight.
  if (!FramelessRefresh) {
    if (highlighted) DrawRaisedBevel(s, cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1, kMainWindow);
    else s.Rectangle(UiRect{cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1},
                     GetBackgroundColour(kTrackWindow), NoColour);
  }
  const bool active = highlighted || TrackPopupCode[t] == c.code;
  if (active) s.FillRect(cell, ElementBrushColour(kTrackWindow, ElementBrush::Highlight));
  else FillElementRect(s, cell.left, cell.top, cell.right, cell.bottom + 1, kTrackWindow);
  // Comes after the background fill, so that a row whose track is gone loses its old texts. Column
  // 5 alone may still show a text for an empty row.
  if (!used && c.code != 5) return;
  if (r.Kind == 5 && c.code != 5 && c.code != 13) return;
  if (UnderEdit(t, c.code)) {
    DrawEditText(s, UiRect{cell.left + 2, cell.top, cell.right, cell.bottom}, UiFont::Normal,
                 GetHighlightTextColour(kTrackWindow), Rgb(0, 0, 0));
    return;
  }
  char text[320];
  const ColourValue colour = CellTextLook(t, c.code, active, text);
  if (!text[0]) return;
  const UiFont font = c.code == 5 && IsNoteTrack(t) && !IsPluginInstrumentTrack(static_cast<int16_t>(t)) ? UiFont::Bold
                                                                                                       : UiFont::Normal;
  UiRect textRect = cell;
  unsigned format = TextCentre | TextVCentre | TextSingleLine | TextNoPrefix;
  if (c.code == 5 || c.code == 13) {
    textRect.left += c.code == 13 ? (Details() ? 3 : 6) : 2;
    format = TextLeft | TextVCentre | TextSingleLine | TextNoPrefix;
  }
  // Shortened after the left inset is applied, so the width is that of the final rectangle, with 2
  // pixels to spare.
  TruncateWithDots(s, text, textRect.right - textRect.left - 2, font);
  s.Text(text, textRect, format, font, colour);
}

// Returns false when the cell was skipped, which happens off the interface thread only.
// DrawTrackRow ignores the result, so a background redraw of a row may leave some cells for a
// later update.
bool DrawTrackCellGuarded(DrawSurface& s, int t, TrackColumn c, int highlighted) {
  s.YieldToEngine();
  if (!OnUiThread()) {
    // Off the interface thread (the "Mixer" thread while the interface stalls) nothing sleeps:
    // the cell is skipped while the interface paints, and the next display update draws it.
    // While a value is typed the interface thread redraws its cell at every key, so the cells
    // are left to it.
    int16_t idle = 0;
    if (BackgroundPaintHold.load() || !CellPaintBusy.compare_exchange_strong(idle, 1)) return false;
    // Checked after the flag is claimed, so this exit must release it, or later background paints
    // would be refused until the interface thread resets it.
    if (ValueEditOpen.load()) {
      CellPaintBusy.store(0);
      return false;
    }
    DrawTrackCell(s, t, c, highlighted);
    CellPaintBusy.store(0);
    return true;
  }
  int waits = 0;
  // The wait is bounded: after CellPaintWaitLimit sleeps of a millisecond the interface thread
  // paints anyway, so a stuck background paint cannot freeze the window.
  while (CellPaintBusy.load() && waits < CellPaintWaitLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++waits;
  }
  // Read before the second wait, so that the report below concerns the paint flag and not the time
  // spent on BackgroundPaintHold.
  const bool stillBusy = CellPaintBusy.load() != 0;
  for (int hold = 0; BackgroundPaintHold.load() && hold < CellPaintWaitLimit; ++hold)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (stillBusy) ReportSleepTimeout(12);
  CellPaintBusy.store(1);
  // When DrawTrackCell redraws the mix cell it calls itself directly. Through this function the
  // nested call would wait, up to the limit, on the flag set just above.
  DrawTrackCell(s, t, c, highlighted);
  CellPaintBusy.store(0);
  return true;
}

// Shows either a button with the content length or a one-bar step pattern. An empty row has the
// cell erased outside a window paint, and kinds 4 and 5 have no such cell.
void DrawTrackSequenceCell(DrawSurface& s, int t) {
  const TrackColumn* col = FindColumn(1);
  if (!col || !IsTrackRowVisible(t) || !Details()) return;
  if (!Used(t)) {
    if (!WindowPaintActive)
      FillElementRect(s, col->x - 1, TrackRowTop(t), col->x + col->width + 1, TrackRowTop(t) + Rh() + 1, kTrackWindow);
    return;
  }
  const TrackRecord& r = Track(t);
  if (r.Kind == 4 || r.Kind == 5) return;
  const int y = TrackRowTop(t), hh = Hh();
  const int x0 = col->x, w = col->width;
  if (!InsidePaintColumns(x0, x0 + w)) return;
  const bool steps = r.Steps >= 1 && r.Steps <= 32;
  // Kind 3 gets the button for pattern source 2, or for another nonzero source longer than one
  // bar. Other kinds get it without a step count of 1 to 32, with source 0, beyond one bar, or
  // when PButtonSetting asks for it. The step pattern is what remains.
  const bool button = (r.Kind == 3 && (r.PatternSource == 2 || (r.PatternSource != 0 && r.LengthInBars > 1))) ||
                      (r.Kind != 3 && (!steps || r.PatternSource == 0 || r.LengthInBars > 1 || PButtonSetting));
  if (button) {
    // Pressed while the pointer holds it on this row.
    UiRect face{x0, y, x0 + w, y + hh + 1};
    DrawButtonFace(s, face, PressedControl == 1 && PressedTrack == t, kTrackWindow, 1);
    const ColourValue own = OwnColourOf(t);
    // The track's own colour comes first, then the kind, then the sample set, so a kind 6 track
    // with a set still shows StopRed.
    const ColourValue square = own != NoColour ? own
                               : r.Kind == 3 ? EffectGreen
                               : r.Kind == 6 ? StopRed
                               : r.MultisampleSet ? Rgb(235, 235, 64) : SequenceBlue;
    const int mid = x0 + w / 2;
    s.Rectangle(UiRect{mid - 30, y + hh / 2 - 3, mid - 22, y + hh / 2 + 4}, NoColour, square);
    char text[32];
    ContentLengthText(TrackContentBars(static_cast<int16_t>(t)), text, sizeof text);
    const ColourValue bt = GetButtonTextColour(kTrackWindow);
    s.Text(text, UiRect{mid - 18, y, x0 + w, y + hh}, TextLeft | TextVCentre | TextSingleLine, UiFont::Small,
           bt == static_cast<ColourValue>(UseDefaultColour) ? GetTextColour(kTrackWindow) : bt);
    return;
  }
  // The one-bar step pattern.
  const int n = steps ? r.Steps : 1;
  if (n == 1) {
    FillElementRect(s, x0, y, x0 + w, y + hh + 2, kTrackWindow);
    return;
  }
  // Note times within the bar run over 32 steps, or 24 for a triplet track, whatever the number of
  // steps shown.
  const int perBar = r.Triplet ? 24 : 32;
  const ColourValue lit = OwnColourOf(t) != NoColour ? OwnColourOf(t)
                          : r.Kind == 3 ? EffectGreen : r.Kind == 6 ? GateRed : Rgb(112, 112, 191);
  // The width m is in hundredths of a pixel, so rounding does not add up along the bar. With m at
  // 625, position 1 runs from 6 to 13 and position 2 from 12 to 19, so neighbours share a pixel of
  // border. Half 1 is the upper half, 2 the lower, and 0 the full height.
  auto stepRect = [&](int position, int half, int m) {
    const int l = x0 + position * m / 100, rr = x0 + (position + 1) * m / 100 + 1;
    if (half == 1) return UiRect{l, y, rr, y + (hh + 1) / 2};
    if (half == 2) return UiRect{l, y + (hh + 1) / 2, rr, y + hh + 1};
    return UiRect{l, y, rr, y + hh + 1};
  };
  if (n == 24 || n == 32) {
    // Two steps share a position, hence 200: in a cell 100 wide, 32 steps give 16 positions of
    // 6.25 pixels. Even steps lie in the upper half and odd ones in the lower, so step 5 is the
    // lower half of position 2.
    const int m = w * 200 / n;
    for (int i = 0; i < n; ++i) {
      const bool on = TrackHasNoteAtStep(t, i, true);
      const UiRect rr = stepRect(i / 2, i % 2 == 0 ? 1 : 2, m);
      s.Rectangle(rr, NoColour, on ? lit : ElementBrushColour(kTrackWindow, ElementBrush::Grid));
      // The tall beat mark in the upper half of every 4th (32 steps) or 3rd (24) position.
      if (!on && i % 2 == 0 && (i / 2) % (n == 32 ? 4 : 3) == 0)
        s.Rectangle(UiRect{rr.left + 2, y + 2, rr.right, rr.bottom}, NoColour, LightGrey);
    }
    FillElementRect(s, x0, y + hh + 1, x0 + w, y + hh + 3, kTrackWindow);
  } else {
    const int m = w * 100 / n;
    for (int i = 0; i < n; ++i) {
      // Turns the shown step into a note time: with 16 steps of 32, step 3 looks at time 6; with
      // 12 steps of 24 it looks at time 6 too.
      const int step = i * perBar / n;
      const bool on = TrackHasNoteAtStep(t, step, false);
      UiRect rr = stepRect(i, 0, m);
      s.Rectangle(rr, NoColour, on ? lit : ElementBrushColour(kTrackWindow, ElementBrush::Grid));
      // Marks the beats on unlit steps, every 4th of 16 or every 3rd of 12. Other step counts get
      // no marks.
      if (!on && ((n == 16 && i % 4 == 0) || (n == 12 && i % 3 == 0)))
        s.Rectangle(UiRect{rr.left + 2, y + 6, rr.right, rr.bottom - 4}, NoColour, LightGrey);
    }
  }
}

// Draws the list part of a row, and with full set also its bars. The row is either a section band
// with a few cells on it or an ordinary set of cells. Empty rows up to MaxTrackCount are drawn as
// well.
void DrawTrackRow(DrawSurface& s, int t, int full) {
  if (!TrackTable || t < 0 || t >= MaxTrackCount || !IsTrackRowVisible(t)) return;
  // Has to be cleared on each way out below, including the two early returns.
  TrackRowDrawing = 1;
  DrawTrackSelectCell(s, t);
  const int row = RowIndex(t);
  const bool used = Used(t);
  auto cell = [&](int code) {
    if (const TrackColumn* c = FindColumn(code)) DrawTrackCellGuarded(s, t, *c, 0);
  };
  if (used && Track(t).Kind == 4) {
    const TrackRecord& r = Track(t);
    // In the "Meters" mode a section whose tracks share no group shows its meter there.
    const bool meter = MixColumnMode == 4 && IsUngroupedSection(t) && GetSectionGroup(t) < 1;
    const bool mixCells = Details() && r.FileName[0] && (MixColumnMode == 0 || MixColumnMode == 2 || meter);
    if (mixCells) {
      // The band is split at column 4: the left part is coloured and the right part cleared, so
      // that the mix cells drawn next stand on a plain ground.
      FillTrackColourBox(s, t, 65, XOf(4) - 6, 1);
      FillTrackColourBox(s, t, XOf(4) - 6, GridLeft - 12, 0);
      cell(4);
      cell(3);
      if (meter) RedrawTrackMeter(s, t);
    } else {
      FillTrackColourBox(s, t, 65, GridLeft - 14, 1);
    }
    cell(12);
    cell(36);
    if (row >= 0 && row < 999) SectionBandRows[row] = 1;
    // With fewer than two audio outputs the band continues across the bars, and the row ends here
    // without grid cells.
    if (SongSettings.AudioOutputCount < 2) {
      FillTrackColourBox(s, t, GridLeft, GridLeft + SongSettings.BarWidth * VisibleBars + 1, 2);
      TrackRowDrawing = 0;
      return;
    }
  } else {
    // The row held a section band before, which is wider than the cells drawn below, so the list
    // part and the bar background are cleared first. During a window paint nothing is cleared and
    // the mark stays for the next redraw.
    if (row >= 0 && row < 999 && SectionBandRows[row] && !WindowPaintActive) {
      FillElementRect(s, 44, TrackRowTop(t), GridLeft - 11, TrackRowTop(t) + Rh(), kTrackWindow);
      DrawTrackBarBackground(s, t);
      SectionBandRows[row] = 0;
    }
    cell(5);
    cell(12);
    cell(36);
    // In a window paint an empty row needs no more than the cells above. Outside one, the
    // remaining cells are drawn as well, to erase what an earlier track left there.
    if (used || !WindowPaintActive) {
      cell(23);
      cell(2);
      const TrackRecord& r = Track(used ? t : -1);
      // Column 13 is drawn in place of columns 14 and 6. An empty row takes the second pair.
      if (!used) {
        cell(14);
        cell(6);
      } else if (r.Kind == 1 || r.Kind == 3 || r.Kind == 2 || IsSampleSetMidiTrack(static_cast<int16_t>(t))) {
        cell(13);
      } else {
        cell(14);
        cell(6);
      }
      cell(4);
      cell(3);
      cell(39);
      cell(38);
      cell(46);
      DrawPlayModeButton(s, t);
      DrawTrackSequenceCell(s, t);
      DrawTrackOutputBadge(s, t);
      if (MixColumnMode == 4 && IsNoteTrack(t)) RedrawTrackMeter(s, t);
    }
  }
  if (full) {
    // A window paint that ends left of the grid skips the costly bar cells, except while the
    // Overview pane is open.
    if (WindowPaintActive && PaintClipRight < GridLeft && OpenLowerPane != PaneOverview) {
      TrackRowDrawing = 0;
      return;
    }
    if (!used) {
      if (!WindowPaintActive) DrawTrackBarBackground(s, t);
    } else {
      for (int c = 0; c < VisibleBars; ++c) DrawGridCell(s, FirstVisibleBar + c, t);
    }
  }
  TrackRowDrawing = 0;
}

// The labels are drawn on every call. The argument picks the mode buttons: 1 for timing, 2 for
// mix, a negative value for both. With the details hidden the name label is the only one.
void DrawColumnHeaders(DrawSurface& s, int which) {
  const int T = HeaderTop;
  const ColourValue text = GetTextColour(kTrackWindow);
  auto label = [&](const char* what, int l, int r, unsigned format) {
    s.Text(what, UiRect{l, T + 8, r, T + 24}, format | TextVCentre | TextSingleLine, UiFont::Small, text);
  };
  // A missing column gives zeros, so its label lands at the window's left edge instead of reading
  // through a null pointer.
  auto col = [&](int code) { return FindColumn(code) ? *FindColumn(code) : TrackColumn{0, 0, 0}; };
  const TrackColumn name = col(5);
  label("Track Name", name.x + 2, name.x + name.width, TextLeft);
  if (Details()) {
    const TrackColumn bars = col(6), bpm = col(14), length = col(2), seq = col(1), pitch = col(23);
    label("Bars", bars.x + 11, bars.x + bars.width - 4, TextLeft);
    label("BPM", bpm.x + 11, bpm.x + bpm.width + 11, TextLeft);
    label("Length", length.x + 1, length.x + length.width + 33, TextLeft);
    label("Sequence", seq.x, seq.x + seq.width - 8, TextCentre);
    label("Pitch", pitch.x + 3, pitch.x + pitch.width + 18, TextLeft);
    auto modeButton = [&](int l, int r, const char* what) {
      FillElementRect(s, l + 1, T + 8, r - 1, T + 21, kTrackWindow);
      s.Text(what, UiRect{l, T + 8, r, T + 21}, TextCentre | TextVCentre | TextSingleLine, UiFont::Small, text);
      DrawRaisedBevel(s, l, T + 7, r, T + 20, kMainWindow);
    };
    if (which == 1 || which < 0) {
      const TrackColumn timing = col(39);
      modeButton(timing.x - 5, timing.x + timing.width + 4, TimingColumnLabel(TimingColumnMode));
    }
    if (which == 2 || which < 0) {
      const TrackColumn first = col(4), second = col(3);
      modeButton(first.x - 8, second.x + second.width, MixColumnLabel(MixColumnMode));
    }
  }
}

// The columns are made up on the spot: for track -5 the drawing uses the code alone, and the x and
// width given here have no effect.
void DrawSongInfoCells(DrawSurface& s) {
  DrawTrackCell(s, -5, TrackColumn{7, 106, 48}, 0);
  DrawSmallBitmap(s, -5, HeaderStripTop, 154 + 6 * ToolbarSpread, 0, 0);
  DrawSmallBitmap(s, -5, HeaderStripTop, 154 + 6 * ToolbarSpread, 1, 0);
  DrawTrackCell(s, -5, TrackColumn{26, 167, 30}, 0);
  DrawSmallBitmap(s, -5, HeaderStripTop, 197 + 7 * ToolbarSpread, 0, 0);
  DrawSmallBitmap(s, -5, HeaderStripTop, 197 + 7 * ToolbarSpread, 1, 0);
  DrawTrackCell(s, -5, TrackColumn{9, 40, 40}, 0);
}

void PaintMainWindow(DrawSurface& s, const UiRect& r) {
  if (r.right <= r.left || r.bottom <= r.top || RowsAbovePanes == 0 || !TrackTable) return;
  const int T = HeaderTop, rh = Rh(), bw = SongSettings.BarWidth;
  // Each part outside the rows is drawn only if the rectangle to be painted reaches it.
  if (r.bottom >= RowsAbovePanes * rh + T + 48) DrawOptionBar(s, 0);
  if (r.top < T - 5) {
    DrawToolbar(s);
    int16_t left[4] = {0, 0, 0, 0}, right[4] = {0, 0, 0, 0};
    PaintLevelMeters(s, left, right, 1, 1, 1, 0);
    DrawMainMeter(s, 0, 1);
    DrawSongInfoCells(s);
  }
  s.YieldToEngine();
  const int gridBottom = T + 69 + ShownRows * rh;
  DrawRaisedBevel(s, GridLeft - 5, T + 37, GridLeft + VisibleBars * bw + 26, gridBottom, kMainWindow);
  DrawRaisedBevel(s, 2, T - 1, GridLeft - 8, gridBottom - (OpenLowerPane != PaneNone ? 22 : 25), kMainWindow);
  // The clip columns are set before the rows are drawn, because DrawTrackRow compares
  // PaintClipRight with the grid's left edge to decide whether the bars are needed.
  PaintClipLeft = static_cast<int16_t>(r.left);
  PaintClipRight = static_cast<int16_t>(r.right);
  // From here until it is cleared below, the cell painters leave out their erasing fills. An early
  // return added in between would leave later redraws unable to erase old contents.
  WindowPaintActive = 1;
  if (r.top <= T + 34) DrawTransportGroup(s);
  const int titleTop = RowsAbovePanes * rh + T + 51;
  if (r.top <= titleTop + 20 && r.bottom >= titleTop) DrawLowerPaneTitle(s);
  DrawWaveMarkers(s, 0);
  if (r.top < GridTop) {
    if (r.right > GridLeft) DrawBarSelection(s, 0);
    DrawColumnHeaders(s, -1);
  }
  GridPaintBusy = 1;
  for (int i = 0; i < ShownRows; ++i) {
    const int top = GridTop + i * rh;
    // Skips rows wholly above or below the rectangle. One that merely touches its edge counts as
    // outside.
    if (top + rh <= r.top || top >= r.bottom) continue;
    const int t = TrackAtShownRow(i, FirstVisibleTrack);
    if (t >= MaxTrackCount) continue;
    // The bar background goes first, since DrawTrackRow puts the grid cells on top of it and does
    // not draw it for empty rows during a window paint.
    DrawTrackBarBackground(s, t);
    DrawTrackRow(s, t, 1);
    s.YieldToEngine();
  }
  // Records the bar and track at the grid's origin once the rows have been painted from them.
  GridOrigin = GridOriginState{FirstVisibleBar, FirstVisibleTrack};
  WindowPaintActive = 0;
  GridPaintBusy = 0;
}

// Here n is the track now in the row and o the one whose picture is still on screen there. The
// result is right only if the row really shows o.
void RedrawRowDiff(DrawSurface& s, int n, int o) {
  if (n >= MaxTrackCount) return;
  DrawTrackSelectCell(s, n);
  const bool nu = Used(n), ou = o < MaxTrackCount && Used(o);
  // Two empty rows differ in nothing but the number, which was drawn above.
  if (!nu && !ou) return;
  // The order of the tests matters: when o lies past the last possible track, ou is false and nu
  // is true, so nu != ou settles it before Track(o) is read.
  if ((nu && Track(n).Kind == 4) || (ou && Track(o).Kind == 4) || nu != ou || Track(n).Kind != Track(o).Kind) {
    // Another kind of row: the track list's part of it is drawn afresh.
    if (IsTrackRowVisible(n))
      FillElementRect(s, 31, TrackRowTop(n), GridLeft - 11, TrackRowTop(n) + Rh() + 1, kTrackWindow);
    DrawTrackRow(s, n, 0);
    return;
  }
  // Cells whose text, marks, colour, kind or audibility differ between the two tracks.
  const bool sameLook = Track(n).Kind == Track(o).Kind && Track(n).Enabled == Track(o).Enabled &&
                        IsTrackAudible(static_cast<int16_t>(n), -1) == IsTrackAudible(static_cast<int16_t>(o), -1);
  for (int e = 0; e < 14; ++e) {
    const TrackColumn c = ColumnEntry(e);
    // The sequence cell is not a text cell, so it has its own comparison after the loop.
    if (c.code == 1) continue;
    // The check and the type button are redrawn each time, because the text comparison says
    // nothing about their pictures. A differing kind, enabled state or audibility redraws the
    // other cells without comparing.
    if (sameLook && c.code != 12 && c.code != 36) {
      // The same text with its marks in the same colour.
      char a[320], b[320];
      const ColourValue ca = CellTextLook(n, c.code, false, a), cb = CellTextLook(o, c.code, false, b);
      if (std::strcmp(a, b) == 0 && ca == cb) continue;
    }
    DrawTrackCellGuarded(s, n, c, 0);
  }
  if (!SequenceCellsLookAlike(n, o)) DrawTrackSequenceCell(s, n);
  // A meter shows a level and not a setting of the track, so it is redrawn without comparison.
  if (MixColumnMode == 4 && IsNoteTrack(n)) RedrawTrackMeter(s, n);
  char a[16], b[16];
  GetTrackOutputBadgeText(n, a, sizeof a);
  GetTrackOutputBadgeText(o, b, sizeof b);
  // The routing is compared besides the text, because DrawOutputBadge is given both and equal
  // texts need not mean equal badges.
  if (std::strcmp(a, b) != 0 || Track(n).AudioRouting != Track(o).AudioRouting) DrawTrackOutputBadge(s, n);
}

// Redraws the shown rows that hold the given track or a later one, with their bars, and leaves
// earlier tracks alone.
void RedrawTrackRowsFrom(DrawSurface& s, int track) {
  for (int i = 0; i < ShownRows; ++i) {
    const int t = TrackAtShownRow(i, FirstVisibleTrack);
    if (t >= MaxTrackCount) break;
    if (t >= track) {
      DrawTrackBarBackground(s, t);
      DrawTrackRow(s, t, 1);
    }
  }
}

// Call this after FirstVisibleTrack has its new value, passing the old one. Each row is compared
// with the track it held before, and the bars are left to one RedrawGrid at the end, because
// RedrawRowDiff draws the list part only.
void RedrawAfterVerticalScroll(DrawSurface& s, int oldFirst) {
  if (oldFirst == FirstVisibleTrack) return;
  for (int i = 0; i < ShownRows; ++i) {
    s.YieldToEngine();
    const int n = TrackAtShownRow(i, FirstVisibleTrack);
    const int o = TrackAtShownRow(i, oldFirst);
    // A row past the last possible track is passed over, but the loop goes on.
    if (n >= MaxTrackCount) continue;
    RedrawRowDiff(s, n, o);
  }
  RedrawGrid(s, 0);
}
