// The painter of the Track Mixer and the Song Mixer: the header, one strip per track (key label,
// name, reset or on/off box, fader and value) and the level meters. A strip's fader and value are
// drawn again only when what they show differs from the strip cache, and a meter only over the
// span that changed, so that the repaints made while the song plays stay small.
#include "mixer/mixer_paint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/memory_budget.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "mixer/mixer_strips.h"
#include "mixer/song_mixer.h"
#include "mixer/track_labels.h"
#include "mixer/note_settings_view.h"
#include "mixer/plugin_page_view.h"
#include "mixer/track_page_view.h"
#include "plugins/plugin_tracks.h"
#include "song/song_model.h"
#include "songview/navigators.h"
#include "songview/track_rows.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/scheme_bitmaps.h"
#include "ui/track_cells.h"

namespace {

constexpr int kStripTop = 38;

// The Song Mixer has meters in its views 3 to 7; in any other view, and for slots other than 0 and
// 3, PaintMixerMeters returns at once.
bool MeterSlot(int slot) {
  return slot == TrackMixerSlot || (slot == SongMixerSlot && SongMixerView >= 3 && SongMixerView <= 7);
}

// Tracks whose strip carries a meter: tracks that take notes other than MIDI tracks and MIDI
// sample sets.
bool MeterStrip(int t) {
  if (!IsNoteTrack(t) || IsMidiTrack(t)) return false;
  const TrackRecord& r = Track(t);
  if (r.Kind == 0 && r.MultisampleSet && r.KeysMappedToMidi) return false;
  return !IsPluginInstrumentTrack(static_cast<int16_t>(t));
}

// A Kind 6 track is named here by its SubKind instead of its own label. Everything is built in a
// buffer of TrackLabelSize, so a long label loses its end when a controller prefix goes in front
// of it.
void StripName(int slot, int t, char* out, int size) {
  char name[TrackLabelSize];
  name[0] = 0;
  if (slot == SongMixerSlot && IsEffectTrack(t)) {
    GetTrackStripLabel(t, name);
    // The prefix needs both a learned channel and a learned controller, so a track still waiting
    // (channel below -1) shows its plain label. Controller 7 gives "(CC07) " before the label and
    // 128, the pitch bender, gives "(PBC) ". View 8 leaves the prefix out because DrawLearnText
    // spells the assignment out beside the name.
    if (SongMixerView < 8 && LearnChannel[t] >= 0 && LearnedController[t] >= 0) {
      // A second buffer is needed because snprintf may not read from the buffer it writes to.
      char learned[TrackLabelSize + 16];
      if (LearnedController[t] == 128) std::snprintf(learned, sizeof learned, "(PBC) %s", name);
      else std::snprintf(learned, sizeof learned, "(CC%02d) %s", LearnedController[t], name);
      std::snprintf(name, sizeof name, "%s", learned);
    }
  } else if (slot == SongMixerSlot && Track(t).Kind == 6) {
    std::snprintf(name, sizeof name, "%s",
                  Track(t).SubKind == 126 ? "Note Cutoff" : Track(t).SubKind == 0 ? "Always On" : "Level Cutoff");
  } else if (!(slot == SongMixerSlot && SongMixerView == 8)) {
    GetTrackDisplayName(t, name, 0);
  }
  std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

// The name, cut with dots to the width left.
void DrawStripName(DrawSurface& s, const char* name, const UiRect& r, ColourValue colour) {
  // The four extra bytes hold the three dots and the terminator.
  char shown[TrackLabelSize + 4];
  std::snprintf(shown, sizeof shown, "%s", name);
  const int room = r.right - r.left;
  size_t n = std::strlen(shown);
  if (s.TextWidth(shown, UiFont::Normal) > room) {
    // Takes one byte off the end per pass and measures the rest with the dots, so the first text
    // that fits is the longest one. When not even the dots fit, the loop runs down to an empty
    // string and nothing is drawn.
    while (n > 0) {
      shown[--n] = 0;
      char test[TrackLabelSize + 4];
      std::snprintf(test, sizeof test, "%s...", shown);
      if (s.TextWidth(test, UiFont::Normal) <= room) {
        std::snprintf(shown, sizeof shown, "%s", test);
        break;
      }
    }
  }
  s.Text(shown, r, TextLeft | TextVCentre | TextSingleLine | TextNoPrefix, UiFont::Normal, colour);
}

// Puts the learn state of a track into words: channel -1 is nothing learned, anything below -1 is
// waiting, 17 is any channel, and other values are channels counted from zero. Channel 0 with
// controller 7 reads " CC07 - Channel 1".
void DrawLearnText(DrawSurface& s, int t, int top, int element) {
  char text[64];
  const int channel = LearnChannel[t];
  if (channel == -1) std::snprintf(text, sizeof text, " <None>");
  else if (channel < -1) std::snprintf(text, sizeof text, " Waiting for Controller Input...");
  else {
    char what[24];
    if (LearnedController[t] == 128) std::snprintf(what, sizeof what, "Pitch Bender");
    else std::snprintf(what, sizeof what, " CC%02d", LearnedController[t]);
    if (channel == 17) std::snprintf(text, sizeof text, "%s - Any Channel", what);
    else std::snprintf(text, sizeof text, "%s - Channel %d", what, channel + 1);
  }
  // The button stays pressed while the track waits and shows "?" while nothing is learned. A press
  // on it reaches DragMixerControl as zone 1, which turns it into header button code 4 and, on
  // release, into ToggleMidiLearn.
  DrawTextButton(s, UiRect{210, top + 4, 223, top + 18}, channel < -1, 0, channel == -1 ? "?" : "", 0, element);
  s.Text(text, UiRect{228, top, 400, top + 22}, TextLeft | TextVCentre | TextSingleLine, UiFont::Normal,
         GetTextColour(element));
}

// The fader and value of one strip; answers whether anything was drawn.
void DrawStripFader(DrawSurface& s, int slot, int t, int strip, int top, bool force) {
  const int element = MixerSlotElement(slot);
  const int K = MixerKnobWidth(slot);
  StripValue v{};
  int x0, length = 128, valueX;
  if (slot == TrackMixerSlot) {
    // A section track has no value to show. It gets at most a colour box, drawn with a forced
    // paint, and returns before the strip cache is touched.
    if (IsSectionTrack(t)) {
      if (force && TrackMixerPage != 2 && Track(t).FileName[0])
        FillTrackColourBox(s, t, top + 4, top + 20, 3);
      return;
    }
    v = TrackMixerStripValue(t);
    // The same origin as FaderOriginX gives (136 + 90 + meter width). DragMixerControl subtracts
    // the same offsets to turn a point back into a position, so the three have to change together
    // or the knob no longer sits under the pointer.
    x0 = 130 + 96 + MixerMeterWidth();
    valueX = x0 + length + 8 + K;
  } else {
    if (!SongMixerHasFader(t)) return;
    v = SongMixerStripValue(t);
    if (SongMixerView == 9) {
      // The CPU monitor replaces the value, since SongMixerStripValue answers an absent one in
      // view 9. The load comes on the scale of grid cells, where 129 stands for 0, and is clamped
      // to 0..127.
      v = StripValue{TrackLoadMeterValue(static_cast<int16_t>(t)) - 129, 0, 127, true};
      v.value = std::clamp(v.value, 0, 127);
    }
    x0 = 230;
    length = 160;
    valueX = x0 + length + 8 + K;
  }
  StripCacheEntry& c = StripCache[slot][strip & 31];
  // The cache holds what is on the screen. Presence is compared as well as the value, because an
  // absent value and a real 0 can carry the same number but are drawn differently.
  if (!force && c.value == v.value && c.present == (v.present ? 1 : 0)) return;
  c.value = v.value;
  c.present = v.present ? 1 : 0;
  s.YieldToEngine();
  // The slider and the number are drawn over a cleared box reaching from 6 pixels left of the
  // fader to the end of the number, so that no trace of a longer number or the old knob stays.
  FillElementRect(s, x0 - 6, top + 2, valueX + 36, top + 22, element);
  // An absent value puts the knob at the low end of the scale, and the -1 passed to DrawSlider
  // sets it apart from a real minimum.
  const int shown = v.present ? v.value : v.minimum;
  DrawSlider(s, shown, x0, top + 8, 0, v.minimum, v.maximum, length, element, strip, v.present ? 0 : -1, 0);
  char text[16];
  if (slot == SongMixerSlot && SongMixerView == 9 && !v.present) std::snprintf(text, sizeof text, "   ");
  else if (slot == SongMixerSlot && SongMixerView == 9) std::snprintf(text, sizeof text, "%d%%", v.value * 100 / 127);
  else FormatStripValue(v, slot, text, sizeof text);
  s.Text(text, UiRect{valueX, top + 2, valueX + 36, top + 22}, TextLeft | TextVCentre | TextSingleLine,
         UiFont::Small, GetTextColour(element));
}

// Effect tracks with a routing of their own, unrouted effect tracks and the effects of instrument
// tracks show their output in a badge left of the name.
bool ShowsRoutingBadge(int t) {
  return HasEffectTrackRouting(t) || IsUnroutedEffectTrack(t) || IsEffectOfInstrumentTrack(t);
}

// Draws the buttons that HeaderButtonAt looks for. The rectangles and the conditions for showing a
// button are written out in both places for the Track Mixer, so a button moved here must be moved
// there too; the Song Mixer's come from the shared SongMixerHeaderButtons table.
void DrawHeader(DrawSurface& s, int slot, int width) {
  const int element = MixerSlotElement(slot);
  FillElementRect(s, 0, 0, width, 28, element);
  DrawBevelEdge(s, UiRect{0, 0, width, 28}, 1, 2, element);
  if (slot == TrackMixerSlot) {
    DrawTextButton(s, UiRect{6, 6, 22, 21}, PressedHeaderButton == 16, 0, MixerSlots[0].Orientation ? "=" : "|", 0,
                   element);
    if (TrackMixerPage == 0 && TrackMixerValue == 0) {
      DrawTextButton(s, UiRect{230, 5, 260, 22}, PressedHeaderButton == 5, 0, "-", 0, element);
      DrawTextButton(s, UiRect{270, 5, 300, 22}, PressedHeaderButton == 6, 0, "+", 0, element);
    }
  } else if (slot == SongMixerSlot && SongMixerView <= 7) {
    const int selected = CountSelectedBars();
    for (const SongMixerHeaderButton& b : SongMixerHeaderButtons) {
      // A button looks pressed while the mouse holds it, and also while its state is on: the
      // bookmark navigator is open, recording runs, or exactly 1, 2, 4 or 8 bars are selected for
      // codes 5, 6, 8 and 9.
      bool down = PressedHeaderButton == b.code;
      if (b.code == 13) down = down || NavigatorWindows[NavigatorBookmarks] != nullptr;
      else if (b.code == 7) down = down || SongMixerRecording;
      else if (b.code == 5 || b.code == 6 || b.code == 8 || b.code == 9)
        down = down || selected == (b.code == 5 ? 1 : b.code == 6 ? 2 : b.code == 8 ? 4 : 8);
      const int colour = !SongMixerHeaderButtonEnabled(b.code) ? 2 : b.code == 7 && SongMixerRecording ? 5 : 0;
      DrawTextButton(s, UiRect{b.left, 5, b.right, 22}, down, 0, b.text, colour, element);
    }
  }
}

}  // namespace

// Maps a slot to its colour element: slots 0 and 3 give 4 and 7, the same two numbers DrawMeterBar
// picks for its bitmaps.
int MixerSlotElement(int slot) {
  if (slot == 4) return 9;
  if (slot == 6 || slot == 7) return 6;
  return slot + 4;
}

int MixerStripTop(int slot, int strip) {
  (void)slot;
  return kStripTop + MixerStripPitch * strip;
}

int MixerMeterX(int slot) { return slot == TrackMixerSlot ? 198 : 208; }

void PaintMixer(DrawSurface& s, int slot, int only, bool partial, bool full, const UiRect* update) {
  if (IsTrackPageSlot(slot) || slot == NoteSettingsSlot || slot == PluginPageSlot) {
    // The one-track pages draw their rows themselves; only is a row there.
    (void)partial, (void)full, (void)update;
    // The busy flag turns away a paint that begins while another is still running; each path that
    // sets it clears it again before returning.
    if (MixerPaintBusy) return;
    MixerPaintBusy = 1;
    if (slot == NoteSettingsSlot) PaintNoteSettingsPage(s, only);
    else if (slot == PluginPageSlot) PaintPluginPage(s, only);
    else PaintTrackPage(s, slot, only);
    MixerPaintBusy = 0;
    return;
  }
  // MixerButtonUp holds CommitRunning while it commits a drag, so no strip is painted from a
  // half-committed song. It repaints the strip itself once the flag is down.
  if ((slot != TrackMixerSlot && slot != SongMixerSlot) || CommitRunning || MixerPaintBusy || !TrackTable) return;
  MixerPaintBusy = 1;
  const int element = MixerSlotElement(slot);
  const MixerClientSize size = MixerClientSizeFor(slot, MixerSlots[slot].ItemCount, VisibleStripCount(slot), 0);
  if (!partial && only < 0) DrawHeader(s, slot, size.width);
  const int first = MixerSlots[slot].FirstVisible, visible = VisibleStripCount(slot);
  int strip = -1, drawn = 0;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t) {
    if (!IsTrackInMixerSlot(slot, t)) continue;
    // Counts members that are scrolled off or skipped below as well, because the strip index has
    // to agree with NthMixerTrack, which the mouse code uses to find the track.
    ++strip;
    if (strip < first) continue;
    const int i = strip - first;
    if (i >= visible) break;
    // Counted before the two skips below, so a paint limited to an update rectangle that misses
    // the strips does not take the mixer for empty.
    ++drawn;
    // Here `only` is a track number, not a strip index.
    if (only >= 0 && t != only) continue;
    const int top = MixerStripTop(slot, i);
    if (update && (top + MixerStripPitch <= update->top || top >= update->bottom)) continue;
    bool force = full || !partial;
    // What lay under the update rectangle is gone from the screen, so the cache may not claim it
    // is still there. The reset also clears the stored kind, which makes the next test force a
    // full redraw of the strip even in a partial paint.
    if (update) ResetStripCache(slot, i);
    // A strip can pass to a track of another kind without a full repaint; its label, name and
    // boxes then have to be drawn again and not just the fader.
    if (StripCache[slot][i].kind != Track(t).Kind) {
      ResetStripCache(slot, i);
      StripCache[slot][i].kind = Track(t).Kind;
      force = true;
    }
    s.YieldToEngine();
    if (force) {
      FillElementRect(s, 0, top, size.width, top + MixerStripPitch, element);
      char label[24];
      // The answer is the strip's key-selected flag, so a selected strip shows its key in the
      // small font.
      const char keyed = FormatStripKeyLabel(label, sizeof label, t, slot, i);
      s.Text(label, UiRect{6, top, 29, top + 22}, TextLeft | TextVCentre | TextSingleLine,
             keyed ? UiFont::Small : UiFont::Normal, GetTextColour(element));
      char name[TrackLabelSize + 16];
      StripName(slot, t, name, sizeof name);
      // The name ends 4 pixels before the meter in the Track Mixer, and at the edge of the reset
      // and learn boxes (204) in the Song Mixer.
      const int right = slot == TrackMixerSlot ? MixerMeterX(slot) - 4 : 204;
      int nameX = 30;
      if (slot == SongMixerSlot && ShowsRoutingBadge(t)) {
        char badge[16];
        GetTrackOutputBadgeText(t, badge, sizeof badge);
        DrawOutputBadgeAt(s, 30, top + 4, Track(t).AudioRouting, badge);
        nameX += 16;
      }
      DrawStripName(s, name, UiRect{nameX, top, right, top + 22}, GetTextColour(element));
      // The box is left out for volume on page 0, under the same condition by which
      // DragMixerControl refuses a press there.
      if (slot == TrackMixerSlot && !(TrackMixerValue == 0 && TrackMixerPage == 0) && !IsSectionTrack(t))
        DrawCheckBox(s, MixerMeterWidth() + 201, top + 5, TrackMixerStripValue(t).present ? 1 : 0, element);
      if (slot == SongMixerSlot && SongMixerView == 8 && IsEffectTrack(t)) DrawLearnText(s, t, top, element);
    }
    if (!(slot == SongMixerSlot && SongMixerView == 8)) DrawStripFader(s, slot, t, i, top, force);
  }
  if (!partial && only < 0) {
    if (drawn == 0) {
      const char* text = "No Tracks available for mixing...";
      if (slot == SongMixerSlot && SongMixerView == 8) text = "No Tracks available...";
      if (slot == SongMixerSlot && SongMixerView == 9) text = "No Tracks available for monitoring...";
      s.Text(text, UiRect{30, kStripTop, size.width, kStripTop + 22}, TextLeft | TextVCentre | TextSingleLine,
             UiFont::Normal, GetTextColour(element));
    }
    MixerPaintBusy = 0;
    // With no buffer and force, the meters are drawn empty and their cache starts again from 0;
    // the next buffer played fills them.
    PaintMixerMeters(s, -1, 0, slot, true, -1);
    return;
  }
  MixerPaintBusy = 0;
}

// Level and old are widths in pixels. Going from 10 to 25 copies 15 pixels of the lit bitmap at x
// + 10; falling from 25 to 21 copies 4 pixels of the unlit one at x + 21. Without force the screen
// must really show `old`, or stale pixels remain.
void DrawMeterBar(DrawSurface& s, int x, int y, int level, int old, bool force, int slot) {
  const int element = slot == TrackMixerSlot ? 4 : 7;
  // A composed bitmap is used when it has a handle, otherwise the plain control bitmap; lit and
  // unlit fall back separately.
  const SchemeBitmap& composedOff = ComposedMeter(element, TrackMeterOffImage);
  const SchemeBitmap& composedOn = ComposedMeter(element, TrackMeterOnImage);
  const SchemeBitmap& off = composedOff.handle ? composedOff : ControlBitmaps[CbTrackMeterOff];
  const SchemeBitmap& on = composedOn.handle ? composedOn : ControlBitmaps[CbTrackMeterOn];
  const int M = std::min<int>(off.width, 58), H = std::min<int>(off.height, 14);
  if (M <= 0) return;
  // Centres the bitmap on a band 6 pixels high: a height of 14 moves it up by 4.
  y += (6 - H) / 2;
  level = std::clamp(level, 0, M);
  old = std::clamp(old, 0, M);
  if (force) {
    s.YieldToEngine();
    if (off.handle) s.CopyBitmap(off.handle, 0, 0, M, H, x, y);
    if (on.handle && level > 0) s.CopyBitmap(on.handle, 0, 0, level, H, x, y);
  } else if (level > old) {
    if (on.handle) s.CopyBitmap(on.handle, old, 0, level - old, H, x + old, y);
  } else if (level < old) {
    if (off.handle) s.CopyBitmap(off.handle, level, 0, old - level, H, x + level, y);
  }
}

void PaintMixerMeters(DrawSurface& s, int buffer, int point, int slot, bool force, int onlyTrack) {
  if (!MeterSlot(slot) || !TrackTable || MixerLayoutBusy) return;
  const bool playing = IsPlaying || PreviewState.load() != 0;
  // Each track owns `points` bytes in a row in a buffer's levels. With 16 buffers to a bar there
  // are 6, so point 2 of track 3 is byte 20. At least one is kept when a bar has more than 96
  // buffers.
  const int points = std::max(96 / std::max<int>(PlaybackBuffersPerBar(), 1), 1);
  const uint8_t* levels = nullptr;
  if (buffer >= 0 && buffer < MixBufferCount) {
    if (!playing) return;
    levels = MixBuffers[buffer].trackLevels;
  }
  const int M = MixerMeterWidth();
  const int first = MixerSlots[slot].FirstVisible, visible = VisibleStripCount(slot);
  const int16_t previewed = PreviewedPluginTrack();
  int strip = -1;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t) {
    if (!IsTrackInMixerSlot(slot, t)) continue;
    ++strip;
    const int i = strip - first;
    if (i < 0) continue;
    if (i >= visible || i >= MixerStripCacheSize) break;
    if (onlyTrack >= 0 && t != onlyTrack) continue;
    // While a preview sounds and the song is stopped, the previewed plug-in track is the one whose
    // meter follows the buffer.
    if (buffer >= 0 && !IsPlaying && t != previewed) continue;
    if (!MeterStrip(t)) continue;
    int measured = 0;
    if (levels) measured = std::min<int>(levels[static_cast<size_t>(t) * points + point % points], M);
    StripCacheEntry& c = StripCache[slot][i];
    // Without levels the measured value is 0, so repeated calls let the meter fall step by step
    // instead of dropping at once.
    const int level = NextMeterLevel(measured, c.meterLevel, force);
    if (level == c.meterLevel && !force) continue;
    // meterLevel is where the fall goes on from and meterDrawn is what the screen shows. A
    // negative meterDrawn means the screen is unknown, so the bar is drawn whole from 0.
    if (level != c.meterDrawn || force) {
      DrawMeterBar(s, MixerMeterX(slot), MixerStripTop(slot, i) + 4, level, c.meterDrawn < 0 ? 0 : c.meterDrawn,
                   force || c.meterDrawn < 0, slot);
      c.meterDrawn = static_cast<int16_t>(level);
    }
    c.meterLevel = static_cast<int16_t>(level);
  }
}
