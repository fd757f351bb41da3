// The wave editor's model, reading and painting. The view is a range of the track's file (file
// frames); it is read one bar at a time through the track's own sample settings and folded into
// per-column peaks, which the last eight views keep so that switching zooms reads nothing. The
// markers are frames from the view's offset; applying them writes the track's sample window (or
// its loop) and probes the track again under its Mixer lock.
#include "samples/wave_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <thread>

#include "app/menu_state.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "browser/track_tools.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/mp3_emulator.h"
#include "samples/sample_render.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "sequencer/keyboard_window.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/hit_test.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_rows.h"
#include "ui/colours.h"
#include "ui/draw_surface.h"
#include "ui/buttons.h"
#include "ui/option_bar.h"
#include "ui/drawing.h"
#include "browser/file_browser.h"
#include "midi/midi_input.h"

// -1 while no track is edited; Edited() checks this before it hands out the record.
int16_t WaveEditorTrack = -1;
// A borrowed address taken from Track(); RebindWaveEditorTrack takes it again after the track
// table has changed.
TrackRecord* WaveEditorRecord = nullptr;
WaveEditorView WaveView;
DrawSurface* NativeWaveEditorSurface = nullptr;

namespace {
// When set, OpenWaveEditor calls this in place of CreateWaveEditorWindow.
WaveWindowMaker WindowMaker = nullptr;
}

void SetWaveEditorWindowMaker(WaveWindowMaker maker) { WindowMaker = maker; }

namespace {

constexpr int kWaveElement = 14;
constexpr ColourValue kWaveDefaultColour = Rgb(0x70, 0x70, 0xC0);

TrackRecord* Edited() { return WaveEditorTrack >= 0 ? WaveEditorRecord : nullptr; }

// Works in 64 bits so that callers can pass sums that would overflow int32_t. If lo is above hi,
// the result is lo.
int32_t Clamp32(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::max(lo, std::min(hi, v))); }

// The fallback for a rate of 0 keeps the divisions by this value defined.
double EngineRate() {
  const uint32_t r = GetPlaybackRate();
  return r ? static_cast<double>(r) : 44100.0;
}

// Engine frames per bar at the current bar, at least 1.
double BarFrames() {
  const int64_t f = SamplesPerBar(CurrentBar);
  // Without a usable bar length a bar counts as two seconds, 88200 frames at 44100.
  return f > 0 ? static_cast<double>(f) : EngineRate() * 2.0;
}

// Bars and 1/16ths follow the track's own tempo when it has one.
double TempoFactor() {
  const TrackRecord* r = Edited();
  if (!r || r->SampleTempo <= 0 || SongSettings.SongTempo == 0) return 1.0;
  // A faster sample fits more bars into the same time: a sample tempo of 140 against a song tempo
  // of 70 gives 2.0, so the frames of one song bar read as 2 bars.
  return static_cast<double>(r->SampleTempo) / SongSettings.SongTempo;
}

// Converts file frames to the shown unit: 1 seconds, 2 bars, 3 sixteenths, otherwise frames.
// rateRatio is engine frames per file frame, so dividing the engine rate by it gives the file's
// rate: with ratio 2 at 44100, 22050 frames are 22050 / (44100 / 2) = 1 second.
double FramesToUnit(double frames, int unit) {
  const double ratio = WaveView.rateRatio > 0 ? WaveView.rateRatio : 1.0;
  switch (unit) {
    case 1: return frames / (EngineRate() / ratio);
    case 2: return frames / (BarFrames() / ratio) * TempoFactor();
    case 3: return frames / (BarFrames() / ratio) * TempoFactor() * 16.0;
    default: return frames;
  }
}

// The inverse of FramesToUnit for the same unit; a change to one must be mirrored in the other, or
// a value typed into a cell would not read back as itself.
double UnitToFrames(double value, int unit) {
  const double ratio = WaveView.rateRatio > 0 ? WaveView.rateRatio : 1.0;
  switch (unit) {
    case 1: return value * EngineRate() / ratio;
    case 2: return value / TempoFactor() * BarFrames() / ratio;
    case 3: return value / TempoFactor() * BarFrames() * 0.0625 / ratio;
    default: return value;
  }
}

void RepaintTrackHeader() {
  if (WaveEditorTrack < 0) return;
  MainSurface s;
  if (s) DrawTrackRow(*s, WaveEditorTrack, 1);
}

// The selection starts the end marker after the start marker, at least the minimum apart.
void KeepEndAfterStart() {
  WaveView.startMarker = Clamp32(WaveView.startMarker, 0, WaveView.viewLength);
  if (WaveView.endMarker >= WaveView.startMarker + WaveMinimumSelection) return;
  WaveView.endMarker = WaveView.startMarker + WaveMinimumSelection;
  // Pushed to the view's end, the selection becomes its last frames.
  if (WaveView.endMarker >= WaveView.viewLength) {
    // The end lands on the last frame and the start the minimum before it. In a view shorter than
    // the minimum the start stops at 0, so the selection is shorter than the minimum there.
    WaveView.endMarker = std::max(WaveView.viewLength - 1, 0);
    WaveView.startMarker = std::max(WaveView.endMarker - WaveMinimumSelection, 0);
  }
}

// Copies the editor's state into PaneFacts. The copy does not follow WaveView by itself, so this
// has to run after a change of markers, zoom, unit or layout; RedrawWaveMarkers does it before
// painting.
void UpdatePaneFacts() {
  PaneFacts.waveStripTop = static_cast<int16_t>(WaveEditorStripTop());
  PaneFacts.waveFieldMode = WaveView.fieldMode;
  PaneFacts.waveSelectionDiffers = WaveEditorIsOpen() && IsWaveformSelectionTrimmed();
  PaneFacts.waveTimeUnit = WaveView.timeUnit;
  PaneFacts.waveZoomMode = WaveView.zoomMode;
}

// The pane's rectangle in the main window: under the strip, down to the option strip.
void WavePanePlace(int* x, int* y, int* width, int* height) {
  const int rh = SongSettings.RowHeight;
  // The pane starts 18 pixels below WaveEditorStripTop(), which uses the same row count and
  // offsets; both must change together.
  const int rows = LowerPaneHeight(PaneWaveEditor);
  *x = 6;
  *y = rh * rows + HeaderTop + 75 + 18;
  *width = VisibleBars * SongSettings.BarWidth + GridLeft + 23;
  *height = std::max((RowsAbovePanes - rows) * rh - 34 - 18, 20);
}

// Opens the edited track's file over a range of file frames (end 0: to its end), errors quiet.
bool OpenTrackRange(const TrackRecord& r, TrackStream* stream, int64_t first, int64_t end) {
  char path[256];
  std::memcpy(path, r.FileName, sizeof path);
  path[sizeof path - 1] = 0;
  // A file named without its folder lies beside the song.
  char song[sizeof OpenSongTable[0].songPath] = "";
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount) {
    std::memcpy(song, OpenSongTable[CurrentSongIndex].songPath, sizeof song);
    song[sizeof song - 1] = 0;
  }
  // SampleErrorMode is shared, so the former value is put back right after the open, whether it
  // worked or not.
  const int16_t quiet = SampleErrorMode;
  SampleErrorMode = -1;
  const int opened = OpenSampleFile(path, stream, 0, 0, song, static_cast<int16_t>(0x8000), 0,
                                    static_cast<int32_t>(first), static_cast<int32_t>(end), 0, 0, 0, 0);
  SampleErrorMode = quiet;
  return opened == 1;
}

// Renders bar frames at the engine rate from an engine frame of the stream's window as 16-bit
// stereo at unit gain; the segment's buffer (playback heap) is the caller's to free. False when
// nothing was rendered.
bool RenderWaveBlock(TrackStream* stream, int64_t engineStart, int32_t bar, uint8_t treatment, SampleSegment* segment) {
  int32_t start = static_cast<int32_t>(engineStart), length = bar;
  // Converts both values in place from engine frames to file frames. The segment then carries the
  // wanted length in engine frames and the source range in file frames.
  ScaleRegionToFileRate(stream, &start, &length);
  *segment = SampleSegment{nullptr, bar, 0, 0, start, length};
  SampleRenderRequest q{};
  q.Stream = stream;
  q.Segment = segment;
  q.Bar = -1;
  q.LeftGain = q.RightGain = 1.0f;
  q.LengthCode = 40;
  q.Attack = -1;
  q.SlotLength = bar;
  q.Treatment = treatment;
  // Success also requires a buffer, so callers can read segment->Buffer without a null check.
  return RenderTrackSampleForPlay(q) && segment->Buffer;
}

}  // namespace

void WavePeakRows::Clear(int width) {
  // Rows 0 and 2 hold the highs, 1 and 3 the lows. A high of -1 under a low of 1 cannot come from
  // real samples and marks a column not read yet, which DrawWaveform fills with the grid colour.
  for (int i = 0; i < 4; ++i) row[i].assign(static_cast<size_t>(std::max(width, 0)), static_cast<int16_t>(i % 2 ? 1 : -1));
}

// ---- Derived values --------------------------------------------------------------------------------

int32_t EditedSampleStart() {
  const TrackRecord* r = Edited();
  return r ? std::max<int32_t>(r->WindowStart, 0) : 0;
}

int32_t EditedSampleEnd() {
  const TrackRecord* r = Edited();
  if (!r) return 0;
  // A WindowEnd of 0 stands for the end of the file. fullLength is 0 until SetWaveEditorRange has
  // read the whole-file view, so this can return 0 before that.
  return r->WindowEnd > 0 ? static_cast<int32_t>(r->WindowEnd) : WaveView.fullLength;
}

int32_t EditedLoopStart() {
  const TrackRecord* r = Edited();
  // Without a loop both loop edges fall on the sample's end, which is where loop mode puts the
  // markers; ApplyWaveformSelection reads a start marker there as no loop.
  return r && r->LoopLength > 0 ? static_cast<int32_t>(r->LoopFrame) : EditedSampleEnd();
}

int32_t EditedLoopEnd() {
  const TrackRecord* r = Edited();
  return r && r->LoopLength > 0 ? static_cast<int32_t>(r->LoopFrame + r->LoopLength) : EditedSampleEnd();
}

bool WaveEditorIsOpen() { return WaveView.window != nullptr && WaveEditorTrack >= 0; }

int WaveEditorStripTop() {
  // -1 tells the callers that there is no strip to paint or hit.
  if (!WaveEditorIsOpen()) return -1;
  return SongSettings.RowHeight * LowerPaneHeight(PaneWaveEditor) + HeaderTop + 75;
}

// Takes a frame counted from the view's offset, not from the file's start. With width 800 and a
// view of 44100 frames, frame 22050 gives column 400; a frame equal to the view length gives the
// width, one past the last column.
int WaveColumnOfFrame(int32_t frame) {
  if (WaveView.viewLength <= 0 || WaveView.width <= 0) return 0;
  return static_cast<int>(static_cast<int64_t>(frame) * WaveView.width / WaveView.viewLength);
}

// The result may be negative or past the view when x lies outside the waveform; DragWaveMarker
// clamps it.
int32_t WaveFrameOfX(int x) {
  if (WaveView.width <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(x - WaveLeftMargin) * WaveView.viewLength / WaveView.width);
}

// ---- Peaks -----------------------------------------------------------------------------------------

void FoldWavePeaks(WavePeakRows& rows, int width, const int16_t* frames, int32_t count, int64_t first,
                   int64_t total, bool stereo) {
  // Folds one block of interleaved stereo frames into highs and lows per column. first is the
  // block's place within total, so blocks can be fed one after another and a column may be shared
  // by two of them.
  if (!frames || count <= 0 || width <= 0 || total <= 0 || first < 0) return;
  for (int i = 0; i < 4; ++i)
    if (static_cast<int>(rows.row[i].size()) < width)
      rows.row[i].resize(static_cast<size_t>(width), static_cast<int16_t>(i % 2 ? 1 : -1));
  int32_t i = 0;
  while (i < count) {
    const int64_t frame = first + i;
    const int column = static_cast<int>(frame * width / total);
    // Frames at or past total have no column and are dropped.
    if (column >= width) break;
    // The frames of this column in the block: up to the first frame of the next column.
    const int64_t next = ((static_cast<int64_t>(column) + 1) * total + width - 1) / width;
    // The rounded-up division matches the rounded-down column above: for 1000 frames in 300
    // columns the next column starts at frame 4, as 3 * 300 / 1000 is 0 and 4 * 300 / 1000 is 1.
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(count, next - first));
    // A column whose first frame lies in this block starts from that frame's own values, which
    // replaces the unread mark. Otherwise the previous block began the column and its stored
    // extremes are carried on.
    const bool fresh = frame == 0 || (frame - 1) * width / total != column;
    int lh = fresh ? frames[2 * i] : rows.row[0][static_cast<size_t>(column)];
    int ll = fresh ? frames[2 * i] : rows.row[1][static_cast<size_t>(column)];
    int rh = fresh ? frames[2 * i + 1] : rows.row[2][static_cast<size_t>(column)];
    int rl = fresh ? frames[2 * i + 1] : rows.row[3][static_cast<size_t>(column)];
    for (int32_t k = i; k < end; ++k) {
      const int l = frames[2 * k], r = frames[2 * k + 1];
      lh = l > lh ? l : lh;
      ll = l < ll ? l : ll;
      rh = r > rh ? r : rh;
      rl = r < rl ? r : rl;
    }
    rows.row[0][static_cast<size_t>(column)] = static_cast<int16_t>(lh);
    rows.row[1][static_cast<size_t>(column)] = static_cast<int16_t>(ll);
    // For mono, rows 2 and 3 stay unread; DrawWaveform does not look at them then.
    if (stereo) {
      rows.row[2][static_cast<size_t>(column)] = static_cast<int16_t>(rh);
      rows.row[3][static_cast<size_t>(column)] = static_cast<int16_t>(rl);
    }
    // Moves on by at least one frame, so the loop ends even when there are more columns than
    // frames.
    i = end > i ? end : i + 1;
  }
}

// ---- Reading the view ------------------------------------------------------------------------------

void SetWaveEditorRange(int reset) {
  TrackRecord* r = Edited();
  if (!r || !WaveView.window) return;
  // Cached views are keyed by range and width, not by track or sound, so reset is needed when the
  // same range would now read differently. A first frame of -1 marks a free entry.
  if (reset)
    for (WavePeakCacheEntry& e : WaveView.cache) e.first = e.last = -1;
  WaveView.viewOffset = 0;
  const int w = std::max(WaveView.width, 1);
  // The range to show, in file frames; b = 0 means up to the end of the file.
  int64_t a = 0, b = 0;
  const int32_t sampleStart = EditedSampleStart();
  // Unlike EditedSampleEnd() this stays 0 for a window without a fixed end, so it can serve
  // directly as b.
  const int32_t sampleEnd = r->WindowEnd > 0 ? static_cast<int32_t>(r->WindowEnd) : 0;
  if (WaveView.loopMode) {
    const int64_t ls = EditedLoopStart(), le = EditedLoopEnd();
    switch (WaveView.zoomMode) {
      case 1: {
        // Zoom 1 frames the loop with a quarter of its length on either side: a loop from 1000 to
        // 5000 asks for 0 to 6000.
        const int64_t q = (le - ls) / 4;
        a = ls - q;
        b = le + q;
        break;
      }
      // Zooms 2 and 3 show one edge with w frames on either side, two frames per column.
      case 2: a = ls - w; b = ls + w; break;
      case 3: a = le - w; b = le + w; break;
      default: a = sampleStart; b = sampleEnd; break;
    }
    // A loop lies inside the sample window, so in loop mode the view may not reach outside it.
    a = std::max<int64_t>(a, sampleStart);
    if (sampleEnd > 0 && b > sampleEnd) b = sampleEnd;
    // With an open-ended window, a range past the file's end becomes 0 and reads to the end.
    if (WaveView.zoomMode != 0 && sampleEnd == 0 && WaveView.fullLength > 0 && b > WaveView.fullLength) b = 0;
  } else {
    switch (WaveView.zoomMode) {
      case 1: {
        const int64_t end = EditedSampleEnd();
        const int64_t q = (end - sampleStart) / 4;
        a = sampleStart - q;
        b = end + q;
        break;
      }
      case 2: a = sampleStart - w; b = sampleStart + w; break;
      case 3: a = EditedSampleEnd() - w; b = EditedSampleEnd() + w; break;
      default: a = 0; b = 0; break;
    }
    if (a < 0) a = 0;
    // Reaching the end also turns into 0, so the same view always has the same form of range.
    if (WaveView.fullLength > 0 && b >= WaveView.fullLength) b = 0;
  }
  // A collapsed or inverted range still opens one frame; b = 0 is left alone because it means the
  // file's end.
  if (b != 0 && b <= a) b = a + 1;
  TrackStream stream{};
  if (!OpenTrackRange(*r, &stream, a, b)) return;
  ShowBusyCursor();
  // Packed 24-bit stereo frames hold 2 * 3 = 6 bytes even where the header claims 8; corrected
  // before the frame size is asked for.
  if (stream.Format.BitsPerSample == 24 && stream.Format.BlockAlign == 8) stream.Format.BlockAlign = 6;
  const int32_t bytesPerFrame = std::max<int32_t>(StreamBytesPerFrame(&stream), 1);
  // File frames per engine frame, 0.5 for a 22050 file in a 44100 engine.
  const double x = stream.Format.SampleRate ? stream.Format.SampleRate / EngineRate() : 1.0;
  // The view's length in engine frames: 88200 bytes of 2-byte frames with x = 0.5 give 88200. The
  // 0.01 keeps a quotient that rounding left just below a whole number from losing a frame.
  const int64_t L = static_cast<int64_t>(stream.ReadLength / (x * bytesPerFrame) + 0.01);
  const int32_t frames = stream.ReadLength / bytesPerFrame;
  // The file's length is learned from the whole-file view alone; the zooms and EditedSampleEnd()
  // rely on it afterwards.
  if (!WaveView.loopMode && WaveView.zoomMode == 0) WaveView.fullLength = static_cast<int32_t>(L * x);
  WaveView.viewOffset = static_cast<int32_t>(a);
  WaveView.viewLength = WaveView.fullLength > 0 ? std::min(frames, WaveView.fullLength) : frames;
  // The marker, column and ratio calculations divide by the view length, so it is kept at 1 or
  // more.
  if (WaveView.viewLength <= 0) WaveView.viewLength = 1;
  // Engine frames per file frame, the factor that the unit conversions, the snap search and the
  // play cursor use.
  WaveView.rateRatio = static_cast<float>(static_cast<double>(L) / WaveView.viewLength);
  WaveView.stereo = stream.Format.Channels == 2;
  // Markers.
  int64_t s, e;
  if (WaveView.loopMode) {
    s = EditedLoopStart();
    e = EditedLoopEnd();
  } else {
    s = sampleStart;
    // An open-ended window puts the end marker on the view's end, since a is taken off again
    // below.
    e = r->WindowEnd > 0 ? static_cast<int64_t>(r->WindowEnd) : static_cast<int64_t>(WaveView.viewLength) + a;
  }
  // From here on the markers count from the view's offset.
  s -= a;
  e -= a;
  if (b > 0 && e > b - a) e = b - a;
  WaveView.startMarker = Clamp32(s, 0, WaveView.viewLength);
  WaveView.endMarker = Clamp32(e, 0, WaveView.viewLength);
  // Peaks: from the cache, or read bar by bar.
  const int32_t first = WaveView.viewOffset, last = WaveView.viewOffset + WaveView.viewLength;
  // A cached view must match the width too, because peaks are stored per column.
  bool cached = false;
  for (const WavePeakCacheEntry& c : WaveView.cache)
    if (c.first == first && c.last == last && static_cast<int>(c.rows.row[0].size()) == WaveView.width) {
      WaveView.peaks = c.rows;
      cached = true;
      break;
    }
  if (!cached) {
    WaveView.peaks.Clear(WaveView.width);
    // Shows the empty view first; the loop below then paints the columns as they are read.
    RedrawWaveColumns(0, WaveView.width);
    const int32_t bar = static_cast<int32_t>(BarFrames());
    int64_t done = 0;
    for (int block = 0; L > 0; ++block) {
      // The read runs on the calling thread; a short sleep before each block leaves other threads
      // time to run.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      UpdatePositionTime();
      SampleSegment segment;
      if (!RenderWaveBlock(&stream, done, bar, r->Treatment, &segment)) break;
      const int32_t got = segment.Length;
      // Worked out before done moves on, so a column shared with the previous block is painted
      // again with its completed extremes.
      const int c0 = static_cast<int>(done * WaveView.width / L);
      FoldWavePeaks(WaveView.peaks, WaveView.width, static_cast<const int16_t*>(segment.Buffer), got, done, L,
                    WaveView.stereo);
      HeapFreeNull(PlaybackHeap, &segment.Buffer);
      done += got;
      RedrawWaveColumns(c0, static_cast<int>(std::min<int64_t>(done * WaveView.width / L, WaveView.width)));
      // A short block means the stream has ended; the test for an empty one also stops a loop that
      // would not advance.
      if (got < bar || got <= 0 || done >= L) break;
    }
    // Keeps a copy of the new peaks in the first free entry, so returning to this zoom needs no
    // reading.
    for (WavePeakCacheEntry& c : WaveView.cache)
      if (c.first < 0) {
        c.first = first;
        c.last = last;
        c.rows = WaveView.peaks;
        break;
      }
  }
  CloseStream(&stream);
  ShowArrowCursor();
  RedrawWaveColumns(0, WaveView.width);
  UpdatePaneFacts();
  RedrawWaveMarkers(1);
  RedrawWaveMarkers(2);
  RedrawWaveMarkers(3);
}

// ---- Painting ---------------------------------------------------------------------------------------

void DrawWaveform(DrawSurface& s, int from, int to, bool full) {
  const TrackRecord* r = Edited();
  if (!r || WaveView.width <= 0 || WaveView.height <= 0) return;
  const int w = WaveView.width, h = WaveView.height;
  if (full) {
    DrawBevelEdge(s, UiRect{WaveLeftMargin - 2, WaveTopMargin - 2, WaveLeftMargin + w + 2, WaveTopMargin + h + 2}, 1, 1,
                  kWaveElement);
  }
  from = std::max(from, 0);
  // to is inclusive, so a caller passing the full width still ends on the last column.
  to = std::min(to, w - 1);
  const ColourValue grid = GetGridColour(kWaveElement), text = GetTextColour(kWaveElement);
  const ColourValue shadow = GetShadowColour(kWaveElement), highlight = GetHighlightColour(kWaveElement);
  // The track's own colour is stored in the low 24 bits; the rest is masked off.
  const ColourValue wave = r->OwnColour ? static_cast<ColourValue>(static_cast<uint32_t>(r->Colour) & 0xFFFFFF) : kWaveDefaultColour;
  const int startCol = WaveColumnOfFrame(WaveView.startMarker), endCol = WaveColumnOfFrame(WaveView.endMarker);
  // Peaks shorter than the width must not be indexed; the columns are then drawn as unread.
  const bool haveRows = static_cast<int>(WaveView.peaks.row[0].size()) >= w;
  for (int c = from; c <= to; ++c) {
    s.YieldToEngine();
    const int x = WaveLeftMargin + c, top = WaveTopMargin, bottom = WaveTopMargin + h;
    // The play cursor takes precedence over a marker, and a marker over the wave, when they share
    // a column.
    if (c == WaveView.playCursor) {
      s.FillRect(UiRect{x, top, x + 1, bottom}, highlight);
      continue;
    }
    if (c == startCol || c == endCol) {
      s.FillRect(UiRect{x, top, x + 1, bottom}, text);
      continue;
    }
    const bool inside = c > startCol && c < endCol;
    const ColourValue line = WaveView.loopMode ? (inside ? highlight : shadow) : (inside ? wave : shadow);
    const int halves = WaveView.stereo ? 2 : 1;
    const int span = h / halves;
    for (int half = 0; half < halves; ++half) {
      // The last half takes the odd pixel: a height of 101 gives 50 and 51.
      const int y0 = top + half * span, y1 = half == halves - 1 ? bottom : y0 + span;
      const int hi = haveRows ? WaveView.peaks.row[half * 2][static_cast<size_t>(c)] : -1;
      const int lo = haveRows ? WaveView.peaks.row[half * 2 + 1][static_cast<size_t>(c)] : 1;
      if (hi < lo) {
        s.FillRect(UiRect{x, y0, x + 1, y1}, grid);
        continue;
      }
      const int centre = y0 + (y1 - y0) / 2;
      // Full scale reaches half the height in mono and a quarter in stereo: with h = 100, 32767
      // rises 49 or 24 pixels above the centre.
      const int64_t scale = WaveView.stereo ? 131072 : 65536;
      const int yHi = std::max(y0, static_cast<int>(centre - static_cast<int64_t>(hi) * h / scale));
      // -32768 in mono with h = 100 would fall exactly on the bottom edge, one pixel outside the
      // column, hence the cap at y1 - 1.
      const int yLo = std::min(y1 - 1, static_cast<int>(centre - static_cast<int64_t>(lo) * h / scale));
      if (yHi > y0) s.FillRect(UiRect{x, y0, x + 1, yHi}, grid);
      // The three fills together cover the column's whole height, so nothing has to be erased
      // first. The + 1 leaves silence a line one pixel high.
      s.FillRect(UiRect{x, yHi, x + 1, yLo + 1}, line);
      if (yLo + 1 < y1) s.FillRect(UiRect{x, yLo + 1, x + 1, y1}, grid);
    }
  }
}

void RedrawWaveColumns(int from, int to) {
  // While the window is being created its size is not settled, so painting waits for
  // OpenWaveEditor.
  if (!WaveView.window || WaveView.creating) return;
  DrawSurface* s = WaveEditorSurface();
  if (!s) return;
  // Accepts the columns in either order, which spares callers sorting a moving marker's old and
  // new place.
  DrawWaveform(*s, std::min(from, to), std::max(from, to), false);
  ReleaseWaveEditorSurface(s);
}

// ---- The control strip ------------------------------------------------------------------------------

namespace {

// The three value cells and the buttons, left to right; x before the spread.
struct StripButton {
  // part is the number that DrawWaveMarkers selects a button by, code identifies its action, and
  // spread says how many times HeaderSpread it moves right.
  int part, code, left, right, spread;
  const char* label;
};
constexpr StripButton kStripButtons[] = {
    {9, 104, 48, 81, 1, "Play"},       {4, 102, 88, 104, 8, "<"},       {5, 97, 108, 142, 8, "Zoom"},
    {6, 103, 144, 160, 8, ">"},        {7, 94, 504, 533, 21, "Reset"},  {8, 88, 538, 567, 21, "Zero"},
    {10, 93, 592, 624, 24, "BPM"},     {11, 110, 632, 664, 24, "Tap"},
};

int StripX(int x, int spread) { return x + spread * HeaderSpread; }

void DrawStripCell(DrawSurface& s, int top, int index) {
  const TrackColumn& f = PaneFacts.waveFields[index];
  const int left = f.x + 14 * HeaderSpread, right = left + f.width;
  char text[40];
  // The index is both the cell's place and the kind of text: 0 start, 1 length, 2 unit name.
  WaveMarkerText(text, sizeof text, index);
  s.FillRect(UiRect{left, top, right, top + 15}, GetEditColour(kWaveElement));
  s.Text(text, UiRect{left + 2, top, right - 2, top + 15}, TextRight | TextVCentre | TextSingleLine | TextNoPrefix,
         UiFont::Small, GetTextColour(kWaveElement));
}

}  // namespace

// part 0 paints the whole strip with its background, 1 to 3 one value cell, 4 to 11 the buttons
// and 14 the track tools. A single part paints over itself without clearing the background.
void DrawWaveMarkers(DrawSurface& s, int part) {
  if (!WaveEditorIsOpen() || WaveView.creating) return;
  const int top = WaveEditorStripTop();
  if (top < 0) return;
  if (part == 0) s.FillRect(UiRect{6, top - 2, GridLeft + VisibleBars * SongSettings.BarWidth + 26, top + 17}, GetBackgroundColour(kWaveElement));
  for (int i = 0; i < 3; ++i)
    if (part == 0 || part == i + 1) DrawStripCell(s, top, i);
  for (const StripButton& b : kStripButtons) {
    if (part != 0 && part != b.part) continue;
    const char* label = b.label;
    // A button looks pressed while it is held, and the zoom and BPM buttons also while their mode
    // is on.
    const bool down = WaveView.pressedPart == b.part || (b.code == 97 && WaveView.zoomMode == 1) ||
                      (b.code == 102 && WaveView.zoomMode == 2) || (b.code == 103 && WaveView.zoomMode == 3) ||
                      (b.code == 93 && WaveView.tempoUpdate);
    DrawTextButton(s, UiRect{StripX(b.left, b.spread), top, StripX(b.right, b.spread), top + 15}, down ? 1 : 0, 0, label,
                   0, kWaveElement);
  }
  if (part == 0 || part == 14) {
    const int count = TrackToolCount();
    const int left = 16 * HeaderSpread + 596;
    for (int n = 0; n < count; ++n) DrawTrackToolIcon(s, n, left + 24 * n, top - 2, n == WaveView.highlightedTool);
  }
}

void RedrawWaveMarkers(int part) {
  if (!WaveEditorIsOpen() || WaveView.creating) return;
  UpdatePaneFacts();
  MainSurface s;
  if (s) DrawWaveMarkers(*s, part);
}

// ---- The markers --------------------------------------------------------------------------------------

bool IsWaveformSelectionTrimmed() {
  if (!WaveEditorIsOpen()) return false;
  // In a zoom the view's edges need not be the sample's edges, so markers at both ends do not
  // prove that the whole sample is selected.
  if (WaveView.zoomMode != 0) return true;
  return WaveView.startMarker > 0 || WaveView.endMarker < WaveView.viewLength;
}

void DragWaveMarker(int x, int y, bool moving) {
  if (!WaveEditorIsOpen() || WaveView.viewLength <= 0) return;
  const int32_t frame = Clamp32(WaveFrameOfX(x), 0, WaveView.viewLength);
  if (!moving) {
    // A press in the top 7 pixels takes no marker, and later moves then do nothing because
    // dragging stays 0.
    if (y < 7) return;
    const int32_t ds = std::abs(frame - WaveView.startMarker), de = std::abs(frame - WaveView.endMarker);
    int take = ds <= de ? 1 : 2;
    // With the end marker still at the view's end and the start already moved, a press well right
    // of the start means the end: in a view of 1000 with start 200, a press at 350 is nearer the
    // start, but 150 > 100 picks the end.
    if (take == 1 && WaveView.endMarker >= WaveView.viewLength && WaveView.startMarker != 0 &&
        frame - WaveView.startMarker > WaveView.viewLength / 10)
      take = 2;
    // Zooms 2 and 3 show one edge each, so distance does not matter there.
    if (WaveView.zoomMode == 2) take = 1;
    if (WaveView.zoomMode == 3) take = 2;
    WaveView.dragging = take;
  }
  if (!WaveView.dragging) return;
  const int oldStart = WaveColumnOfFrame(WaveView.startMarker), oldEnd = WaveColumnOfFrame(WaveView.endMarker);
  if (WaveView.dragging == 1) WaveView.startMarker = frame;
  else WaveView.endMarker = frame;
  // When the dragged marker passes the other, the two swap roles and the drag goes on with the
  // other role, so the mouse keeps hold of the same edge and start stays at or before end.
  if (WaveView.startMarker > WaveView.endMarker) {
    std::swap(WaveView.startMarker, WaveView.endMarker);
    WaveView.dragging = WaveView.dragging == 1 ? 2 : 1;
  }
  if (!moving) {
    RedrawWaveColumns(0, WaveView.width);
  } else {
    const int newStart = WaveColumnOfFrame(WaveView.startMarker), newEnd = WaveColumnOfFrame(WaveView.endMarker);
    // Moving a marker changes colours only between its old and new column, so two narrow repaints
    // are enough.
    RedrawWaveColumns(std::min(oldStart, newStart), std::max(oldStart, newStart));
    RedrawWaveColumns(std::min(oldEnd, newEnd), std::max(oldEnd, newEnd));
  }
  RedrawWaveMarkers(1);
  RedrawWaveMarkers(2);
}

void EndWaveMarkerDrag() {
  const bool dragged = WaveView.dragging != 0;
  WaveView.dragging = 0;
  // The record is written on release, not during the drag, which avoids probing the track at every
  // mouse move. A release without a drag changes nothing.
  if (dragged) ApplyWaveformSelection();
}

void ApplyWaveformSelection() {
  TrackRecord* r = Edited();
  if (!r || !WaveView.window) return;
  if (WaveView.startMarker > WaveView.endMarker) std::swap(WaveView.startMarker, WaveView.endMarker);
  // The markers count from the view's offset; adding it turns them into file frames for the
  // record.
  const int32_t off = WaveView.viewOffset;
  bool reread = false;
  if (WaveView.loopMode) {
    const int32_t loopStart = WaveView.startMarker + off;
    bool noLoop = false;
    // Zoom 3 edits the end alone, so the loop's start is left as stored; zoom 2 does the same for
    // the length below.
    if (WaveView.zoomMode != 3) {
      // A start marker left at the sample's end means no loop.
      noLoop = loopStart >= EditedSampleEnd();
      r->LoopFrame = noLoop ? 0 : loopStart;
      if (noLoop) r->LoopLength = 0;
    }
    // The length is taken from the loop start just stored: end marker 3000 with offset 1000 and
    // LoopFrame 1500 gives 2500.
    if (WaveView.zoomMode != 2 && !noLoop)
      r->LoopLength = WaveView.endMarker == 0 ? 0 : std::max<int32_t>(WaveView.endMarker + off - r->LoopFrame, 0);
  } else if (IsWaveformSelectionTrimmed()) {
    if (WaveView.zoomMode != 3) r->WindowStart = WaveView.startMarker + off;
    if (WaveView.zoomMode != 2) r->WindowEnd = WaveView.endMarker + off;
    // The loop is cut to the new window: window 1000 to 5000 turns a loop at 500 with length 6000
    // into one at 1000 with length 4000.
    if (r->LoopLength > 0) {
      if (r->LoopFrame < r->WindowStart) r->LoopFrame = r->WindowStart;
      const int32_t end = EditedSampleEnd();
      if (r->LoopFrame + r->LoopLength > end) r->LoopLength = std::max<int32_t>(end - r->LoopFrame, 0);
    }
    // A zoomed view is placed around the edges that have just moved, so it has to be read again.
    reread = WaveView.zoomMode != 0;
  } else {
    // The whole sample is stored as 0 and 0 rather than as its present length.
    r->WindowStart = 0;
    r->WindowEnd = 0;
  }
  const int16_t t = WaveEditorTrack;
  LockMixerForTrack(t);
  // The open stream still has the old window; it is closed under the lock, before the probe, so
  // that the new window takes effect.
  CloseTrackStream(t);
  // An armed tempo update drops the old tempo before the probe; a new one is estimated below,
  // after the length has been updated.
  if (WaveView.lengthChanged) r->SampleTempo = 0;
  int tempo = 0;
  ProbeTrackSample(r, t, 0, &tempo);
  UpdateTrackLength(t);
  if (WaveView.lengthChanged) {
    WaveView.lengthChanged = false;
    RestoreFullSampleLength();
  }
  SelectTrack(t);
  UnlockMixerForTrack(t);
  RepaintTrackHeader();
  UpdateInputTarget(0);
  // Done after the unlock, because reading bar by bar can take long and would hold the Mixer lock
  // meanwhile.
  if (reread) SetWaveEditorRange(0);
  UpdatePaneFacts();
  RedrawWaveMarkers(0);
  UpdateMainMenu();  // the change is an undo step now
}

void ResetWaveformSelection() {
  TrackRecord* r = Edited();
  if (!r || !IsWaveformSelectionTrimmed()) return;
  // Remembered because zoomMode may be set to 0 below.
  const int zoom = WaveView.zoomMode;
  if (WaveView.loopMode) {
    // In an edge zoom the edge out of view keeps its value.
    if (zoom != 3) r->LoopFrame = 0;
    if (zoom != 2) r->LoopLength = 0;
    if (zoom == 0 || zoom == 1) r->LoopFrame = 0, r->LoopLength = 0;
  } else {
    if (zoom != 3) r->WindowStart = 0;
    if (zoom != 2) r->WindowEnd = 0;
  }
  // Zoom 1 frames the selection, which is gone now, so the view returns to the whole.
  if (zoom == 1) WaveView.zoomMode = 0;
  // Must come before the apply: it sets the markers from the cleared record, while the old markers
  // would write the old selection straight back.
  SetWaveEditorRange(0);
  ApplyWaveformSelection();
}

// Looks at the left channel for a rise from zero or below to above zero, in either direction of
// search. Forward from 0 over 5, 2, -3, -1, 4 it stops at index 4 and returns 3, as -1 is nearer
// to zero than 4. Gives -1 when the block holds no such rise.
int32_t FindZeroCrossing(const int16_t* frames, int32_t count, int32_t from, bool forward) {
  if (!frames || from < 0 || from >= count) return -1;
  auto at = [frames](int32_t i) { return static_cast<int>(frames[2 * i]); };
  // On a tie the earlier frame wins.
  auto nearer = [&](int32_t a, int32_t b) { return std::abs(at(a)) <= std::abs(at(b)) ? a : b; };
  if (forward) {
    int32_t i = from;
    while (i < count && at(i) > 0) ++i;
    while (i < count && at(i) <= 0) ++i;
    if (i >= count || i == 0) return -1;
    return nearer(i - 1, i);
  }
  // Going back, it leaves the part at or below zero, then the positive part, and so stops just
  // before a rise too; both ends of a selection then cross zero in the same direction.
  int32_t i = from;
  while (i >= 0 && at(i) <= 0) --i;
  while (i >= 0 && at(i) > 0) --i;
  if (i < 0 || i + 1 >= count) return -1;
  return nearer(i, i + 1);
}

namespace {

// The zero crossing near a view frame, searched through the track's file bar by bar from the bar
// that holds it; -1 when none.
int32_t SnapSearch(int32_t viewFrame, bool forward) {
  TrackRecord* r = Edited();
  if (!r) return -1;
  TrackStream stream{};
  // Opens just the view's range, so engine frame 0 of the stream is view frame 0.
  if (!OpenTrackRange(*r, &stream, WaveView.viewOffset, WaveView.viewOffset + WaveView.viewLength)) return -1;
  const double ratio = WaveView.rateRatio > 0 ? WaveView.rateRatio : 1.0;
  const int32_t bar = static_cast<int32_t>(BarFrames());
  const int64_t engineFrame = static_cast<int64_t>(viewFrame * ratio);
  int64_t block = engineFrame / bar;
  int32_t result = -1;
  // Searches at most 64 bars, which bounds the time spent on a long stretch without a crossing.
  for (int tries = 0; tries < 64 && block >= 0; ++tries) {
    SampleSegment segment;
    if (!RenderWaveBlock(&stream, block * bar, bar, r->Treatment, &segment)) break;
    const int32_t got = segment.Length;
    const int64_t base = block * bar;
    // The first block starts at the marker, later ones at the edge nearest to it: the first frame
    // going forward, the last going back.
    int32_t from = tries == 0 ? static_cast<int32_t>(engineFrame - base) : forward ? 0 : got - 1;
    from = std::min(std::max(from, 0), std::max(got - 1, 0));
    const int32_t found = got > 0 ? FindZeroCrossing(static_cast<const int16_t*>(segment.Buffer), got, from, forward) : -1;
    HeapFreeNull(PlaybackHeap, &segment.Buffer);
    if (found >= 0) {
      // Back to view frames, rounded: engine frame 88201 at ratio 2 gives 44101.
      result = static_cast<int32_t>((base + found) / ratio + 0.5);
      break;
    }
    // A short block is the last one, so there is nothing further ahead to search.
    if (forward && got < bar) break;
    block += forward ? 1 : -1;
  }
  CloseStream(&stream);
  return result;
}

}  // namespace

void SnapWaveMarker() {
  if (!WaveEditorIsOpen()) return;
  const int32_t oldStart = WaveView.startMarker, oldEnd = WaveView.endMarker;
  // The start looks forward and the end backward, so snapping normally draws the selection
  // inwards. The edge that a zoom leaves out is not moved.
  if (WaveView.zoomMode != 3) {
    const int32_t f = SnapSearch(WaveView.startMarker, true);
    if (f >= 0) WaveView.startMarker = Clamp32(f, 0, WaveView.viewLength);
  }
  if (WaveView.zoomMode != 2) {
    // The end marker may stand one past the last frame, where there is no sample to start from.
    const int32_t f = SnapSearch(std::min(WaveView.endMarker, WaveView.viewLength - 1), false);
    if (f >= 0) WaveView.endMarker = Clamp32(f, 0, WaveView.viewLength);
  }
  // If the snapped markers come too close together, both go back and the record is not touched.
  if (WaveView.startMarker < WaveView.endMarker - WaveMinimumSelection) {
    RedrawWaveColumns(0, WaveView.width);
    ApplyWaveformSelection();
  } else {
    WaveView.startMarker = oldStart;
    WaveView.endMarker = oldEnd;
  }
  RedrawWaveMarkers(8);
}

void SetMarkerFromValue(double value, int cell) {
  if (!WaveEditorIsOpen()) return;
  const int unit = WaveView.timeUnit;
  double frames = UnitToFrames(value, unit);
  // The start cell shows a file frame, counted from the sample's start in loop mode. Unzoomed, the
  // offset and that start cancel out, so a correction is needed just in a zoom: frame 5000 with
  // offset 4000 is view frame 1000.
  if (cell == 71 && WaveView.zoomMode != 0) {
    frames -= WaveView.viewOffset;
    if (WaveView.loopMode) frames += EditedSampleStart();
  }
  int32_t f = Clamp32(static_cast<int64_t>(frames), 0, WaveView.viewLength);
  if (cell != 71) {
    WaveView.endMarker = Clamp32(static_cast<int64_t>(WaveView.startMarker) + f, WaveView.startMarker + WaveMinimumSelection,
                                 WaveView.viewLength);
    if (WaveView.endMarker < WaveView.startMarker + WaveMinimumSelection) KeepEndAfterStart();
  } else {
    // In bars and sixteenths the end moves along with the start, keeping the length; in samples
    // and seconds it stays put. The shift uses the old start, so it must come before the
    // assignment.
    if (unit >= 2)
      WaveView.endMarker = Clamp32(static_cast<int64_t>(WaveView.endMarker) + (f - WaveView.startMarker), 0, WaveView.viewLength);
    WaveView.startMarker = f;
    KeepEndAfterStart();
  }
  RedrawWaveColumns(0, WaveView.width);
  ApplyWaveformSelection();
}

// Steps a cell by one: 71 is the start, 75 the length and 77 the unit. Unlike SetMarkerFromValue
// it leaves the track record alone; it returns 1 when something changed, and the caller has to
// apply the markers.
int NudgeWaveMarker(int code, int up) {
  if (!WaveEditorIsOpen()) return 0;
  if (code == 77) {
    // Adding 3 modulo 4 steps back without going negative: unit 0 goes to 3.
    WaveView.timeUnit = static_cast<int16_t>((WaveView.timeUnit + (up ? 1 : 3)) % 4);
    RedrawWaveMarkers(0);
    return 1;
  }
  if (code != 71 && code != 75) return 0;
  const int unit = WaveView.timeUnit;
  const int steps = up ? 1 : -1;
  const double cellFrames = code == 71 ? WaveView.startMarker
                            : WaveView.loopMode ? WaveView.viewLength - WaveView.startMarker
                                                : WaveView.endMarker - WaveView.startMarker;
  double value = FramesToUnit(cellFrames, unit);
  // Rounded to the hundredths the cell shows before stepping, so 1.237 goes to 1.25 and repeated
  // steps do not drift.
  if (unit == 1) value = std::round(value * 100.0) / 100.0 + steps * 0.01;
  else if (unit == 3 || unit == 2) value += steps;
  else value += steps;
  // Rounds where SetMarkerFromValue truncates, so a value that comes back slightly low from the
  // conversion does not lose a frame on each step.
  const int32_t f = Clamp32(static_cast<int64_t>(std::llround(UnitToFrames(value, unit))), 0, WaveView.viewLength);
  const int32_t oldStart = WaveView.startMarker, oldEnd = WaveView.endMarker;
  // In loop mode both cells move the start marker; the length cell counts back from the view's
  // end.
  if (WaveView.loopMode) {
    if (code == 71) WaveView.startMarker = f;
    else WaveView.startMarker = Clamp32(static_cast<int64_t>(WaveView.viewLength) - f, 0, WaveView.viewLength);
  } else if (code == 71) {
    if (unit >= 2) WaveView.endMarker = Clamp32(static_cast<int64_t>(WaveView.endMarker) + (f - WaveView.startMarker), 0, WaveView.viewLength);
    WaveView.startMarker = f;
    KeepEndAfterStart();
  } else {
    WaveView.endMarker = Clamp32(static_cast<int64_t>(WaveView.startMarker) + f, WaveView.startMarker + WaveMinimumSelection,
                                 WaveView.viewLength);
    if (WaveView.endMarker < WaveView.startMarker + WaveMinimumSelection) KeepEndAfterStart();
  }
  const bool changed = oldStart != WaveView.startMarker || oldEnd != WaveView.endMarker;
  if (changed) {
    RedrawWaveColumns(0, WaveView.width);
    RedrawWaveMarkers(1);
    RedrawWaveMarkers(2);
  }
  return changed ? 1 : 0;
}

void WaveMarkerText(char* out, int size, int kind) {
  if (!out || size <= 0) return;
  out[0] = 0;
  static const char* const kUnits[4] = {"Samples", "Seconds", "Bars", "1/16ths"};
  if (kind == 2) {
    // The mask keeps the index inside the four names. The unit is written even while the editor is
    // closed; the other cells stay empty then.
    std::snprintf(out, static_cast<size_t>(size), "%s", kUnits[WaveView.timeUnit & 3]);
    return;
  }
  if (!WaveEditorIsOpen()) return;
  double frames;
  if (kind == 0) {
    // The file frame, counted from the sample's start in loop mode.
    frames = static_cast<double>(WaveView.startMarker) + WaveView.viewOffset - (WaveView.loopMode ? EditedSampleStart() : 0);
  } else {
    frames = WaveView.endMarker - WaveView.startMarker;
  }
  switch (WaveView.timeUnit) {
    case 1: std::snprintf(out, static_cast<size_t>(size), "%0.2f", FramesToUnit(frames, 1)); break;
    case 2: std::snprintf(out, static_cast<size_t>(size), "%0.3f", FramesToUnit(frames, 2)); break;
    case 3: std::snprintf(out, static_cast<size_t>(size), "%0.2f", FramesToUnit(frames, 3)); break;
    default: std::snprintf(out, static_cast<size_t>(size), "%d", static_cast<int>(frames)); break;
  }
}

// Both callers hold the track's Mixer lock around this call.
void RestoreFullSampleLength() {
  if (WaveEditorTrack < 0) return;
  EstimateTrackTempo(WaveEditorTrack, 0);
}

// ---- The strip's buttons ------------------------------------------------------------------------------

void ToggleWaveZoom(int mode) {
  if (!WaveEditorIsOpen()) return;
  // Choosing the active zoom again returns to the whole view.
  WaveView.zoomMode = static_cast<int16_t>(WaveView.zoomMode == mode ? 0 : mode);
  // The cached peaks are kept, so a zoom visited before can be shown without rendering.
  SetWaveEditorRange(0);
  RedrawWaveMarkers(0);
}

void ToggleWaveFieldMode() {
  if (!WaveEditorIsOpen()) return;
  WaveView.tempoUpdate = false;
  // The two field modes show different ranges, so an old zoom would not fit the new one.
  WaveView.zoomMode = 0;
  WaveView.fieldMode = !WaveView.fieldMode;
  WaveView.loopMode = static_cast<int16_t>(WaveView.fieldMode ? 1 : 0);
  SetWaveEditorRange(0);
  RedrawWaveMarkers(0);
}

void ToggleWaveTempoUpdate() {
  if (!WaveEditorIsOpen()) return;
  WaveView.tempoUpdate = !WaveView.tempoUpdate;
  // Arms the next ApplyWaveformSelection, which clears the flag after use.
  WaveView.lengthChanged = WaveView.tempoUpdate;
  RedrawWaveMarkers(10);
  if (!WaveView.tempoUpdate) return;
  LockMixerForTrack(WaveEditorTrack);
  RestoreFullSampleLength();
  UnlockMixerForTrack(WaveEditorTrack);
  SelectTrack(WaveEditorTrack);
}

void PlayWaveSelection() {
  TrackRecord* r = Edited();
  if (!r) return;
  StopPlay(1);
  // A second press while this track's preview sounds stops it instead of starting again.
  if (PreviewState.load() == 1 && PreviewTrack == WaveEditorTrack) {
    StopSoundPreview(0);
    WaveView.playCursor = -1;
    RedrawWaveMarkers(9);
    return;
  }
  if (LoadPreviewSound(r->FileName, WaveEditorTrack, 0)) {
    StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
    PreviewStartPosition.store(-2);  // the mix notes where the first buffer is heard
  }
  RedrawWaveMarkers(9);
}

void WaveEditorPlayCursorTick() {
  if (!WaveEditorIsOpen()) return;
  const bool sounding = PreviewState.load() == 1 && PreviewTrack == WaveEditorTrack;
  const int old = WaveView.playCursor;
  int now = -1;
  // The selection sounds from its start marker at the file's own speed: the heard frames since
  // the first buffer, in file frames, put the cursor. Outside the selection or in a zoom it is
  // not drawn.
  const int64_t started = PreviewStartPosition.load();
  const bool heardStart = started != -1 && started != -2;  // -1 none, -2 waiting for the first buffer
  if (sounding && heardStart && WaveView.zoomMode == 0 && WaveView.rateRatio > 0) {
    // Heard time is in engine frames: 44100 of them at ratio 2 put the cursor 22050 file frames
    // after the start marker.
    const double heard = static_cast<double>(GetInterpolatedOutputPosition() - started);
    const double frame = WaveView.startMarker + heard / WaveView.rateRatio;
    if (heard >= 0 && frame <= WaveView.endMarker) now = WaveColumnOfFrame(static_cast<int32_t>(frame));
  }
  if (now == old) return;
  // Stored before the repaints, so that the old column is drawn as wave again and the new one as
  // cursor.
  WaveView.playCursor = now;
  if (old >= 0) RedrawWaveColumns(old, old);
  if (now >= 0) RedrawWaveColumns(now, now);
  // The sound has ended, so the Play button is painted again too.
  if (!sounding) RedrawWaveMarkers(9);
}

// ---- Opening and closing ------------------------------------------------------------------------------

namespace {

// The view starts over on a track: whole sample, no markers, no peaks kept.
void TakeTrack(int16_t track) {
  WaveEditorTrack = track;
  WaveEditorRecord = &Track(track);
  WaveView.viewOffset = WaveView.startMarker = WaveView.endMarker = 0;
  // 0 marks the length as unknown until the next whole-file view measures it.
  WaveView.fullLength = 0;
  WaveView.zoomMode = 0;
  WaveView.playCursor = -1;
  WaveView.dragging = 0;
  WaveView.stereo = WaveEditorRecord->Stereo != 0;
  OptionBar.waveGainMode = WaveEditorRecord->Treatment;
  for (WavePeakCacheEntry& e : WaveView.cache) e.first = e.last = -1;
}

}  // namespace

void OpenWaveEditor(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount || !TrackTable) return;
  // Opening the track that is already shown closes the editor, so the same command works as a
  // toggle.
  if (WaveView.window && WaveEditorTrack == track) {
    CloseWaveEditor();
    return;
  }
  // Another track reuses the window, with no new layout and no closing of other panes.
  if (WaveView.window) {
    TakeTrack(track);
    WaveView.peaks.Clear(WaveView.width);
    SetWaveEditorRange(1);
    RedrawWaveMarkers(0);
    RedrawLowerPaneTitle();
    MainSurface s;
    if (s) DrawOptionBar(*s, 12);
    return;
  }
  // Closing the keyboard window can be refused; this comes first so that a refusal leaves
  // everything as it was.
  if (!CloseKeyboardWindow(1)) return;
  CloseBrowserPanes();
  CloseMp3Emulator();
  CloseSongOverview();
  TakeTrack(track);
  OpenLowerPane = PaneWaveEditor;
  // Holds back painting in RedrawWaveColumns and RedrawWaveMarkers until the layout has set the
  // pane's size.
  WaveView.creating = true;
  int x, y, w, h;
  WavePanePlace(&x, &y, &w, &h);
  WaveView.window = WindowMaker ? WindowMaker(x, y, w, h) : CreateWaveEditorWindow(x, y, w, h);
  // Undoes the track and pane state set above, so that a failed window leaves the editor closed.
  if (!WaveView.window) {
    WaveView.creating = false;
    OpenLowerPane = PaneNone;
    WaveEditorTrack = -1;
    WaveEditorRecord = nullptr;
    return;
  }
  LayoutMainWindow(1);
  // Sets the width and height, which SetWaveEditorRange below needs to size its peaks and zoom
  // ranges.
  LayoutWaveEditor();
  WaveView.creating = false;
  LoadTrackTools();
  UpdateInputTarget(0);
  ScrollTrackIntoView(track);
  UpdatePaneFacts();
  SetWaveEditorRange(1);
  RedrawWaveMarkers(0);
  RepaintTrackHeader();
}

void CloseWaveEditor() {
  if (!WaveView.window) return;
  ReturnWaveEditorFocus();
  const int16_t t = WaveEditorTrack;
  WindowHandle w = WaveView.window;
  // The window and track are cleared before the window is destroyed, so any call that arrives
  // during the teardown finds the editor closed.
  WaveView.window = nullptr;
  WaveEditorTrack = -1;
  WaveEditorRecord = nullptr;
  UpdateInputTarget(0);
  WaveView.peaks = WavePeakRows{};
  for (WavePeakCacheEntry& e : WaveView.cache) e = WavePeakCacheEntry{};
  WaveView.playCursor = -1;
  WaveView.dragging = 0;
  WaveView.fieldMode = WaveView.tempoUpdate = false;
  WaveView.loopMode = 0;
  DestroyWaveEditorWindow(w);
  if (OpenLowerPane == PaneWaveEditor) OpenLowerPane = PaneNone;
  UpdatePaneFacts();
  LayoutMainWindow(1);
  // The track may no longer exist when the editor closes, so its row is painted only while the
  // number is valid.
  if (t >= 0 && t < SongHead.TrackCount) {
    MainSurface s;
    if (s) DrawTrackRow(*s, t, 1);
  }
  FreeTrackToolIcons();
}

void CloseWaveEditorOfTrack(int track) {
  // A negative number closes the editor whichever track it shows.
  if (track < 0 || track == WaveEditorTrack) CloseWaveEditor();
}

void LayoutWaveEditor() {
  if (!WaveView.window) return;
  int x, y, w, h;
  WavePanePlace(&x, &y, &w, &h);
  MoveWaveEditorWindow(WaveView.window, x, y, w, h);
  const int width = std::max(w - 14, 1), height = std::max(h - 10, 1);
  // Peaks hold one entry per column, so a new width makes them useless, cached ones included; they
  // stay empty until SetWaveEditorRange runs. A new height needs nothing, as DrawWaveform scales
  // while painting.
  if (width != WaveView.width) {
    WaveView.width = width;
    for (WavePeakCacheEntry& e : WaveView.cache) e.first = e.last = -1;
    WaveView.peaks.Clear(width);
  }
  WaveView.height = height;
  UpdatePaneFacts();
}

void RebindWaveEditorTrack() {
  if (WaveEditorTrack < 0) return;
  // When the track is gone the record becomes null; Edited() then returns null and the editing
  // functions do nothing, though the window stays open.
  WaveEditorRecord = WaveEditorTrack < SongHead.TrackCount && TrackTable ? &Track(WaveEditorTrack) : nullptr;
}
