#include "songview/track_meters.h"

#include <algorithm>
#include <cstdio>

#include "core/preferences.h"
#include "core/song_model.h"
#include "core/transport.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "plugins/plugin_tracks.h"
#include "songview/arrangement_layout.h"
#include "songview/track_rows.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

int16_t MeterLevels[999];
int16_t MeterUpdateBusy = 0;
int16_t PendingVolume = -1;

namespace {

constexpr int kTrackWindow = 11;

// Tracks that carry a meter: sound tracks other than plug-in instruments and MIDI sample sets,
// effect tracks, and sections whose tracks share no group.
bool MeterTrack(int t) {
  if (!TrackTable || t < 0 || t >= SongHead.TrackCount || !IsTrackUsed(t)) return false;
  const TrackRecord& r = Track(t);
  if (r.Kind == 1 || IsPluginInstrumentTrack(static_cast<int16_t>(t))) return false;
  if (r.Kind == 0 && r.MultisampleSet && r.KeysMappedToMidi) return false;
  if (r.Kind == 4) return IsUngroupedSection(t) && GetSectionGroup(t) < 1;
  return IsNoteTrack(t);
}

}  // namespace

void BlitTrackMeter(DrawSurface& s, int t, int level, int full) {
  if (MixColumnMode != 4 || TrackDetailsHidden || t < 0 || t >= 999 || !IsTrackRowVisible(t)) return;
  int16_t& last = MeterLevels[t];
  const SchemeBitmap& composedOff = ComposedMeter(kTrackWindow, TrackMeterOffImage);
  const SchemeBitmap& composedOn = ComposedMeter(kTrackWindow, TrackMeterOnImage);
  const SchemeBitmap& off = composedOff.handle ? composedOff : ControlBitmaps[CbTrackMeterOff];
  const SchemeBitmap& on = composedOn.handle ? composedOn : ControlBitmaps[CbTrackMeterOn];
  const int width = off.width, height = off.height;
  level = std::clamp(level, 0, std::max(width, 0));
  if (!full) {
    if (level == last) return;
    if (level < last - 4) level = last - 4;
  }
  const TrackColumn* mix = FindColumn(4);
  if (!mix) return;
  const int x = mix->x + 10 + (50 - width) / 2;
  const int y = TrackRowTop(t) + SongSettings.BarHeaderHeight / 2 - height / 2 + 1;
  if (full) FillElementRect(s, mix->x, TrackRowTop(t), GridLeft - 12, TrackRowTop(t) + SongSettings.BarHeaderHeight + 1, kTrackWindow);
  if (!MeterTrack(t)) return;
  if (full) {
    if (off.handle) s.CopyBitmap(off.handle, 0, 0, width, height, x, y);
    if (on.handle && level > 0) s.CopyBitmap(on.handle, 0, 0, level, height, x, y);
  } else if (level > last) {
    if (on.handle) s.CopyBitmap(on.handle, last, 0, level - last, height, x + last, y);
  } else {
    if (off.handle) s.CopyBitmap(off.handle, level, 0, last - level, height, x + level, y);
  }
  last = static_cast<int16_t>(level);
}

void DrawTrackLevelMeter(DrawSurface& s, int buffer, int slice, int full) {
  if (MixColumnMode != 4 || MeterUpdateBusy) return;
  if (!IsPlaying && buffer >= 0) return;
  MeterUpdateBusy = 1;
  const int points = std::max(96 / std::max<int>(BuffersPerBar(), 1), 1);
  for (int i = 0; i < ShownRows; ++i) {
    const int t = TrackAtShownRow(i, FirstVisibleTrack);
    if (t >= SongHead.TrackCount || t >= 999 || !MeterTrack(t)) continue;
    int level = 0;
    if (buffer >= 0 && buffer < MixBufferCount && MixBuffers[buffer].trackLevels)
      level = MixBuffers[buffer].trackLevels[static_cast<size_t>(t) * points + (slice % points)];
    BlitTrackMeter(s, t, level, full);
  }
  MeterUpdateBusy = 0;
}

void SliderReadoutText(int value, int zero, char* out, int size) {
  if (zero < 0 || value <= zero) std::snprintf(out, size, "%3d  ", value - (zero < 0 ? 0 : zero));
  else std::snprintf(out, size, "+%d ", value - zero);
}

void DrawValueSlider(DrawSurface& s, int x, int y, int value, int element, int zero, int withText) {
  if (zero >= 0) x -= 2;
  FillElementRect(s, x - 5, y - 6, x + 68, y + 11, element);
  DrawBevelEdge(s, UiRect{x, y, x + 64, y + 4}, 1, 1, element);
  const int knob = x + value / 2 - 5;
  FillElementRect(s, knob, y - 2, knob + 8, y + 7, element);
  DrawBevelEdge(s, UiRect{knob, y - 2, knob + 8, y + 6}, 1, 2, element);
  if (!withText) return;
  char text[16];
  SliderReadoutText(value, zero, text, sizeof text);
  FillElementRect(s, x + 70, y - 4, x + 88, y + 14, element);
  s.Text(text, UiRect{x + 70, y - 4, x + 88, y + 14}, TextLeft | TextSingleLine, UiFont::Small, GetTextColour(element));
}

void DrawLowerPaneTitle(DrawSurface& s, const char* title) {
  if (OpenLowerPane == PaneNone || ShownRows == RowsAbovePanes) return;
  const int y = ShownRows * SongSettings.RowHeight + HeaderTop + 51;
  FillElementRect(s, 6, y - 4, GridLeft - 6, y + 21, 14);
  char text[300];
  std::snprintf(text, sizeof text, "%s", title ? title : "");
  TruncateWithDots(s, text, GridLeft - 32 - 10, UiFont::Bold);
  s.Text(text, UiRect{10, y, GridLeft - 32, y + 17}, TextLeft | TextSingleLine | TextNoPrefix, UiFont::Bold,
         GetTextColour(14));
}
