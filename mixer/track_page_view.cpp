// The track-settings and equaliser pages as drawn and dragged: rows 24 pixels apart, each with
// its name, a reset box, a fader and a value box; the track-settings page of a sample track also
// draws the envelope its four rows shape.
#include "mixer/track_page_view.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"
#include "songview/effect_settings.h"
#include "mixer/mixer_paint.h"
#include "mixer/track_labels.h"
#include "mixer/track_pages.h"
#include "samples/sample_convert.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "engine/worker_threads.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"

const char* const EqBandChoiceNames[4] = {"2 Band", "4 Band", "8 Band", "16 Band"};

namespace {

// The curve is at most 90 high and 201 - 90 = 111, so a full level ends exactly on the graph's top
// edge. Changing one of the three means changing the others.
constexpr int kGraphTop = 111, kGraphBottom = 204, kCurveBase = 201;

// Has to hold before Track(PageTrack) is read, since PageTrack can be -1 or point at a track that
// is no longer used.
bool PageTrackUsed() { return PageTrack >= 0 && PageTrack < SongHead.TrackCount && IsTrackUsed(PageTrack); }

bool EnvelopePage(int slot) { return slot == TrackSettingsSlot && PageTrackUsed() && IsSampleTrack(PageTrack); }

// The parameter ranges of the page track's XG type, null when it is no XG effect track.
const XgParamRange* XgRanges(int slot) {
  // The result doubles as the test for an XG page: sizes, row tops, reset boxes and drags all
  // switch on whether it is null.
  if (slot != TrackSettingsSlot || !PageTrackUsed() || GetXgEffectBlock(PageTrack) < 0) return nullptr;
  return XgEffectDefaults(Track(PageTrack).XgEffectType);
}

// The XG rows: up to the last parameter that has a range.
int XgRowCount(const XgParamRange* d) {
  // Counts up to the last usable parameter, gaps included. Ranges at 0, 1 and 10 give 11 rows, so
  // a row number stays equal to its parameter index.
  int n = 0;
  for (int i = 0; d && i < 16; ++i)
    if (d[i].minimum >= 0 && d[i].minimum != d[i].maximum) n = i + 1;
  return n;
}

bool XgRowHasRange(const XgParamRange* d, int row) {
  // The same test as in XgRowCount, for one row: a negative minimum means no parameter, and equal
  // limits leave nothing to set. Such rows keep their place but take no fader and no drag.
  return d && row >= 0 && row < 16 && d[row].minimum >= 0 && d[row].minimum != d[row].maximum;
}

// The value a row shows and its range.
struct RowValue {
  int value, minimum, maximum;
};

RowValue RowValueOf(int slot, int row) {
  const TrackRecord& r = Track(PageTrack);
  // Stored gains reach down to -128, one below this range; DrawRowFader clamps the value for the
  // slider while the text gets the stored one.
  if (slot == EqualiserSlot) return {r.XgEffectValues[row], -127, 127};
  // The masks here and below keep a row number inside the 16 parameters and the 4 envelope values.
  if (const XgParamRange* d = XgRanges(slot)) return {r.XgEffectValues[row & 15], d[row & 15].minimum, d[row & 15].maximum};
  const int envelope[4] = {r.Attack, r.Decay, r.Sustain, r.Release};
  return {envelope[row & 3], 0, 127};
}

void FormatRowValue(int slot, int row, int value, char* out, int size) {
  if (const XgParamRange* d = XgRanges(slot)) {
    FormatXgParamValue(value, Track(PageTrack).XgEffectType, out, size, d[row].minimum, d[row].maximum, row);
    return;
  }
  if (slot == EqualiserSlot) FormatEqGain(value, out, size);
  else std::snprintf(out, static_cast<size_t>(size), "%d", value);
}

void RowName(int slot, int row, char* out, int size) {
  if (XgRanges(slot)) {
    // The parameter name is fetched into a large local buffer and then cut to the caller's size,
    // which is 24 bytes when a page is painted.
    char name[260];
    GetXgEffectParamName(PageTrack, row, name);
    std::snprintf(out, static_cast<size_t>(size), "%s", name);
    return;
  }
  if (slot == EqualiserSlot) {
    char band[16];
    GetEqBandName(PageTrack, row, band);
    std::snprintf(out, static_cast<size_t>(size), "%s", band);
  } else {
    std::snprintf(out, static_cast<size_t>(size), "%s", EnvelopeRowNames[row & 3]);
  }
}

void DrawRowFader(DrawSurface& s, int slot, int row, int top) {
  const int element = MixerSlotElement(slot);
  const int K = MixerKnobWidth(slot);
  const RowValue v = RowValueOf(slot, row);
  // The value box starts 8 pixels and one knob width past the fader's end: 130 + 128 + 8 + K.
  const int valueX = PageFaderX + PageFaderLength + 8 + K;
  const int valueWidth = slot == TrackSettingsSlot ? 28 : 24;
  const XgParamRange* xg = XgRanges(slot);
  const int resetX = xg ? PageXgResetX : PageResetX;
  // Cleared before the range test, so a row that has no range is wiped instead of keeping an old
  // fader.
  FillElementRect(s, resetX, top + 2, valueX + valueWidth + 8, top + 22, element);
  if (xg && !XgRowHasRange(xg, row)) return;
  // The box is ticked while the value equals what a click on it would set: the type's default for
  // XG parameters, 0 for gains and envelope values.
  const bool atReset = xg ? IsXgParamDefault(v.value, PageTrack, row) != 0 : v.value == 0;
  DrawCheckBox(s, resetX - 1, top + 5, atReset ? 1 : 0, element);
  DrawSlider(s, std::clamp(v.value, v.minimum, v.maximum), PageFaderX, top + 8, 0, v.minimum, v.maximum, PageFaderLength,
             element, -1, 0, 0);
  char text[16];
  FormatRowValue(slot, row, v.value, text, sizeof text);
  s.Text(text, UiRect{valueX, top + 2, valueX + valueWidth + 8, top + 22}, TextLeft | TextVCentre | TextSingleLine,
         UiFont::Small, GetTextColour(element));
}

// The envelope the four rows give, as the sample render shapes a sound: a flat curve shaped by
// the attack, decay and sustain and then the release, one frame per pixel, a line every 10.
void DrawEnvelopeGraph(DrawSurface& s, int element) {
  const int K = MixerKnobWidth(TrackSettingsSlot);
  const TrackRecord& r = Track(PageTrack);
  DrawBevelEdge(s, UiRect{8, kGraphTop, K + 285, kGraphBottom}, 1, 1, element);
  // The right edge lies at K + 285 and the last of the K + 274 frames at x = K + 283, so the curve
  // stays inside the bevel.
  const int frames = K + 274;
  // Two floats per frame, left and right, all at the full height of 90; the fades then scale them
  // down as they would real samples.
  std::vector<float> curve(static_cast<size_t>(frames) * 2, 90.0f);
  FadeFramesInOutFloat(curve.data(), frames, r.Attack, r.Decay, r.Sustain, 1);
  FadeOutFloatFrames(curve.data(), frames, r.Release, 0, 1);
  const ColourValue own = r.OwnColour ? static_cast<ColourValue>(r.Colour) & 0xFFFFFF : Rgb(0x70, 0x70, 0xC0);
  const ColourValue grid = GetGridColour(element);
  for (int i = 0; i < frames; i += 10) {
    const int x = 10 + i;
    // Reads the left channel of every tenth frame, rounded to whole pixels and clamped so that no
    // line leaves the graph.
    const int height = std::clamp(static_cast<int>(curve[static_cast<size_t>(i) * 2] + 0.5f), 0, 90);
    const int y = kCurveBase - height;
    if (height > 0) s.Line(x, kCurveBase, x, y, own);
    // The rest of the column above the curve is drawn in the grid colour, and is skipped when the
    // curve already reaches the top.
    if (y > kGraphTop + 1) s.Line(x, y, x, kGraphTop + 1, grid);
  }
}

}  // namespace

bool IsTrackPageSlot(int slot) { return slot == TrackSettingsSlot || slot == EqualiserSlot; }

int TrackPageItemCount(int slot) {
  if (!PageTrackUsed()) return 0;
  // Tested before the sample track case, so an XG effect gets its parameter rows; it can have 0
  // rows when its type has no usable range.
  if (const XgParamRange* d = XgRanges(slot)) return XgRowCount(d);
  if (slot == EqualiserSlot) return EqBandsOfIndex(Track(PageTrack).TrackParameter);
  // The single item of other tracks stands for the line of text, not for a fader, which is why
  // painting and dragging test for it separately.
  if (slot == TrackSettingsSlot) return IsSampleTrack(PageTrack) ? 4 : 1;
  return 0;
}

MixerClientSize TrackPageClientSize(int slot) {
  const int K = MixerKnobWidth(slot);
  const int items = TrackPageItemCount(slot);
  int width = 300 + K + (slot == EqualiserSlot ? 4 : 0) + (XgRanges(slot) ? 34 : 0);
  // A sample track's 4 rows give 128, less 26 and plus 102 for the graph makes 204, which is
  // kGraphBottom. An XG page adds 24 for its type row instead.
  int height = items ? 24 * items + 32 : (slot == TrackSettingsSlot ? 38 : 56);
  if (slot == TrackSettingsSlot) {
    height -= 26;
    if (EnvelopePage(slot)) height += 102;
    if (XgRanges(slot)) height += 24;
  } else {
    height += 8;
  }
  return {width, height};
}

void BuildTrackPageTitle(int slot, char* out, int size) {
  if (size <= 0) return;
  // Emptied first, so a slot without a title or an unused track leaves a valid string.
  out[0] = 0;
  if (slot == EqualiserSlot) {
    std::snprintf(out, static_cast<size_t>(size), "Equaliser Settings");
    return;
  }
  if (slot != TrackSettingsSlot || !PageTrackUsed()) return;
  char name[TrackLabelSize];
  GetTrackDisplayName(PageTrack, name, 0);
  const char* what = IsSampleTrack(PageTrack) ? "Envelope" : IsMidiTrack(PageTrack) ? "Midi Volume" : "Settings";
  // Tracks are numbered from 0 inside and from 1 on screen.
  std::snprintf(out, static_cast<size_t>(size), "Track %d %s %s", PageTrack + 1, name, what);
}

int TrackPageRowTop(int slot, int row) {
  // The equaliser's rows start below its 28-pixel header. On an XG page row 0 moves down one
  // place, from 12 to 36, to clear the type row.
  if (slot == EqualiserSlot) return 44 + 24 * row;
  return 12 + 24 * (row + (XgRanges(slot) ? 1 : 0));
}

std::string XgTypeLabel(int16_t track) {
  static const char* const kBlocks[] = {"Chorus", "Reverb", "Variation", "Insertion", "Insertion"};
  const int block = GetXgEffectBlock(track);
  return block >= 0 && block <= 4 ? std::string(kBlocks[block]) + " Type" : std::string();
}

void PaintTrackPage(DrawSurface& s, int slot, int only) {
  // TrackPageButtonUp sets CommitRunning around SelectTrack, so a repaint asked for during that
  // commit is dropped here.
  if (!IsTrackPageSlot(slot) || !TrackTable || !PageTrackUsed() || CommitRunning) return;
  const int element = MixerSlotElement(slot);
  const MixerClientSize size = TrackPageClientSize(slot);
  const int rows = TrackPageItemCount(slot);
  if (only >= 0) {
    if (only < rows && !(slot == TrackSettingsSlot && !EnvelopePage(slot) && !XgRanges(slot))) {
      DrawRowFader(s, slot, only, TrackPageRowTop(slot, only));
      // Each of the four values changes the shape of the curve, so redrawing one row has to redraw
      // the graph as well.
      if (EnvelopePage(slot)) DrawEnvelopeGraph(s, element);
    }
    return;
  }
  FillElementRect(s, 0, 0, size.width, size.height, element);
  if (slot == EqualiserSlot) {
    FillElementRect(s, 0, 0, size.width, 28, element);
    DrawBevelEdge(s, UiRect{0, 0, size.width, 28}, 1, 2, element);
    s.Text("EQ Type", UiRect{6, 8, 60, 22}, TextLeft | TextSingleLine, UiFont::Normal, GetTextColour(element));
  }
  if (XgRanges(slot)) {
    s.Text(XgTypeLabel(PageTrack).c_str(), UiRect{6, 12, PageFaderX - 6, 34},
           TextLeft | TextVCentre | TextSingleLine, UiFont::Normal, GetTextColour(element));
  } else if (slot == TrackSettingsSlot && !EnvelopePage(slot)) {
    s.Text("There are no additional settings for this effect.", UiRect{6, 6, size.width, 28},
           TextLeft | TextVCentre | TextSingleLine, UiFont::Normal, GetTextColour(element));
    return;
  }
  for (int row = 0; row < rows; ++row) {
    s.YieldToEngine();
    const int top = TrackPageRowTop(slot, row);
    char name[24];
    RowName(slot, row, name, sizeof name);
    s.Text(name, UiRect{6, top, PageResetX - 2, top + 22}, TextLeft | TextVCentre | TextSingleLine | TextNoPrefix,
           UiFont::Normal, GetTextColour(element));
    DrawRowFader(s, slot, row, top);
  }
  if (EnvelopePage(slot)) DrawEnvelopeGraph(s, element);
}

int DragTrackPage(int x, int y, int slot, int mode) {
  if (!IsTrackPageSlot(slot) || !TrackTable || !PageTrackUsed()) return -1;
  const XgParamRange* xg = XgRanges(slot);
  if (slot == TrackSettingsSlot && !EnvelopePage(slot) && !xg) return -1;  // no rows to drag
  MixerSlotState& st = MixerSlots[slot];
  const int K = MixerKnobWidth(slot);
  const int resetX = xg ? PageXgResetX : PageResetX;
  const bool reset = x >= resetX && x <= resetX + 12;
  // A drag that passes over the reset box must not reset the value; that takes a press.
  if (mode == 1 && reset) return -1;
  // The page's rows start lower on the equaliser (its header), then the fader's origin.
  if (slot == EqualiserSlot) y -= 34;
  if (xg) y -= 24;  // the type row
  y -= 4;
  x -= 40;
  if (!reset && mode == 0 && slot != EqualiserSlot && (x < 80 || x > K / 2 + 227)) return -1;
  // Brings the pointer to one of 128 places, from K / 2 + 90 to K / 2 + 217, so a drag beyond
  // either end holds the limit.
  x = std::clamp(x, K / 2 + 90, K / 2 + 217);
  int row = st.DragItem;
  // While the button is held the row of the press is kept, even if the pointer strays over another
  // one. The row is worked out from y for a press, or for a move with no row recorded.
  if (mode != 1 || row < 0) {
    // Rows repeat every 24 pixels, and the first 4 of each count as a gap. Negative y is refused
    // first because its remainder and quotient would be misleading.
    if (y < 0 || y % 24 < 4) return -1;
    row = y / 24;
  }
  // Also guards a remembered row, as the page may have fewer rows by now than at the press.
  if (row < 0 || row >= TrackPageItemCount(slot)) return -1;
  if (xg && !XgRowHasRange(xg, row)) return -1;
  if (mode == 0) {
    // Runs at the press alone and ahead of the first write, so the snapshot holds the old value
    // and the whole drag becomes one undo step.
    BeginUndoableChange(PageTrack, static_cast<int16_t>(slot == EqualiserSlot ? 139 : xg ? 137 : 203));
    st.DragItem = static_cast<int16_t>(row);
  }
  const int position = x - K / 2 - 90;
  LockMixerForTrack(PageTrack);
  if (slot == EqualiserSlot) SetEqBandGain(PageTrack, row, reset ? 0 : EqGainFromDrag(x, K));
  else if (xg && reset) Track(PageTrack).XgEffectValues[row] = xg[row].value;
  else SetTrackSettingsValue(row, reset ? 0 : position);
  UnlockMixerForTrack(PageTrack);
  return row;
}

void TrackPageButtonUp(int slot) {
  if (!IsTrackPageSlot(slot)) return;
  MixerSlotState& st = MixerSlots[slot];
  const int row = st.DragItem;
  // Cleared before the early return, so a drag also ends when its track has gone.
  st.DragItem = -1;
  if (!PageTrackUsed()) return;
  if (row >= 0) {
    // Keeps PaintTrackPage from drawing while SelectTrack works.
    CommitRunning = 1;
    SelectTrack(PageTrack);  // commits the drag's undo step and marks the song changed
    CommitRunning = 0;
  }
  const XgParamRange* xg = XgRanges(slot);
  // During playback the block is sent anew on release, with its type and all 16 values, not just
  // the row that moved.
  if (xg && IsPlaying.load()) {
    const TrackRecord& r = Track(PageTrack);
    int16_t values[16];
    for (int i = 0; i < 16; ++i) values[i] = r.XgEffectValues[i];
    WriteXgEffectBlock(GetXgEffectBlock(PageTrack), r.XgEffectType, 0, values);
  }
  if (slot == TrackSettingsSlot && IsMidiTrack(PageTrack)) {
    const TrackRecord& r = Track(PageTrack);
    SendTrackController(PageTrack, 7, r.Volume);
    // Controllers 7 and 10 are MIDI volume and pan. The signed pan is halved and centred: -128
    // gives 0, 0 gives 64 and 127 gives 127.
    SendTrackController(PageTrack, 10, static_cast<int8_t>(r.Pan) / 2 + 64);
  }
}
