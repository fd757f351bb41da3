// The mixer's state and its Windows-free rules: strip membership, geometry, fader values, strip
// keys, meter fall, MIDI-learn state and solo. Every rule here is a plain function of the song
// model, so that the windows stay thin and the rules are tested as tables.
#include "mixer/mixer_strips.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/transport.h"
#include "base/preferences.h"
#include "mixer/song_mixer.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "songview/track_grouping.h"
#include "ui/scheme_bitmaps.h"

MixerSlotState MixerSlots[MixerSlotCount];
// What each strip of slots 0 to 3 last showed, indexed by its place in the window and not by
// track, so scrolling or a change of membership makes the entries stale.
StripCacheEntry StripCache[4][MixerStripCacheSize];
int16_t TrackMixerPage = 0, TrackMixerValue = 0;
int16_t SavedTrackMixerPage = -1, SavedSongMixerView = -1;
int16_t PressedHeaderButton = 0;
int16_t MixerLayoutBusy = 0, MixerPaintBusy = 0;
int32_t CommitRunning = 0;
int32_t LastDragTime = 0;
int16_t LastDragTrack = -1;

const char* const TrackMixerPageNames[3] = {"Track Settings", "Automation", "Quantise Levels"};
const char* const TrackMixerValueNames[4] = {"Volume", "Pan", "Bass", "Treble"};
const char* const SongMixerViewNames[10] = {"All Tracks",    "Selected Tracks", "Sounds Only",
                                            "All Effects",   "Audio Effects",   "Midi Effects",
                                            "Track Mix",     "VST Settings",    "Midi Learn",
                                            "CPU Monitor"};

// The place of a character is the strip it controls: Z is strip 0, A is 7, Q is 16 and 1 is 26.
// The 32 characters and the terminator fill the array.
const char MixerStripLetters[33] = "ZXCVBNMASDFGHJKLQWERTYUIOP123456";
uint8_t KeySelected[4][MixerStripCacheSize];
uint8_t KeyTouched[4][MixerStripCacheSize];
int16_t KeyDragDirection = 0, KeyRepeatCount = 0;
int32_t KeyRepeatTime = 0, KeyDragTime = 0;
int16_t KeyRefValue = 0, KeyRefPosition = 0;

// Per track: -1 nothing learned, below -1 waiting for a controller, 17 any channel, otherwise the
// channel counted from zero.
int16_t LearnChannel[999];
// The controller number, 128 for pitch bend, -1 for none.
int16_t LearnedController[999];
int32_t LastMidiTime[999];
int32_t LastLearnEventTime = 0;
int16_t PendingPluginRefreshTrack = -1;

namespace {

constexpr int kCutoffKind = 6;
constexpr int kSectionKind = 4;

// The limit of 999 is the size of the learn arrays, so a track that passes may index them.
bool InTable(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount && t < 999; }
bool CutoffTrack(int t) { return InTable(t) && Track(t).Kind == kCutoffKind; }
bool SectionTrack(int t) { return InTable(t) && Track(t).Kind == kSectionKind; }
// Section tracks count as used whatever IsTrackUsed says about them.
bool Used(int t) { return InTable(t) && (IsTrackUsed(t) || SectionTrack(t)); }
bool AnySelected() {
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t)
    if (TrackSelectFlags[t]) return true;
  return false;
}
bool Selected(int t) { return t >= 0 && t < MaxTrackCount && TrackSelectFlags[t]; }
// The owner-mixer level automation tracks (target kind 4 of the Song Mixer's rules).
bool LevelAutomationTrack(int t) {
  return IsEffectTrack(t) && Track(t).SubKind == 98 && Track(t).AutomationTarget == 4;
}
bool AutomationTrack(int t) { return IsEffectTrack(t) && Track(t).SubKind == 98; }
// Looks down from a track over the tracks it owns and asks whether one of them is shown.
bool OwnedTrackShown(int slot, int t, int view) {
  // Ownership is by position: effect and cutoff tracks below belong to the track until a used
  // track of another kind ends the run. Plug-in instrument tracks in between are stepped over. The
  // question is asked with nested set, so an owned track does not start a search of its own.
  for (int u = t + 1; u < SongHead.TrackCount; ++u) {
    if (!IsTrackUsed(u)) continue;
    if (IsPluginInstrumentTrack(static_cast<int16_t>(u))) continue;
    if (!IsEffectTrack(u) && !CutoffTrack(u)) return false;
    if (IsTrackInMixerSlot(slot, u, view, true)) return true;
  }
  return false;
}

}  // namespace

// -128 lies below the lowest strip value (-127), so the next paint finds a difference and draws
// the fader whatever its value. Slots above 3 have no cache and are ignored.
void ResetStripCache(int slot, int strip) {
  if (slot < 0 || slot > 3 || strip < 0 || strip >= MixerStripCacheSize) return;
  StripCache[slot][strip] = StripCacheEntry{-128, -1, -1, -1, -1};
}

void ResetSlotStripCache(int slot) {
  for (int i = 0; i < MixerStripCacheSize; ++i) ResetStripCache(slot, i);
}

namespace {

// The state a fresh run starts with: nothing learned, no drag, no position yet.
struct MixerStateAtStart {
  // Runs during static initialisation, before main, so ResetMixerState must not depend on an
  // object that another source file builds at run time.
  MixerStateAtStart() { ResetMixerState(); }
} StartState;

}  // namespace

// Puts slots, caches, key state and MIDI learn back to a fresh start. The page and view choices
// are left as they are. A window size setting of 0 or less means none was stored and gives 16 rows
// or 24 columns.
void ResetMixerState() {
  for (int s = 0; s < MixerSlotCount; ++s) {
    MixerSlots[s] = MixerSlotState{0, 16, 24, 0, 0, -1, 0, -1, -1};
    if (s < 4) ResetSlotStripCache(s);
  }
  MixerSlots[0].Orientation = TrackMixerModeSetting ? 1 : 0;
  MixerSlots[0].VisibleRows = LevelMixerTracksSetting > 0 ? LevelMixerTracksSetting : 16;
  MixerSlots[0].VisibleColumns = LevelMixerVTracksSetting > 0 ? LevelMixerVTracksSetting : 24;
  MixerSlots[3].VisibleRows = SongMixerTracksSetting > 0 ? SongMixerTracksSetting : 16;
  std::memset(KeySelected, 0, sizeof KeySelected);
  std::memset(KeyTouched, 0, sizeof KeyTouched);
  KeyDragDirection = KeyRepeatCount = 0;
  KeyRepeatTime = KeyDragTime = 0;
  for (int t = 0; t < 999; ++t) {
    LearnChannel[t] = -1;
    LearnedController[t] = -1;
    LastMidiTime[t] = 0;
  }
  PendingPluginRefreshTrack = -1;
  PressedHeaderButton = 0;
  CommitRunning = 0;
  LastDragTime = 0;
  LastDragTrack = -1;
}

// The membership rule behind strip numbering, painting and hit tests. A negative view asks about
// the window as it stands, including selection and audibility; an explicit view, as the recursive
// calls pass, asks just whether the track's kind belongs there. nested marks a question from an
// owner above and stops the search from going round again.
bool IsTrackInMixerSlot(int slot, int t, int view, bool nested) {
  if (slot == 7) return t >= 0 && t < 8;
  if (!Used(t)) return false;
  if (!SectionTrack(t) && !Track(t).Enabled) return false;
  const bool song = slot == SongMixerSlot;
  bool audible = true;
  if (view < 0) {
    view = SongMixerView < 0 ? 0 : SongMixerView;
    // With nothing selected these views list every track that otherwise qualifies, instead of
    // going empty.
    if (song && (view == 1 || view == 8 || view == 9) && !Selected(t) && AnySelected()) return false;
    audible = IsTrackAudibleInPlayback(static_cast<int16_t>(t));
  }
  if (slot == TrackMixerSlot && TrackMixerPage == 2 && !Selected(t) && AnySelected()) return false;
  // In the effect views a track that is not an effect serves as a heading for the effects below
  // it, so it may stay although it is silent itself.
  if (song && view >= 3 && view <= 8 && !IsEffectTrack(t)) audible = true;
  if (!audible && !SectionTrack(t)) return false;
  if (song) {
    if (view >= 3 && IsPluginInstrumentTrack(static_cast<int16_t>(t))) return false;
    // Level automation tracks are left to views 0, 1, 3, 6 and 8; the next test leaves program
    // automation tracks to 0, 1, 3, 7 and 8.
    if (view >= 2 && view != 3 && view != 6 && view != 8 && LevelAutomationTrack(t)) return false;
    if (view >= 2 && view != 3 && view != 7 && view != 8 && IsProgramAutomationTrack(static_cast<int16_t>(t)))
      return false;
    if (IsEffectTrack(t)) {
      // The group number splits the effects: view 4 keeps those with 0 or less, view 5 those above
      // 0.
      int group = GetTrackGroupNumber(t);
      if (view == 6 && !LevelAutomationTrack(t)) return false;
      if (view == 4 && group > 0) return false;
      if (view == 5 && group <= 0) return false;
      // View 7 lists program automation tracks. Another effect track gets in as their heading,
      // when such a track follows it before the next effect of a different sort or the next used
      // track that is neither effect nor cutoff.
      if (view == 7 && !IsProgramAutomationTrack(static_cast<int16_t>(t))) {
        bool shown = false;
        for (int u = t + 1; u < SongHead.TrackCount && !shown; ++u) {
          if (!IsTrackUsed(u) || IsPluginInstrumentTrack(static_cast<int16_t>(u))) continue;
          if (!IsEffectTrack(u) && !CutoffTrack(u)) break;
          if (IsEffectTrack(u) && !IsProgramAutomationTrack(static_cast<int16_t>(u))) break;
          shown = IsTrackInMixerSlot(slot, u, view, true);
        }
        if (!shown) return false;
      }
    }
    if (view == 8 && !IsEffectTrack(t)) return false;
    if (view == 2 && !IsNoteTrack(t) && !SectionTrack(t) && !CutoffTrack(t)) return false;
    if (view >= 3 && CutoffTrack(t)) return false;
  } else if (slot <= 2) {
    if (IsPluginInstrumentTrack(static_cast<int16_t>(t)) && TrackMixerPage != 2) return false;
    // The quantise page takes tracks with a quantise setting and at most 32 steps; section tracks
    // pass here and are judged by their contents further down.
    if (TrackMixerPage == 2 && !SectionTrack(t) &&
        (Track(t).Quantise == 0 || Track(t).Steps > 32))
      return false;
    if (TrackMixerPage != 2 && TrackMixerValue >= 2 && IsMidiTrack(t)) return false;
    if (!IsNoteTrack(t) && !CutoffTrack(t) && !SectionTrack(t)) return false;
  }
  if (!song && CutoffTrack(t)) return false;
  if (slot > 3) return true;
  // A section is shown when at least one track between it and the next section is, so no heading
  // stands over an empty list.
  if (SectionTrack(t)) {
    if (nested) return true;
    if (song && view == 7) return false;
    for (int u = t + 1; u < SongHead.TrackCount && !SectionTrack(u); ++u)
      if (IsTrackInMixerSlot(slot, u, view < 0 ? -1 : view, true)) return true;
    return false;
  }
  if (song && view >= 3 && view <= 8) {
    // A track of Kind 0 to 2 appears in these views as the heading of its effects, and drops out
    // when none of them is shown.
    if (Track(t).Kind < 3 && !nested) return OwnedTrackShown(slot, t, view);
    if (AutomationTrack(t) && Track(t).AutomationTarget == 0) return false;
  }
  return true;
}

int CountMixerItems(int slot) {
  if (slot == 7) return MixerSlots[7].ItemCount;
  if (slot < 0 || slot > 3 || !TrackTable) return 0;
  int n = 0;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t)
    if (IsTrackInMixerSlot(slot, t)) ++n;
  return n;
}

int VisibleStripCount(int slot) {
  if (slot != 0 && slot != 3) return 16;
  const MixerSlotState& s = MixerSlots[slot];
  // The strips beyond those the paint cache keeps are not drawn (a count kept from a taller
  // screen or edited by hand).
  return std::min<int>(s.Orientation ? s.VisibleColumns : s.VisibleRows, MixerStripCacheSize);
}

// The inverse of MixerStripOfTrack: n counts members from the top of the list, not from the first
// visible strip. The counter goes down on members alone, since && skips it for other tracks.
int NthMixerTrack(int slot, int n) {
  if (n < 0 || !TrackTable) return -1;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t)
    if (IsTrackInMixerSlot(slot, t) && n-- == 0) return t;
  return -1;
}

int MixerStripOfTrack(int slot, int track) {
  if (!TrackTable) return -1;
  int n = 0;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t) {
    if (!IsTrackInMixerSlot(slot, t)) continue;
    if (t == track) return n;
    ++n;
  }
  return -1;
}

const SongMixerHeaderButton SongMixerHeaderButtons[SongMixerHeaderButtonCount] = {
    {13, 120, 145, "Nav"}, {10, 154, 185, "Ins"}, {7, 186, 217, "Rec"}, {5, 230, 249, "1"}, {6, 250, 269, "2"},
    {8, 270, 289, "4"},    {9, 290, 309, "8"},    {11, 323, 354, "<<"}, {12, 355, 386, ">>"}};

// Recording can be stopped without a selection but not started without one. Inserting and shifting
// bars are barred while it runs, because they would move the selection being recorded.
bool SongMixerHeaderButtonEnabled(int code) {
  switch (code) {
    case 10: return SelectionFirstBar >= 0 && !SongMixerRecording;
    case 7: return SelectionFirstBar >= 0 || SongMixerRecording;
    case 11:
    case 12: return !SongMixerRecording;
    default: return true;
  }
}

// The CPU monitor's bars have no knob. The width is also 0 while the slider bitmap is not loaded,
// so the geometry must work with 0.
int MixerKnobWidth(int slot) {
  if (slot == SongMixerSlot && SongMixerView == 9) return 0;
  return ControlBitmaps[CbSliderButton].handle ? ControlBitmaps[CbSliderButton].width : 0;
}

int MixerMeterWidth() {
  const SchemeBitmap& b = ControlBitmaps[CbTrackMeterOff];
  return b.handle ? std::min<int>(b.width, 58) : 0;
}

MixerClientSize MixerClientSizeFor(int slot, int items, int visible, int caption) {
  const int K = MixerKnobWidth(slot), M = MixerMeterWidth();
  if (slot == TrackMixerSlot && MixerSlots[0].Orientation) {
    // The rotated window never gets narrower than 12 columns unless fewer are set visible and they
    // are all filled: 5 tracks with 24 visible columns give 24 * 12 + 19 = 307 pixels.
    int n = items >= visible ? visible : std::max(items, 12);
    int height = items ? caption + M + 359 + K : 56;
    if (items > visible) height += 22;
    return {24 * n + 19, height};
  }
  // The 24 pixels more are for a list longer than the window.
  int width = visible < items ? 324 : 300;
  if (slot == SongMixerSlot) width += 102;
  width += K;
  if (slot == TrackMixerSlot) width += M + 98;
  int height = items ? 24 * std::min(items, visible) + 32 : 56;
  return {width, height};
}

int FaderOriginX(int slot) {
  // The drag shifts x by the slot's offset and then reads position = x - K/2 - 90.
  return slot == SongMixerSlot ? 140 + 90 : 136 + MixerMeterWidth() + 90;
}

// Spreads 128 positions over -127..127 in steps of two: 0 gives -127, 63 gives -1, 64 gives 1, and
// 100 gives 73, moved to 72. No position gives 0, so a fader cannot be dragged exactly to the
// centre; the strip's reset box writes the 0.
int BipolarFromPosition(int position) {
  position = std::clamp(position, 0, 127);
  int b = 2 * position - 127;
  if (b == 1 || b == -1 || b == 127 || b == -127) return b;
  return b > 0 ? b - 1 : b + 1;  // odd to the even number nearer zero
}

int PositionOfTrackMixerValue(int value, bool bipolar) {
  if (!bipolar) return std::clamp(value, 0, 127);
  // Halves with a different offset on each side of zero so that it undoes BipolarFromPosition in
  // spite of its rounding: 72 gives 200 / 2 = 100 and -124 gives 3 / 2 = 1. A value of 0 lands on
  // 63.
  return std::clamp(value <= 0 ? (value + 127) / 2 : (value + 128) / 2, 0, 127);
}

StripValue TrackMixerStripValue(int t) {
  StripValue v{0, 0, 127, true};
  if (!InTable(t)) return v;
  const TrackRecord& r = Track(t);
  if (TrackMixerPage == 2) {
    v.value = std::clamp<int>(r.QuantiseStrength, 0, 127);
    return v;
  }
  if (TrackMixerPage == 1) {
    // The level automation's value lives in the track's level-automation track.
    v.minimum = -64;
    v.maximum = 63;
    v.present = false;
    // Looks through the effect tracks directly below and takes the first level automation track;
    // the first track that is not an effect ends the search and leaves the value absent.
    for (int u = t + 1; u < SongHead.TrackCount && IsEffectTrack(u); ++u) {
      if (!LevelAutomationTrack(u)) continue;
      int first = 0, count = 0;
      first = IsPlaying ? CurrentBar : (SelectionFirstBar >= 0 ? SelectionFirstBar : CurrentBar);
      (void)count;
      int cell = GetEffectGridValue(static_cast<int16_t>(u), first, first, false);
      if (cell > 128) {
        // Cells 129 to 256 carry a value, so 193 is the centre: 129 gives -64 and 256 gives 63.
        v.value = cell - 193;
        v.present = true;
      }
      break;
    }
    return v;
  }
  switch (TrackMixerValue) {
    case 0: v.value = r.Volume; break;
    case 1: v.value = r.Pan; break;
    // Bass and treble are stored as unsigned bytes; without the cast a negative setting would show
    // as a number above 127.
    case 2: v.value = static_cast<int8_t>(r.Bass); break;
    default: v.value = static_cast<int8_t>(r.Treble); break;
  }
  if (TrackMixerValue) {
    v.minimum = -127;
    v.maximum = 127;
  }
  return v;
}

int SongMixerShownBar() {
  if (SelectionFirstBar >= 0) return SelectionFirstBar;
  return CurrentBar;
}

void SongMixerValueRun(int* first, int* count) {
  // With the loop button on and no recording, a fader sets the whole selection. While recording it
  // sets the bars from the one playing to the selection's end: bars 8 to 11 selected and bar 10
  // playing give first 10, count 2. Otherwise it is the current bar alone. WriteSongMixerValue
  // puts the value in the first bar and clears the rest.
  if (SelectionFirstBar >= 0 && LoopButtonState && !SongMixerRecording) {
    *first = SelectionFirstBar;
    *count = CountSelectedBars();
  } else if (SongMixerRecording && SelectionFirstBar >= 0 && CurrentBar <= SelectionLastBar) {
    *first = CurrentBar;
    *count = SelectionLastBar - CurrentBar + 1;
  } else {
    *first = CurrentBar;
    *count = 1;
  }
}

bool SongMixerHasFader(int t) {
  if (SongMixerView == 9) return InTable(t);
  return IsEffectTrack(t) && !IsBarGateEffectTrack(static_cast<int16_t>(t)) &&
         !IsProgramAutomationTrack(static_cast<int16_t>(t));
}

StripValue SongMixerStripValue(int t) {
  StripValue v{0, 0, 127, false};
  if (!SongMixerHasFader(t) || SongMixerView == 9) return v;
  const int bar = SongMixerShownBar();
  const int cell = GetEffectGridValue(static_cast<int16_t>(t), bar, bar, false);
  const bool bipolar = SongMixerView == 6 ||
                       (IsBipolarEffectTrack(static_cast<int16_t>(t)) && Track(t).PatternSource != 2);
  // The scale moves while the stored cells stay the same. The reset box's value 65 is stored as
  // cell 193, which reads 193 - 129 - 64 = 0 on a bipolar strip and 64 on a plain one.
  if (bipolar) {
    v.minimum = -64;
    v.maximum = 63;
  }
  if (cell > 128) {
    v.value = cell - 129 + v.minimum;
    v.present = true;
  }
  return v;
}

void FormatStripValue(const StripValue& v, int slot, char* out, int size) {
  // Absence is tested first, since the value then means nothing. The plus sign appears on scales
  // that also go below zero, and a quantise strength of 64 reads 50%.
  if (!v.present) {
    std::snprintf(out, static_cast<size_t>(size), "Off");
  } else if (slot == TrackMixerSlot && TrackMixerPage == 2) {
    std::snprintf(out, static_cast<size_t>(size), "%d%%", v.value * 100 / 127);
  } else if (v.minimum < 0 && v.value > 0) {
    std::snprintf(out, static_cast<size_t>(size), "+%d", v.value);
  } else {
    std::snprintf(out, static_cast<size_t>(size), "%d", v.value);
  }
}

int MixerHitTest(int slot, int x, int y, bool strict) {
  if (slot < 0 || slot > 3) return -1;
  const MixerSlotState& s = MixerSlots[slot];
  y -= 26;
  if (s.Orientation) x -= 12;
  if (x < 0 || y < 0) return -1;
  // Strict accepts the label part of a strip and not the gaps between strips. Otherwise a point
  // past the last visible strip counts as that strip, though the answer is still -1 when no track
  // sits there.
  if (strict) {
    if (!s.Orientation && (x > 199 || (y - 4) % 24 < 3 || (y - 4) % 24 > 17)) return -1;
    if (s.Orientation && (y < 246 || x % 24 < 3 || x % 24 > 17)) return -1;
  }
  int index = s.Orientation ? x / 24 : (strict ? (y - 4) / 24 : y / 24);
  const int visible = VisibleStripCount(slot);
  if (index >= visible) {
    if (strict) return -1;
    index = visible - 1;
  }
  return NthMixerTrack(slot, s.FirstVisible + index);
}

int KeyValueOf(int slot, int strip) {
  if (slot < 0 || slot > 3 || strip < 0 || strip >= 32) return -1;
  const int element = slot + 4;
  return SliderPositions[element - 4][strip];
}

// Writes the key that controls a strip and answers its selected flag, 0 when it has no key. The
// track's number stands there instead when keys are off or the view takes none; a strip without a
// key among keyed ones stays blank.
char FormatStripKeyLabel(char* buffer, int size, int track, int slot, int strip) {
  const size_t n = static_cast<size_t>(size);
  const int view = SongMixerView < 0 ? 0 : SongMixerView;
  bool keyed = slot <= 3 && MixerKeyMode != 0 && (slot != SongMixerSlot || view <= 7);
  if (keyed && slot == SongMixerSlot && view >= 3 && !IsEffectTrack(track) && !CutoffTrack(track))
    keyed = false, buffer[0] = 0;
  if (keyed && slot == SongMixerSlot && view == 7 && !AutomationTrack(track)) keyed = false, buffer[0] = 0;
  if (!keyed) {
    // This repeats the first test for keys, so it catches the strips the two exceptions above have
    // already given an empty label.
    if (slot <= 3 && MixerKeyMode != 0 && (slot != SongMixerSlot || view <= 7)) return 0;
    std::snprintf(buffer, n, "%d.", track + 1);
    return 0;
  }
  if (strip < 0 || strip >= 32) {
    buffer[0] = 0;
    return 0;
  }
  if (MixerKeyMode == 1) {
    std::snprintf(buffer, n, " [%c] ", MixerStripLetters[strip]);
  } else if (strip % 7 == 0) {
    // Strips follow the white keys, seven to an octave, and C carries the octave number. With base
    // note 48, strip 0 is "C2", strip 7 is "C3" and strip 9 is "E".
    std::snprintf(buffer, n, "C%d", strip / 7 + (MixerBaseNote - 24) / 12);
  } else {
    std::snprintf(buffer, n, "%c", "CDEFGAB"[strip % 7]);
  }
  return static_cast<char>(KeySelected[slot][strip]);
}

// The counterpart of the note labels: with base 48, note 64 is 16 above it, one octave and a third
// white key, so 7 + 2 = strip 9. Black keys and notes below the base give -1. The base must be a C
// for the table to fit, and the result has no upper limit, so callers must check it.
int StripOfMidiNote(int note, int baseNote) {
  const int d = note - baseNote;
  if (d < 0) return -1;
  const int inOctave = d % 12;
  if (inOctave == 1 || inOctave == 3 || inOctave == 6 || inOctave == 8 || inOctave == 10) return -1;
  static const int whiteIndex[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
  return d / 12 * 7 + whiteIndex[inOctave];
}

int StripOfKey(int key) {
  if (key >= 'a' && key <= 'z') key -= 32;
  // strchr also finds the terminator, so without the test for 0 an empty key would come out as
  // strip 32.
  const char* p = key ? std::strchr(MixerStripLetters, key) : nullptr;
  return p ? static_cast<int>(p - MixerStripLetters) : -1;
}

int NextMeterLevel(int measured, int shown, bool force) {
  if (measured < 0) measured = 0;
  // A meter rises at once but falls at most 4 a call: shown 40 and measured 10 gives 36, measured
  // 38 gives 38. A negative shown level means nothing is known yet and takes the measured one
  // directly.
  if (!force && shown >= 0 && measured < shown - 4) return shown - 4;
  return measured;
}

// Ends waiting on each track but keeps what has been learned; the last MIDI times are cleared for
// both.
void CancelMidiLearnWaits() {
  for (int t = 0; t < 999; ++t) {
    if (LearnChannel[t] < -1) LearnChannel[t] = -1;
    LastMidiTime[t] = 0;
  }
}

// ---- Solo ---------------------------------------------------------------------------------------

namespace {

void SetSolo(int t, uint8_t state) {
  if (t >= 0 && t < MaxTrackCount) TrackSelectFlags[t] = state;
}

// The section track above a track, -1 none.
int SectionAbove(int t) {
  for (int u = t - 1; u >= 0; --u)
    if (SectionTrack(u)) return u;
  return -1;
}

// The effect tracks from `from` down to (not including) `to` take the state, stopping at the first
// used track that is not an effect track.
void SoloEffectsBetween(int from, int to, uint8_t state) {
  for (int u = from; u < to; ++u) {
    if (!IsTrackUsed(u)) continue;
    if (!IsEffectTrack(u)) break;
    SetSolo(u, state);
  }
}

}  // namespace

// Solo shares the selection flags. A track takes its state together with the effects it plays
// through: those below it, those at the head of its section and those at the top of the song. When
// it is switched off, the shared effects stay soloed as long as another soloed note track needs
// them.
void ToggleTrackSolo(int16_t track) {
  if (!InTable(track)) return;
  uint8_t state = 1;
  bool otherSoloed = false, otherInSection = false;
  const int section = SectionAbove(track);
  if (!SoloSelectedMode) {
    // Entering solo mode drops the ordinary selection, since old flags would otherwise count as
    // soloed tracks.
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    SoloSelectedMode = 1;
  } else if (TrackSelectFlags[track]) {
    state = 0;
    for (int u = 0; u < SongHead.TrackCount; ++u) {
      if (u == track || !TrackSelectFlags[u] || !IsNoteTrack(u)) continue;
      otherSoloed = true;
      // Tracks above the first section have -1 for theirs, so they compare as one group.
      if (SectionAbove(u) == section) otherInSection = true;
    }
  }
  const bool noteTrack = IsNoteTrack(track);
  SetSolo(track, state);
  // A note track passes its state down to its own effects, as far as the next note track. Any
  // other track passes it to everything down to the next section, so toggling a section track
  // toggles the whole section.
  for (int u = track + 1; u < SongHead.TrackCount && !SectionTrack(u); ++u) {
    if (noteTrack) {
      if (!IsTrackUsed(u)) continue;
      if (IsNoteTrack(u)) break;
    }
    SetSolo(u, state);
  }
  if (!otherInSection && section >= 0) SoloEffectsBetween(section + 1, track, state);
  if (!otherSoloed) SoloEffectsBetween(0, section >= 0 ? section : track, state);
  // With the last flag gone solo mode ends, so the next toggle starts it afresh.
  bool any = false;
  for (int u = 0; u < SongHead.TrackCount && u < MaxTrackCount; ++u) any = any || TrackSelectFlags[u];
  if (!any) SoloSelectedMode = 0;
}
