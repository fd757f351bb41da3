/*
 * Plays the song bar by bar: it lays out which grid row sounds in which song bar, renders coming
 * sounds into the cache and mixes them, buffer by buffer, into two alternating output slots.
 * Positions count mix buffers, so a position divided by the buffers per bar indexes PlayOrder and
 * BarStarts. After StartPlaybackEngine has laid out, allocated, opened and preloaded,
 * LoadAheadStep raises PreparedEnd and MixerStep mixes up to it. The layout is changed with the
 * Mixer held. Auditioning a track uses the same path by rewriting its grid column for a while.
 */
#include "engine/bar_engine.h"

#include <cstdio>
#include <cstring>

#include "base/breadcrumbs.h"
#include "base/heaps.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/settings_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "engine/audio_recording.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/recording_window.h"
#include "engine/step_timing.h"
#include "engine/track_mixing.h"
#include "engine/track_render.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"
#include "mixer/song_mixer.h"
#include "samples/effect_chain.h"
#include "samples/effect_state.h"
#include "samples/mixdown.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "sequencer/metronome.h"
#include "songview/grid_cells.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

std::atomic<int16_t> LookAheadBars{10};
std::atomic<int16_t> OfflineRenderActive{0};
// Both rows belong to the range: playback covers PlayStartRow up to and including PlayEndRow.
std::atomic<int16_t> PlayStartRow{0};
std::atomic<int16_t> PlayEndRow{0};
std::atomic<int32_t> LastHeardPosition{0};
std::atomic<int16_t> CountInBars{0};
// 0 is no audition, 1 a running one and 2 one being ended. The layout treats any value but 0 as an
// audition, while EndTrackAudition acts only on 1.
int16_t AuditionState = 0;
int16_t AuditionTrack = -1;
int16_t AuditionStartRow = 0;
// The row after the last one played, unlike PlayEndRow; the layout subtracts 1.
int16_t AuditionEndRow = 0;

namespace {

constexpr int16_t DefaultLookAheadBars = 10;

// ---- Seams: the outputs and the main window ------------------------------------------------------

void PostToMain(unsigned message) { PostToMainWindow(message); }
std::atomic<TransportPostFn> g_post{nullptr};

const OutputDeviceCalls kDeviceLayer = {OpenAudioDevicesAtRate, ResumeOutputDevices,
                                        CloseOutputDevices,     WriteOutputBuffer,
                                        RecycleOutputSlots,     SmoothBufferJoin};
// A plain pointer that the Mixer reads while it works, so it should be exchanged only while
// nothing plays.
const OutputDeviceCalls* g_outputs = &kDeviceLayer;

// Posts a transport message with the Mixer held; the main window's handler releases it.
void PostTransport(unsigned message) {
  // The hold also keeps the message from being repeated: MixerStep posts nothing while the Mixer
  // is held, so the next post can come only after the handler has released it.
  LockMixerForTrack(-1);
  TransportPostFn post = g_post.load();
  (post ? post : PostToMain)(message);
}

// ---- Audition state -------------------------------------------------------------------------------

int16_t* g_auditionCells = nullptr;  // the track's column rows 0 .. length + 1 (heap 0)
int g_auditionCellCount = 0;
int16_t g_auditionCursorBar = 0;

// ---- Selection advance ----------------------------------------------------------------------------

struct SelectionAdvance {
  // Set once the moment for the copy has come and kept until the Mixer is idle, so that the timing
  // tests are not repeated while waiting.
  bool pending;
  // Set during the copy itself; it turns away a nested call.
  bool running;
  int64_t heardFrames;  // the heard position at the last advance
  int songBar;          // the song bar of the last advance
  bool any;
};
SelectionAdvance g_advance{};

bool ValidTrack(int track) { return TrackTable && track >= 0 && track < SongHead.TrackCount; }

int Division() { return PlaybackBuffersPerBar(); }

// A negative row or an unknown track reads as an empty cell. Callers that must tell an empty cell
// from a song bar without a row have to test MapSongBar themselves.
int16_t CellAtRow(int track, int row) {
  if (row < 0 || !ValidTrack(track)) return 0;
  return GetGridCell(row, track);
}

// The sound's length in bars: the length code - 32 for a sound over bars, else the sequence
// length.
int SoundLengthInBars(const TrackRecord& r) {
  // A length code of 33 is one bar and 36 is four.
  return r.Steps >= 33 ? r.Steps - 32 : r.LengthInBars;
}

bool MixerHeld() { return WorkerThreads[MixerThread].lockDepth.load() != 0; }

// [Audio] "WholebarPlayback", read at the start of playback so that the Mixer's own re-layout
// reads no settings.
int g_wholeBarPlayback = 0;

int LastPlayedRow() {
  int r = LastUsedBar(false) - 1;
  return r < 0 ? 0 : r;
}

// The last row the song plays to as the interface thread last found it (-1: not found yet). The
// Mixer compares it with the end it plays to at each bar start instead of scanning the grid, which
// can be thousands of rows of 999 cells, on its own thread.
std::atomic<int> g_songEndRow{-1};

}  // namespace

void SetTransportPost(TransportPostFn post) { g_post.store(post); }
void SetOutputDeviceCalls(const OutputDeviceCalls* calls) { g_outputs = calls ? calls : &kDeviceLayer; }

// ---- Cell tests -----------------------------------------------------------------------------------

int16_t SongBarCell(int track, int songBar) {
  if (songBar < 0) return 0;
  return CellAtRow(track, MapSongBar(songBar));
}

// Applies only where the sound's last bar is followed by an empty cell. With a sound of 4 bars,
// cells 4 then 0 and an Intro of 32, the result is 8; without Intro or SkipEnd it is 0.
int TrackTailIntoNextBar(int track, int songBar) {
  if (!ValidTrack(track) || songBar < 0) return 0;
  const TrackRecord& r = Track(track);
  if (!r.Intro || !r.SkipEnd) return 0;
  if (SongBarCell(track, songBar) == SoundLengthInBars(r) && SongBarCell(track, songBar + 1) == 0)
    return r.Intro / 4;
  return 0;
}

// An empty cell before a cell of 1 or more is where the intro sounds. The result is the sound's
// length, which the loader uses as the variant to render, so the intro comes from the sound's last
// bar. An Intro of 32 gives a lead of 32 - 8 = 24.
int TrackLeadInBeforeBar(int track, int songBar, int* lead) {
  if (lead) *lead = 0;
  if (!ValidTrack(track) || songBar < 0) return 0;
  const TrackRecord& r = Track(track);
  if (!r.Intro) return 0;
  // A song bar without a row, such as a count-in, would read as an empty cell below and pass for a
  // lead-in.
  if (MapSongBar(songBar) < 0) return 0;
  if (SongBarCell(track, songBar) == 0 && SongBarCell(track, songBar + 1) >= 1) {
    if (lead) *lead = 32 - r.Intro / 4;
    return SoundLengthInBars(r);
  }
  return 0;
}

// Gives the cell of the bar before, or -1 when that bar has no row, its cell is empty, or either
// cell is -2.
int PreviousCellRun(int track, int songBar) {
  if (songBar <= 0 || MapSongBar(songBar - 1) < 0) return -1;
  if (SongBarCell(track, songBar) == -2) return -1;
  int16_t previous = SongBarCell(track, songBar - 1);
  return previous != 0 && previous != -2 ? previous : -1;
}

// The frames by which a track starts late (positive) or early (negative). With 96000 frames per
// bar, 32 steps and a Delay of 4, the first part is 96000 * 4 / 32 / 4 = 3000; a TimingOffset of
// -10 ms at 48000 Hz adds -480, together 2520. The cast keeps that product signed. An audition
// ignores both.
int64_t TrackStartOffsetFrames(int track, int row) {
  if (AuditionState != 0 || !ValidTrack(track)) return 0;
  const TrackRecord& r = Track(track);
  const int64_t steps = r.TripletDelay ? 24 : 32;
  return SamplesPerBar(row) * r.Delay / steps / 4 +
         static_cast<int64_t>(GetPlaybackRate()) * r.TimingOffset / 1000;
}

// ---- The play layout ------------------------------------------------------------------------------

namespace {

// The play layout from startBar; songEnd is the song's last played row when the caller knows it
// (the Mixer), -1 to find it.
void LayOutPlayRange(int startBar, int songEnd) {
  const int div = Division();
  SetBarLoopMapping(0, 0, 0, 0, 0);
  const bool playing = IsPlaying.load() != 0;
  if (AuditionState != 0 && AuditionTrack >= 0) {
    PlayEndRow = static_cast<int16_t>(AuditionEndRow - 1);
    PlayStartRow = AuditionStartRow;
  } else {
    int start;
    if (playing && SongMixerRecording && SelectionFirstBar >= 0)
      start = SelectionFirstBar;
    else
      start = startBar < 0 ? CurrentBar : startBar;
    if (SelectionLastBar < 0) {
      int end = songEnd >= 0 ? songEnd : LastPlayedRow();
      // A cursor beyond the last used row starts the song from the top.
      if (end < start) start = 0;
      PlayEndRow = static_cast<int16_t>(end);
    } else {
      PlayEndRow = SelectionLastBar;
      const int n = SelectionLastBar - SelectionFirstBar + 1;
      if (CurrentBar < SelectionFirstBar || CurrentBar > SelectionLastBar) {
        start = SelectionFirstBar;
        // A loop of the selection already laid out from the current song bar continues in phase.
        const int b = NextMixPosition.load() / div;
        // The 2 * n entries from the current song bar must all be rows and repeat with period n;
        // only then was a loop of this length laid out there.
        bool laidOut = n > 0 && b + 2 * n <= PlayOrderSize;
        for (int i = 0; laidOut && i < n; ++i)
          if (PlayOrder[b + i] < 0 || PlayOrder[b + i] != PlayOrder[b + n + i]) laidOut = false;
        if (laidOut)
          for (int i = b + 1; i < b + 2 * n; ++i)
            if (PlayOrder[i] < PlayOrder[i - 1]) {
              // The first drop in the row numbers marks where the loop begins again. For a
              // selection 4..7 and entries 6 7 4 5 from b on, the drop is 2 entries away and start
              // is 4 + 4 - 2 = 6. Only the phase is taken, so it also holds when the selection has
              // moved to other bars.
              start = SelectionFirstBar + n - (i - b);
              break;
            }
      } else {
        start = CurrentBar;
      }
      if (SelectionLastBar >= SongHead.BarCount - 1) ResizeBarGrid(SelectionLastBar + 2, false);
    }
    PlayStartRow = static_cast<int16_t>(start);
  }
  // From here on the tables the Mixer reads are rewritten, so it is held until the end.
  LockMixerForTrack(-1);
  const int32_t next = NextMixPosition.load();
  // keep = 1 leaves the entry of the current bar as it is and begins the new layout one bar later:
  // when playback is inside a bar that is to be finished, or when the tempo at the new start
  // differs from that of the current bar. With next = 9 and 4 buffers per bar, current is 2 and
  // the layout begins at entry 3.
  int keep = 0;
  const int current = next / div;
  if (playing && next % div != 0 && g_wholeBarPlayback && !SongMixerRecording &&
      current < PlayOrderSize && PlayOrder[current] >= 0)
    keep = 1;
  else if (next != 0 && current < PlayOrderSize &&
           GetTempoAtBar(PlayOrder[current]) != GetTempoAtBar(PlayStartRow))
    keep = 1;
  int first = current + keep;
  if (first >= PlayOrderSize) first = PlayOrderSize - 1;
  for (int i = first; i < first + 16 && i < PlayOrderSize; ++i) {
    PlayOrder[i] = PlayOrderEnd;
    BarStarts[i] = -1;
  }
  // Count-in bars take the first one or two entries and have no row of their own. They last as
  // long as the first bar played, so with two of them the song begins at entry 2.
  const int countIn = CountInBars.load();
  if (countIn) {
    LoadMetronomeSounds();
    PlayOrder[0] = PlayOrderCountIn;
    BarStarts[0] = 0;
    if (countIn >= 2) {
      PlayOrder[1] = PlayOrderCountIn;
      BarStarts[1] = SamplesPerBar(PlayStartRow);
    }
  }
  // len is the length of the bar before the first entry to be written, since each start is the
  // previous start plus that length.
  int64_t len = first > 0 && !countIn ? SamplesPerBar(PlayOrder[first - 1]) : SamplesPerBar(PlayStartRow);
  const bool loop = LoopButtonState && AuditionState == 0;
  const int loopStart = SelectionLastBar >= 0 ? SelectionFirstBar : 0;
  bool tempoSeen = false;
  uint16_t lastTempo = 0;
  int row = PlayStartRow;
  for (int i = countIn + first; i < PlayOrderSize; ++i) {
    PlayOrder[i] = static_cast<int16_t>(row);
    // At this point len still belongs to the previous bar; the lines below change it for the next
    // one. Measuring the row first would shift this start.
    BarStarts[i] = i == 0 ? 0 : BarStarts[i - 1] + len;
    if (!SongHead.FixedTempoFlag) {
      const uint16_t cell = row < SongHead.BarCount && BarGrid ? static_cast<uint16_t>(GridRow(row)[GridTempoCell]) : 0;
      // The bar length is worked out for the first row laid out and then only where a tempo cell
      // brings a different value; the rows between reuse it.
      if (!tempoSeen || (cell != 0 && cell != lastTempo)) {
        len = SamplesPerBar(row);
        lastTempo = GetTempoAtBar(row);
        tempoSeen = true;
      }
    }
    ++row;
    if (row > PlayEndRow) {
      if (!loop) {
        // The entry after the last bar gets the end mark and a real start, the frame at which the
        // song ends. Those behind it get -1 as they have no place in time.
        if (i + 1 < PlayOrderSize) {
          PlayOrder[i + 1] = PlayOrderEnd;
          BarStarts[i + 1] = BarStarts[i] + SamplesPerBar(PlayOrder[i]);
          for (int j = i + 2; j < PlayOrderSize; ++j) {
            PlayOrder[j] = PlayOrderEnd;
            BarStarts[j] = -1;
          }
        }
        break;
      }
      // A loop goes on to fill the table to its end, so its passes need no new layout in between.
      row = loopStart;
    }
  }
  UnlockMixerForTrack(-1);
}

}  // namespace

void PreparePlayRange(int startBar) { LayOutPlayRange(startBar, -1); }

void NoteSongEndWhilePlaying() {
  // Scans the grid on the calling thread and leaves only a number for the Mixer, which takes it up
  // at the next bar start in MixerStep.
  if (IsPlaying.load()) g_songEndRow.store(LastPlayedRow());
}

// ---- The look-ahead ---------------------------------------------------------------------------------

namespace {

// Set once the shortage of memory was reported in this playback (cleared at every start).
std::atomic<bool> g_memoryShortReported{false};

// A render the heap refused memory for while the song plays in real time and the bar is needed
// soon: the bar goes ahead without that sound, and the user is told once. With more bars ready
// the look-ahead retries, as memory the Mixer moves past is freed meanwhile.
bool PlaysOnWithoutSound(int track, int barsAhead) {
  if (!IsPlaying.load() || OfflineRenderActive.load() != 0 || MixdownBarActive.load() != 0) return false;
  if (barsAhead > 2) return false;
  // The exchange lets only the first refusal of a playback show the message; later ones just go
  // on.
  if (!g_memoryShortReported.exchange(true)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Not enough memory to play the sound of track %d.\n\nThe song plays on without the sounds "
                  "that do not fit in memory.",
                  track + 1);
    // From the File thread the message goes to the main window, which shows it; while another
    // message is open it is told at the next refusal instead.
    if (ShowAppMessage(MainWindow, text, "Out of Memory", MessageOk | MessageIconExclamation) == MessageRefused)
      g_memoryShortReported.store(false);
  }
  return true;
}

}  // namespace

// Returns 1 when the bar can be mixed and 0 when it has to be tried again. A retry is cheap:
// sounds already rendered are found in the cache, so the work continues where it broke off.
int LoadBarSamples(int songBar, int barsAhead) {
  const int c = MapSongBar(songBar);
  const int d = MapSongBar(songBar + 1);
  if (c < 0) return 1;
  SetBreadcrumb(BreadcrumbFileThread, 1000);
  UpdateLastUsedTrack();
  const WorkerThread* threads = WorkerThreads;
  for (int t = 0; t <= SongHead.HighestUsedTrack && t < SongHead.TrackCount; ++t) {
    const bool competing =
        threads[FileThread].busyState.load() == ThreadWorking &&
        (threads[MixerThread].busyState.load() == ThreadWorking ||
         threads[FilePreviewThread].busyState.load() == ThreadWorking);
    // Gives way to a thread waiting for the file lock, and to a busy Mixer or preview as long as
    // more than 2 bars are ready. Closer to the play position the loading goes on despite them.
    if ((competing && barsAhead > 2) || FileLockWaiting.load()) return 0;
    RecordTrackLoadTime(static_cast<int16_t>(t), 0, 1);
    const TrackRecord& r = Track(t);
    if (r.Kind != 0 || IsSampleSetMidiTrack(static_cast<int16_t>(t)) ||
        !IsTrackAudibleInPlayback(static_cast<int16_t>(t)))
      continue;
    int leadStep = 0;
    const int lead = TrackLeadInBeforeBar(t, songBar, &leadStep);
    const int16_t cellC = CellAtRow(t, c);
    const int16_t cellD = CellAtRow(t, d);
    const bool early = TrackStartOffsetFrames(t, c) < 0;
    const bool late = TrackStartOffsetFrames(t, c) > 0;
    const bool marked = d >= 0 && TrackBarHasMarkedNote(t, d) != 0;
    // The track needs nothing if it has no lead-in, no sound in this bar, no early start of the
    // next bar's sound and no marked note there.
    if (!lead && cellC < 1 && (d < 0 || !early || cellD <= 0) && !marked) continue;
    auto need = [&](int variant, int row) -> bool {
      if (variant < 1) return true;
      if (EngineCache->find(static_cast<int16_t>(t), static_cast<int16_t>(variant), row) >= 0) return true;
      const uint32_t start = EngineMilliseconds();
      // Comparing the count of refusals tells a render that failed for lack of memory from other
      // failures. Only the first kind may let the bar go ahead without the sound.
      const uint32_t refusedBefore = HeapRefusalsOfThisThread();
      const int ok = EngineCache->render(static_cast<int16_t>(t), static_cast<int16_t>(variant), row);
      RecordTrackLoadTime(static_cast<int16_t>(t), static_cast<int32_t>(EngineMilliseconds() - start), 1);
      // The finished render is not lost: this bar is tried again and finds it in the cache.
      if (FileLockWaiting.load()) return false;
      if (!ok && HeapRefusalsOfThisThread() != refusedBefore) return PlaysOnWithoutSound(t, barsAhead);
      return ok != 0;
    };
    if (cellC > 0 && !need(cellC, c)) return 0;
    if (lead && !need(lead, c)) return 0;
    // Codes from 34 mean sounds of two bars or more, whose neighbouring bars can reach into this
    // one. The bar before is needed for an active effect or a late track, the following part of
    // the sound for an early track or a marked note.
    if (r.Steps >= 34 && songBar >= 1) {
      const int previousRow = MapSongBar(songBar - 1);
      if (IsEffectActiveAtBar(static_cast<int16_t>(t), 0, c, 0) || late) {
        const int run = PreviousCellRun(t, songBar);
        if (run > 0 && !need(run, previousRow)) return 0;
      }
      // The limit of 32766 keeps cellC + 1 within int16_t.
      if ((early || marked) && cellC > 0 && cellC <= 32766 && !need(cellC + 1, previousRow)) return 0;
    }
  }
  SetBreadcrumb(BreadcrumbFileThread, 1010);
  return 1;
}

// Prepares at most one bar and returns 1 if it did. With 4 buffers per bar, PreparedEnd 12 and the
// next mix at 5, ahead is 7 / 4 = 1 and song bar 3 is loaded; PreparedEnd then becomes 16.
int LoadAheadStep() {
  const int div = Division();
  const int32_t prepared = PreparedEnd.load();
  const int ahead = (prepared - NextMixPosition.load()) / div;
  if (ahead >= LookAheadBars.load()) return 0;
  const int songBar = prepared / div;
  if (MapSongBar(songBar) == PlayOrderEnd) return 0;
  // When memory is short the look-ahead still continues while no more than 4 bars are ready, so
  // that playback does not run dry.
  if (!IsAudioMemoryAvailable() && ahead > 4) return 0;
  const int ok = LoadBarSamples(songBar, ahead);
  SetBreadcrumb(BreadcrumbFileThread, 0);
  if (!ok) return 0;
  // Raised only after every sound of the bar was dealt with, because MixNextBuffer takes all
  // positions below it as ready.
  PreparedEnd.store(div * (songBar + 1));
  return 1;
}

// ---- Mixing the next buffer -------------------------------------------------------------------------

int MixNextBuffer() {
  // Mixes position p into slot p % 2 and returns 1 if another can follow at once. A 0 does not
  // mean that nothing was mixed: it also comes after the last prepared position.
  const int32_t p = NextMixPosition.load();
  if (p >= PreparedEnd.load()) return 0;
  OutputSlot& slot = OutputSlots[0][p % 2];
  if (slot.bufferIndex.load() != -1) return 0;
  SetBreadcrumb(BreadcrumbMixerThread, 1009);
  // Later positions were prepared at the end of the step before; the first has no such step.
  if (p == 0) PrepareNextBuffer(0);
  const uint32_t start = EngineMilliseconds();
  const int b = PickMixBuffer(p);
  if (b < 0) return 0;
  MixBuffer& buffer = MixBuffers[b];
  slot.bufferIndex.store(b);
  SetBreadcrumb(BreadcrumbMixerThread, 1010);
  buffer.useCount.fetch_add(1);
  slot.position.store(p);
  const int div = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  AddMetronomeClicks(b, p);
  SetBreadcrumb(BreadcrumbMixerThread, 1011);
  const int16_t bits = static_cast<int16_t>(OutputBits > 0 ? OutputBits : 16);
  g_outputs->write(static_cast<int16_t>(p % 2), buffer.frames.load(), bits);
  SetBreadcrumb(BreadcrumbMixerThread, 1013);
  if (RestartMark.load() == p) g_outputs->smooth(p, 1);
  // The last buffer before the end of the song is smoothed too. With 4 buffers per bar and the end
  // mark at song bar 2, that is p = 7.
  if (MapSongBar(p / div + 1) == PlayOrderEnd && (p + 1) % div == 0) g_outputs->smooth(p + 1, 0);
  SetBreadcrumb(BreadcrumbMixerThread, 1014);
  RestartMark.store(-1);
  QueueMidiForPosition(p);
  const uint32_t elapsed = EngineMilliseconds() - start;
  const uint32_t rate = GetPlaybackRate();
  const double duration = rate ? 1000.0 * buffer.frames.load() / rate : 0.0;
  // The mixing time in thousandths of the buffer's duration: 20 ms for 4410 frames at 44100 Hz
  // gives 20000 / 100.5 = 199. The 0.5 also prevents a division by zero when the rate is unknown.
  int32_t load = static_cast<int32_t>(elapsed * 1000.0 / (duration + 0.5));
  int32_t preRender = PreRenderTime.load();
  if (p % div == 0 && div >= 2) preRender *= div;
  slot.load.store(load + preRender);
  // Moved on only after the slot is written.
  NextMixPosition.store(p + 1);
  if (p + 1 >= PreparedEnd.load()) return 0;
  if (!MixAbortRequested.load()) PrepareNextBuffer(p + 1);
  return 1;
}

int MixerStep() {
  // One pass of the Mixer: it frees the slots already heard, then either mixes the next buffer or,
  // when the song cannot go on, posts a message to the main window.
  const int32_t heard = CurrentPlayBuffer();
  const int queued = g_outputs->recycle(heard);
  const int div = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  const int32_t next = NextMixPosition.load();
  const bool loop = LoopButtonState && AuditionState == 0;
  const bool goesOn = (loop || MapSongBar(next / div) != PlayOrderEnd) &&
                      PreparedEnd.load() / div < MaxPlayedBars && !PositionOverflow.load();
  if (goesOn) {
    SetBreadcrumb(BreadcrumbMixerThread, 1002);
    if (!IsPlaying.load() || MixerHeld()) return 0;
    // The heard position has gone backwards, for example to 9 after 12 was noted, so playback is
    // restarted where it is.
    if (heard + 1 < LastHeardPosition.load() && AuditionState == 0) {
      PostTransport(RestartInPlaceMessage);
      ReportSleepTimeout(18);
      return 0;
    }
    SetBreadcrumb(BreadcrumbMixerThread, 1003);
    LastHeardPosition.store(heard + 1);
    // Mixing stays one buffer ahead of the one being heard: with 5 heard, 6 is mixed and 7 waits.
    // This matches the two slots.
    if (next > heard + 1) return 0;
    SetBreadcrumb(BreadcrumbMixerThread, 4004);
    // The end of the song may have moved through editing. It is taken up only at a bar start, and
    // not for a selection or an audition, which have ends of their own.
    if (next % div == 0 && AuditionState == 0 && SelectionLastBar < 0) {
      const int r = g_songEndRow.load();
      if (r >= 0 && r != PlayEndRow.load()) {
        // The layout goes on from the row this bar was laid out to play: the cursor still shows
        // the bar before it, which is being heard.
        const int bar = next / div;
        const int row = bar < PlayOrderSize ? PlayOrder[bar] : -1;
        // The File thread is held as well, because the bars it is loading come from the layout
        // about to change.
        LockFileThreadForTrack(-1);
        LayOutPlayRange(row >= 0 ? row : -1, r);
        ReprepareAllAhead(0);
        PlayEndRow = static_cast<int16_t>(r);
        UnlockFileThreadForTrack(-1);
      }
    }
    ResyncMidiPortClocks();
    if (!MixerHeld() && IsPlaying.load()) return MixNextBuffer();
    return 0;
  }
  // The play order's limit and a position that cannot go on restart playback at the current
  // bar whether or not a buffer is still queued; otherwise the song ends once all was heard.
  if (MixerHeld()) return 0;
  if (PreparedEnd.load() / div >= MaxPlayedBars || PositionOverflow.load())
    PostTransport(RestartAtBarMessage);
  else if (queued == 0 && (!IsSyncedRecordingArmed() || RecordStepIfRunning()))
    PostTransport(SongEndMessage);
  return 0;
}

// ---- Start and stop ---------------------------------------------------------------------------------

int StartPlaybackEngine(int showProgress) {
  SetBreadcrumb(BreadcrumbUiThread, 4020);
  for (int t = 0; t < 1000; ++t) MixerTrackHolds[t].store(0);
  LastHeardPosition = 0;
  NextAudiblePosition = 0;
  PreRenderPartsLeft = 0;
  PreRenderTrackPartsLeft = 0;
  PreRenderTime = 0;
  SetBreadcrumb(BreadcrumbUiThread, 4021);
  g_memoryShortReported.store(false);
  DropRelevelledSlots();
  RebuildTrackEffects(-1, 0);
  // Reset before the layout, which would otherwise leave the entries before the old mix position
  // in place.
  NextMixPosition = 0;
  g_wholeBarPlayback = ReadAudioFlag("WholebarPlayback", 0);
  SetBreadcrumb(BreadcrumbUiThread, 4022);
  PreparePlayRange(-1);
  g_songEndRow.store(LastPlayedRow());
  ReprepareAllAhead(0);
  ResetNoteCursors();
  SetCurrentBar(PlayStartRow.load());
  SetBreadcrumb(BreadcrumbUiThread, 4023);
  ApplyBufferSpeed(1, 0);
  const int16_t bits = static_cast<int16_t>(OutputBits > 0 ? OutputBits : 16);
  if (!AllocatePlaybackBuffers(MixBuffersInUse, bits)) return 0;
  if (!AllocateTrackRenderBuffers()) {
    FreePlaybackBuffers();
    ShowAppMessage(MainWindow, "Error Allocating Playback Buffers", ProductName,
                   MessageOk | MessageIconExclamation);
    return 0;
  }
  SetBreadcrumb(BreadcrumbUiThread, 4024);
  if (!g_outputs->open(0, bits)) {
    FreePlaybackBuffers();
    return 0;
  }
  SetBreadcrumb(BreadcrumbUiThread, 4025);
  if (IsSyncedRecordingArmed() && !OpenRecordInputs()) {
    g_outputs->close(0);
    FreePlaybackBuffers();
    StopRecordInputs();
    CloseRecordInputs();
    return 0;
  }
  SetBreadcrumb(BreadcrumbUiThread, 4026);
  // Both threads are held until the first buffers are queued, since loading and mixing run on this
  // thread meanwhile. They are released in reverse order.
  LockMixerForTrack(-1);
  LockFileThreadForTrack(-1);
  SetCurrentBar(PlayStartRow.load());
  PreparedEnd = 0;
  NextMixPosition = 0;
  ComputeAudioMemoryBudget();
  const bool quiet = RenderMode || showProgress == 0;
  if (!quiet) EvictCachedSounds(0);
  SetBreadcrumb(BreadcrumbUiThread, 4027);
  // While this is set, PlaysOnWithoutSound turns down every request, so a sound that does not fit
  // is not skipped during the start.
  OfflineRenderActive = 1;
  ClearTrackLoadTimes();
  LoadAheadStep();
  SetBreadcrumb(BreadcrumbUiThread, 4028);
  if (PreloadBudget.load() > 0 && !quiet) {
    // Widened to the whole range so that only the budget limits the preload: rows 0 to 63 give 63
    // bars. The normal look-ahead returns afterwards.
    LookAheadBars = static_cast<int16_t>(PlayEndRow.load() - PlayStartRow.load());
    while (LoadAheadStep() && AudioMemoryInUse() < PreloadBudget.load()) {
    }
    LookAheadBars = DefaultLookAheadBars;
  }
  SetBreadcrumb(BreadcrumbUiThread, 4029);
  LoadAheadStep();
  if (!quiet)
    while (LoadAheadStep()) {
    }
  SetBreadcrumb(BreadcrumbUiThread, 4030);
  const bool midi = OpenMidiOutputs(-1, 1);
  // Two calls, one for each output slot.
  MixNextBuffer();
  MixNextBuffer();
  SetBreadcrumb(BreadcrumbUiThread, 4031);
  // Nothing could be mixed, so the first bar is loaded once more. If that fails too, the open
  // sample streams are closed before a last attempt.
  if (NextMixPosition.load() == 0) {
    PreparedEnd = 0;
    if (!LoadAheadStep()) {
      CloseAllSampleStreams();
      LoadAheadStep();
    }
    MixNextBuffer();
  }
  SetBreadcrumb(BreadcrumbUiThread, 4032);
  SendDueSysEx();
  OfflineRenderActive = 0;
  UnlockFileThreadForTrack(-1);
  UnlockMixerForTrack(-1);
  if (midi) EnableMidiThreadIfNeeded();
  SetBreadcrumb(BreadcrumbUiThread, 4039);
  return 1;
}

void StopPlaybackEngine(int closeMode) {
  // The outputs are closed before the buffers they were given are freed.
  g_outputs->close(static_cast<int16_t>(closeMode));
  FreePlaybackBuffers();
  ClearTrackLoadTimes();
  PreparedEnd = 0;
  NextMixPosition = 0;
  LastHeardPosition = 0;
  for (auto& device : OutputSlots)
    for (OutputSlot& slot : device) slot.bufferIndex.store(-1);
  ResetPositionBookkeeping();
}

// Undoes a start that was broken off partway. The depths are those to return to, so holds taken
// earlier by the caller survive; the limit of 64 keeps the loops from running on if a depth does
// not fall.
void AbandonFailedStart(int mixerDepth, int fileDepth) {
  for (int i = 0; i < 64 && WorkerThreads[MixerThread].lockDepth.load() > mixerDepth; ++i)
    UnlockMixerForTrack(-1);
  for (int i = 0; i < 64 && WorkerThreads[FileThread].lockDepth.load() > fileDepth; ++i)
    UnlockFileThreadForTrack(-1);
  OfflineRenderActive = 0;
  StopPlaybackEngine(0);
}

void SetCursorAfterEnd() {
  const int end = PlayEndRow.load() + 1;
  // An audition puts back its own cursor, so it is left out here.
  if (AuditionState == 0 && end >= 0) SetCurrentBar(end);
}

// ---- The single-track audition ----------------------------------------------------------------------

void StartTrackAudition(int16_t track, int fromBar, int toBar, int keepEnd) {
  // Asking for the track already being auditioned only stops it; another track stops the first and
  // then starts.
  if (AuditionState == 1 && AuditionTrack >= 0) {
    const int16_t previous = AuditionTrack;
    EndTrackAudition();
    if (previous == track) return;
  }
  if (!ValidTrack(track)) return;
  TrackRecord& r = Track(track);
  const int length = r.LengthInBars;
  if (fromBar >= toBar || fromBar >= length) return;
  AuditionStartRow = static_cast<int16_t>(fromBar);
  // toBar is exclusive and cut to the track's length: bars 2 to 9 of a track of 4 bars play rows 2
  // and 3.
  AuditionEndRow = static_cast<int16_t>(toBar < length ? toBar : length);
  if (IsPlaying.load()) return;
  if (r.Kind == 0 && !r.SoundLength && !r.MultisampleSet) return;
  g_auditionCursorBar = CurrentBar;
  // Two rows more than the track has bars: one for the extra bar a ringing note may add and one
  // behind it. Nothing has been changed yet if this or the allocation fails.
  if (SongHead.BarCount < length + 2 && !ResizeBarGrid(length + 2, false)) return;
  g_auditionCellCount = length + 2;
  g_auditionCells = static_cast<int16_t*>(
      HeapAllocZero(GeneralHeap, sizeof(int16_t) * static_cast<size_t>(g_auditionCellCount)));
  if (!g_auditionCells) return;
  for (int row = 0; row < g_auditionCellCount; ++row) {
    // The column is saved and emptied first, then filled with 1, 2, 3 and so on, so that the track
    // plays its bars in order from row 0. EndTrackAudition writes the saved cells back.
    g_auditionCells[row] = GridRow(row)[track];
    GridRow(row)[track] = 0;
  }
  for (int row = 0; row < length; ++row) GridRow(row)[track] = static_cast<int16_t>(row + 1);
  GridRow(AuditionEndRow)[track] = 0;
  if (!keepEnd) {
    // A note that ends strictly inside the bar after the range plays that bar too.
    const int steps = StepsPerBar(track);
    const NoteEvent* notes = BlocksOfTrack(track).Notes;
    const int stepLength = r.Steps ? steps / r.Steps : 1;
    const int64_t barStart = static_cast<int64_t>(AuditionEndRow) * steps;
    for (int i = 0; notes && i < r.NoteCount; ++i) {
      const NoteEvent& n = notes[i];
      // Rounds the note length up to whole steps of 1920ths of a bar: a length of 100 at 32 steps
      // is 1.67 steps and becomes 2.
      int sounding = n.length > 0 ? (n.length * steps + 1919) / 1920 : stepLength;
      const int64_t end = static_cast<int64_t>(n.time) + sounding;
      // With 32 steps per bar and the range ending at row 2, the bar after it covers steps 64 to
      // 96. A note at 60 sounding 8 steps ends at 68 and adds the bar; one ending at exactly 64
      // does not.
      if (end > barStart && end < barStart + steps) {
        ++AuditionEndRow;
        break;
      }
    }
  }
  StopAllPreviews();
  // Set before StartPlay, because the layout reads both to choose the audition's range.
  AuditionTrack = track;
  AuditionState = 1;
  StartPlay(0);
}

void EndTrackAudition() {
  if (AuditionState != 1 || AuditionTrack < 0) return;
  const int16_t track = AuditionTrack;
  if (g_auditionCells && ValidTrack(track)) {
    // The grid may have fewer rows than when the cells were saved, so the row count is checked
    // again.
    for (int row = 0; row < g_auditionCellCount && row < SongHead.BarCount; ++row)
      GridRow(row)[track] = g_auditionCells[row];
  }
  HeapFreeNull(GeneralHeap, &g_auditionCells);
  g_auditionCellCount = 0;
  // State 2 keeps a nested call during StopPlay from ending the audition twice, while
  // SetCursorAfterEnd still leaves the cursor alone.
  AuditionState = 2;
  StopPlay(IsMidiTrack(track) || IsSampleSetMidiTrack(track) ? 0 : 1);
  SetCurrentBar(g_auditionCursorBar);
  AuditionState = 0;
  // The track's cached sounds were rendered for the audition's rows, so they are dropped now that
  // the old cells are back.
  DropTrackFromCache(track);
  AuditionTrack = -1;
  SetBreadcrumb(BreadcrumbUiThread, 3117);
}

// ---- The selection advance while playing ------------------------------------------------------------

bool SelectionAdvanceRunning() { return g_advance.running; }

// While the Song Mixer records a looped selection, each pass gets a fresh copy of the bars: near
// the selection's end the bars are duplicated after themselves and the loop moves onto the copy.
void AdvanceSelectionWhilePlaying() {
  if (!IsPlaying.load() || !SongMixerRecording || !LoopButtonState || MixerHeld() || g_advance.running)
    return;
  if (SelectionFirstBar < 0 || SelectionLastBar < SelectionFirstBar) return;
  const int n = SelectionLastBar - SelectionFirstBar + 1;
  if (!g_advance.pending) {
    if (CurrentBar != SelectionLastBar) return;
    const int64_t heard = GetInterpolatedOutputPosition();
    const int64_t bar = SamplesPerBar(SelectionLastBar);
    if (g_advance.any && heard - g_advance.heardFrames < bar / 2) return;
    const int division = MixBuffersPerBar.load();
    // The threshold counts 96ths of a bar: 72 is three quarters, 84 seven eighths and 90 fifteen
    // sixteenths. The more buffers a bar has, the shorter each one is and the later the copy can
    // wait.
    const int need = division >= 16 ? 90 : division >= 8 ? 84 : 72;
    if (PositionInBar384(heard) / 4 < need) return;
    const int songBar = (CurrentPlayBuffer() + 1) / (division ? division : 1);
    // Prevents a second copy for the same song bar while the cursor still stands on the last bar
    // of the selection.
    if (g_advance.any && songBar == g_advance.songBar) return;
    g_advance.heardFrames = heard;
    g_advance.songBar = songBar;
    g_advance.any = true;
    g_advance.pending = true;
  }
  // With pending set, the next call comes straight here and tries again until the Mixer is idle.
  if (WorkerThreads[MixerThread].busyState.load() == ThreadWorking) return;
  g_advance.running = true;
  LockMixerForTrack(-1);
  InsertBarsAtSelection();
  // The selection moves by its own length onto the copy: bars 4 to 7 become 8 to 11. The bars just
  // recorded stay behind as they are.
  SelectBars(SelectionFirstBar + n, n);
  // The view moves on with the loop: its scroll bar, bar numbers and grid are drawn anew.
  FirstVisibleBar = static_cast<int16_t>(FirstVisibleBar + n);
  SetScrollBarPos(MainHScrollBar, FirstVisibleBar, 1);
  RedrawGrid(0, nullptr);
  UnlockMixerForTrack(-1);
  g_advance.pending = false;
  g_advance.running = false;
}
