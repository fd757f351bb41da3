/*
 * Draws the level meters of the track rows, the title line above an open lower pane and the
 * sliders of the preview panel. A meter pass takes levels from a mix buffer and hands each shown
 * track to the blit, which compares them with the levels last drawn and copies only the
 * difference. Those stored levels are shared with row repaints, so they are read and changed under
 * a display hold. The title is made in two stages, gathering facts from the global state and then
 * turning them into text, so the wording depends on the facts alone.
 */
#include "songview/track_meters.h"

#include <algorithm>
#include <cstdio>

#include "browser/file_browser.h"
#include "app/main_timer.h"
#include "song/open_songs.h"
#include "base/preferences.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "midi/midi_browser.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_tracks.h"
#include "samples/mp3_reader.h"
#include "samples/sample_stream.h"
#include "samples/wave_editor.h"
#include "songview/button_commands.h"
#include "songview/arrangement_layout.h"
#include "songview/track_rows.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/meters.h"
#include "ui/palette.h"
#include "ui/buttons.h"
#include "ui/option_bar.h"
#include "ui/scheme_bitmaps.h"

int16_t MeterLevels[999];
int16_t MeterUpdateBusy = 0;
int16_t PendingVolume = -1;

namespace {

constexpr int kTrackWindow = 11;

// Tracks that carry a meter: sound tracks other than plug-in instruments and MIDI sample sets,
// effect tracks, and sections whose tracks share no group.
bool MeterTrack(int t) {
  // The table and range tests come first because the lines below index the track table.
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
  // Without the hold nothing is drawn and the stored level stays as it was, so the next update
  // still starts from what is on screen.
  DisplayStateHold hold;
  if (!hold) return;
  // A reference into the shared array: the assignment at the end is what the next update measures
  // its change from.
  int16_t& last = MeterLevels[t];
  const SchemeBitmap& composedOff = ComposedMeter(kTrackWindow, TrackMeterOffImage);
  const SchemeBitmap& composedOn = ComposedMeter(kTrackWindow, TrackMeterOnImage);
  const SchemeBitmap& off = composedOff.handle ? composedOff : ControlBitmaps[CbTrackMeterOff];
  const SchemeBitmap& on = composedOn.handle ? composedOn : ControlBitmaps[CbTrackMeterOn];
  const int width = off.width, height = off.height;
  // A negative level puts the meter out at once (playback stopped); a live level falls at most
  // 4 pixels a step.
  const bool reset = level < 0;
  // A level is a width in pixels of the lit bitmap. The inner max keeps the upper bound from
  // falling below the lower one.
  level = std::clamp(level, 0, std::max(width, 0));
  if (!full) {
    if (level == last) return;
    // With 30 last drawn and a new level of 10, this step shows 26 and the next 22. A rise is
    // shown at once, and a full repaint skips the limit.
    if (!reset && level < last - 4) level = last - 4;
  }
  const TrackColumn* mix = FindColumn(4);
  if (!mix) return;
  // Centres the bitmap in a 50-pixel field that starts 10 pixels into the column: a width of 40
  // starts at 15.
  const int x = mix->x + 10 + (50 - width) / 2;
  const int y = TrackRowTop(t) + SongSettings.BarHeaderHeight / 2 - height / 2 + 1;
  // The area is cleared before the track kind is tested, so a row that has no meter loses whatever
  // was drawn there.
  if (full) FillElementRect(s, mix->x, TrackRowTop(t), GridLeft - 12, TrackRowTop(t) + SongSettings.BarHeaderHeight + 1, kTrackWindow);
  if (!MeterTrack(t)) return;
  if (full) {
    if (off.handle) s.CopyBitmap(off.handle, 0, 0, width, height, x, y);
    if (on.handle && level > 0) s.CopyBitmap(on.handle, 0, 0, level, height, x, y);
  } else if (level > last) {
    // Source and target share the same offset, so the new piece joins the old one: from 10 to 25,
    // columns 10 to 24 are copied from the lit bitmap.
    if (on.handle) s.CopyBitmap(on.handle, last, 0, level - last, height, x + last, y);
  } else {
    // Falling from 30 to 26 puts the unlit bitmap back over columns 26 to 29 only.
    if (off.handle) s.CopyBitmap(off.handle, level, 0, last - level, height, x + level, y);
  }
  last = static_cast<int16_t>(level);
}

void RedrawTrackMeter(DrawSurface& s, int t) {
  if (t < 0 || t >= 999) return;
  // Taken here so that the stored level is read under a hold; the blit then takes its own.
  DisplayStateHold hold;
  if (hold) BlitTrackMeter(s, t, MeterLevels[t], 1);
}

void DrawTrackLevelMeter(DrawSurface& s, int buffer, int slice, int full) {
  if (MixColumnMode != 4) return;
  // A negative buffer is let through while stopped, since that is the call that puts the meters
  // out.
  if (!IsPlaying && buffer >= 0) return;
  DisplayStateHold hold;
  // A pass that starts while another is under way is dropped, not queued.
  if (!hold || MeterUpdateBusy) return;
  MeterUpdateBusy = 1;
  // The number of level points one buffer holds for each track: 4 buffers per bar give 96 / 4 =
  // 24.
  const int points = std::max(96 / static_cast<int>(PlaybackBuffersPerBar()), 1);
  for (int i = 0; i < ShownRows; ++i) {
    const int t = TrackAtShownRow(i, FirstVisibleTrack);
    if (t >= SongHead.TrackCount || t >= 999 || !MeterTrack(t)) continue;
    // The two defaults differ: -1 puts a meter out at once, while 0, used when a live buffer has
    // no levels, lets it fall 4 pixels a step.
    int level = buffer < 0 ? -1 : 0;
    if (buffer >= 0 && buffer < MixBufferCount && MixBuffers[buffer].trackLevels)
      level = MixBuffers[buffer].trackLevels[static_cast<size_t>(t) * points + (slice % points)];
    BlitTrackMeter(s, t, level, full);
  }
  MeterUpdateBusy = 0;
}

void SliderReadoutText(int value, int zero, char* out, int size) {
  // With a zero of 64, a value of 100 reads "+36 " and 50 reads "-14  ". With a negative zero the
  // value is shown as it is.
  if (zero < 0 || value <= zero) std::snprintf(out, size, "%3d  ", value - (zero < 0 ? 0 : zero));
  else std::snprintf(out, size, "+%d ", value - zero);
}

void DrawValueSlider(DrawSurface& s, int x, int y, int value, int element, int zero, int withText) {
  if (zero >= 0) x -= 2;
  // Clears the whole travel of the knob before drawing, so that no trace of its former place
  // remains.
  FillElementRect(s, x - 5, y - 6, x + 68, y + 11, element);
  DrawBevelEdge(s, UiRect{x, y, x + 64, y + 4}, 1, 1, element);
  // Two units make one pixel, so values 0 to 127 move the knob's left edge from x - 5 to x + 58,
  // inside the cleared area.
  const int knob = x + value / 2 - 5;
  FillElementRect(s, knob, y - 2, knob + 8, y + 7, element);
  DrawBevelEdge(s, UiRect{knob, y - 2, knob + 8, y + 6}, 1, 2, element);
  if (!withText) return;
  char text[16];
  SliderReadoutText(value, zero, text, sizeof text);
  FillElementRect(s, x + 70, y - 4, x + 88, y + 14, element);
  s.Text(text, UiRect{x + 70, y - 4, x + 88, y + 14}, TextLeft | TextSingleLine, UiFont::Small, GetTextColour(element));
}

// The first matching state decides, in the order overview, multisample editor, wave editor, docked
// browser. With none of them the text is empty. Null strings in the facts are treated as empty.
void BuildLowerPaneTitle(const PaneTitleFacts& f, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const size_t n = static_cast<size_t>(size);
  char name[260];
  if (f.overviewOpen) {
    GetFileNamePart(name, f.songPath ? f.songPath : "", 0, sizeof name);
    std::snprintf(out, n, "%s", name);
  } else if (f.multiSampleEditor) {
    if (f.multiSampleKey < 0) {
      std::snprintf(out, n, "MultiSample files");
    } else if (f.multiSampleKeyName && f.multiSampleKeyName[0] && !f.waveEditorOpen) {
      std::snprintf(out, n, "MultiSample file - %s", f.multiSampleKeyName);
    } else {
      GetFileNamePart(name, f.multiSampleKeyPath ? f.multiSampleKeyPath : "", 1, sizeof name);
      std::snprintf(out, n, "MultiSample file - %s", name);
    }
  } else if (f.waveEditorOpen) {
    const int number = f.track + 1;
    if (!f.fileName || !f.fileName[0]) {
      std::snprintf(out, n, "Track %d", number);
      return;
    }
    GetFileNamePart(name, f.fileName, 1, sizeof name);
    // Tracks are shown counting from 1, and the bit rate is divided down: 128000 gives 128 Kb/s.
    if (f.mp3) std::snprintf(out, n, "Track %d - %ld Kb/s - %s", number, f.bitRate / 1000, name);
    else std::snprintf(out, n, "Track %d - %ld Hz %d bit - %s", number, f.sampleRate, f.bits, name);
  } else if (f.browserDocked) {
    if (f.track < 0) std::snprintf(out, n, "Track files");
    else if (!f.trackUsed) std::snprintf(out, n, "Track %d sound", f.track + 1);
    else std::snprintf(out, n, "Track %d - %s", f.track + 1, f.displayName ? f.displayName : "");
  }
}

namespace {

// The facts point into the caller's two buffers and into the track record itself, so they hold
// only while the buffers live and the track stays in place.
PaneTitleFacts GatherPaneTitleFacts(char* path, size_t pathSize, char* display) {
  PaneTitleFacts f;
  f.overviewOpen = OpenLowerPane == PaneOverview;
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount) {
    // The precision limits the read to the size of the table's field, so a path that fills it
    // without a terminator is not overrun.
    std::snprintf(path, pathSize, "%.*s", static_cast<int>(sizeof OpenSongTable[0].songPath),
                  OpenSongTable[CurrentSongIndex].songPath);
    f.songPath = path;
  }
  f.multiSampleEditor = OptionBar.multiSampleEditor;
  f.waveEditorOpen = OpenLowerPane == PaneWaveEditor;
  f.browserDocked = BrowserDocked != 0;
  if (f.waveEditorOpen) {
    f.track = WaveEditorTrack;
    if (TrackTable && f.track >= 0 && f.track < SongHead.TrackCount) {
      const TrackRecord& r = Track(f.track);
      f.fileName = r.FileName;
      f.mp3 = IsMp3OrWavTrack(f.track) && (HasExtension(r.FileName, "mp3") || r.Mp3 != 0);
      f.sampleRate = r.SampleRate;
      f.bits = r.BitsPerSample;
      const TrackStream& stream = TrackStreams[f.track];
      // Without an open MP3 stream the rate keeps its default of 0.
      if (stream.Mp3 && stream.Mp3State) f.bitRate = stream.Mp3State->lastBitRate;
    }
  } else if (f.browserDocked) {
    f.track = BrowserTargetTrack();
    if (TrackTable && f.track >= 0 && f.track < SongHead.TrackCount) {
      f.trackUsed = IsTrackUsed(f.track);
      if (Track(f.track).Kind == 3) std::snprintf(display, TrackLabelSize, "%.142s", Track(f.track).Name);
      else GetTrackDisplayName(f.track, display, 0);
      f.displayName = display;
    }
  }
  return f;
}

}  // namespace

void DrawLowerPaneTitle(DrawSurface& s) {
  const bool pane = BrowserDocked || OpenLowerPane == PaneOverview || OpenLowerPane == PaneWaveEditor;
  if (!pane || ShownRows == RowsAbovePanes) return;
  const int y = ShownRows * SongSettings.RowHeight + HeaderTop + 51;
  FillElementRect(s, 6, y - 4, GridLeft - 6, y + 21, 14);
  DrawBitmapButton(s, GridLeft - 28, y, GridLeft - 12, y + 16, PressedControl == 91, ImageOf(206), 14);
  const bool second = BrowserDocked && BrowserSelectionHasMidiSound();
  if (second) DrawBitmapButton(s, 11, y, 31, y + 16, PressedControl == 92, ImageOf(146), 14);
  char path[300], display[TrackLabelSize], title[300];
  path[0] = display[0] = 0;
  BuildLowerPaneTitle(GatherPaneTitleFacts(path, sizeof path, display), title, sizeof title);
  DrawOptionBar(s, 16);
  // The text starts further right when the second button is drawn, which ends at 31.
  const int left = second ? 39 : 10;
  char shown[300];
  // Shortening works on a copy, because the dialog's caption below takes the full title.
  std::snprintf(shown, sizeof shown, "%s", title);
  TruncateWithDots(s, shown, GridLeft - 32 - left, UiFont::Bold);
  s.Text(shown, UiRect{left, y, GridLeft - 32, y + 17}, TextLeft | TextSingleLine | TextNoPrefix, UiFont::Bold,
         GetTextColour(14));
  if (BrowserDocked && FileBrowserDialog) SetCaptionIfChanged(FileBrowserDialog, title);
}

// The fixed positions move right as the header spreads: with HeaderSpread 10 the sliders start at
// 723 and 863.
int PreviewSliderX(int which) { return which == 0 ? 663 + 6 * HeaderSpread : 663 + 7 * HeaderSpread + 130; }
int PreviewSliderY() { return RowsAbovePanes * SongSettings.RowHeight + HeaderTop + 47; }

void DrawPreviewSliderA(DrawSurface& s) {
  if (!BrowserDocked) return;
  const int x = PreviewSliderX(0), y = PreviewSliderY();
  // The low byte of the flags shows this slider and the high byte the other; when its byte is
  // clear, the place is painted over.
  if (PreviewSliderFlags & 0xFF) {
    DrawValueSlider(s, x, y + 8, MainVolume, 14, -1, 1);
  } else {
    FillElementRect(s, x - 16, y + 5, x + 87, y + 16, 14);
  }
}

void DrawPreviewSliderB(DrawSurface& s) {
  if (!BrowserDocked) return;
  const int x = PreviewSliderX(1), y = PreviewSliderY();
  if (PreviewSliderFlags & 0xFF00) {
    const int velocity = CurrentPreviewVelocity();
    // 64 is the neutral velocity: the box is ticked for any other value, and the slider reads out
    // the distance from it, 80 as "+16 ".
    DrawCheckBox(s, x, y + 3, velocity != 64 ? 1 : 0, 14);
    DrawValueSlider(s, x + 22, y + 8, velocity, 14, 64, 1);
  } else {
    FillElementRect(s, x - 16, y + 2, x + 109, y + 19, 14);
  }
}

void RedrawHeldValueCell(DrawSurface& s, int t, TrackColumn column, int arrow, int spread) {
  // The step comes before the repaint so that the cell shows the new value.
  if (arrow != -1) StepTrackValue(&s, t, arrow == 1 ? 1 : 0, column.code);
  DrawTrackCellGuarded(s, t, column, 0);
  if (t != -5 && t != -6) return;
  // The arrow sits at the column's right edge, moved by the strip's own spread: x 100, width 30,
  // spread 2 and HeaderSpread 5 give 140 for track -6.
  const int x = column.x + column.width + spread * (t == -5 ? ToolbarSpread : HeaderSpread);
  // Only the pressed arrow is drawn, lit: the lower one for arrow 0, else the upper one.
  if (arrow == 0) DrawSmallBitmap(s, t, HeaderStripTop, x, 1, 1);
  else DrawSmallBitmap(s, t, HeaderStripTop, x, 0, 1);
}
