/*
 * Turns tempos into frame counts and the output device's position into the bar, buffer and beat
 * being heard. ReadOutputPosition stores a device reading, GetInterpolatedOutputPosition carries
 * it forward by the clock, and PositionToBufferIndex looks the result up in the table of bar
 * starts. UpdatePlayPositionDisplay follows that path to move the cursor, the time and the meters.
 * The readings are kept under OutputPositionMutex and the display state under MixBufferMutex, both
 * mostly tried without waiting, so a busy mutex means an older position or a skipped update.
 * ResetPositionBookkeeping has to run before positions start again from zero, because the
 * interpolated position otherwise never goes back.
 */
#include "engine/transport_timing.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/app_state.h"
#include "base/exception_report.h"
#include "app/main_timer.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/audio_recording.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/track_mixing.h"
#include "engine/worker_threads.h"
#include "mixer/song_mixer.h"
#include "plugins/plugin_host.h"
#include "samples/sample_convert.h"
#include "sequencer/note_recording.h"
#include "songview/song_view.h"
#include "ui/meters.h"

const uint32_t RateTable[RateTableSize] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000};

int16_t PlaybackRateIndex = DefaultRateIndex;
int16_t RecordRateIndex = DefaultRateIndex;

std::atomic<uint16_t> MixBuffersPerBar{1};
std::atomic<int32_t> NextMixPosition{0};
std::atomic<int32_t> PreparedEnd{0};
std::atomic<int32_t> NextAudiblePosition{0};
std::atomic<int16_t> LatencyTestActive{0};

int16_t PlayOrder[PlayOrderSize];
// The output frame at which each played bar starts, ascending; a negative entry ends the list. A
// bar can be located only once the start of the bar after it is entered too, since the search
// looks for the first start beyond the position.
int64_t BarStarts[PlayOrderSize];

namespace {

// Fills the tables during static initialization. Left at zero they would read as row 0 and a start
// at frame 0, which are both valid entries, instead of as the end of the list.
struct PlayLayoutInit {
  PlayLayoutInit() { ClearPlayLayout(); }
} g_play_layout_init;

// Returns 0 after showing the message, so callers still have to cope with a zero rate;
// FramesPerBar then yields bars of 0 frames.
uint32_t CheckedRate(int index, const char* format) {
  uint32_t rate = RateOfIndex(index);
  if (rate == 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, index);
    ShowAppMessage(MainWindow, text, ProductName, MessageOk | MessageIconExclamation);
  }
  return rate;
}

}  // namespace

void ClearPlayLayout() {
  for (int i = 0; i < PlayOrderSize; ++i) {
    PlayOrder[i] = PlayOrderEnd;
    BarStarts[i] = -1;
  }
}

uint32_t RateOfIndex(int index) {
  if (index < 0 || index >= RateTableSize) return 0;
  return RateTable[index];
}

uint32_t GetPlaybackRate() {
  return CheckedRate(PlaybackRateIndex, "Error %d setting playback frequency");
}

uint32_t GetRecordRate() { return CheckedRate(RecordRateIndex, "Error %d setting recording frequency"); }

// Tempo is in hundredths of a BPM and a bar has four beats, so a bar lasts 4 x 60 x 100 / tempo =
// 24000 / tempo seconds. At 44100 Hz and tempo 12000 (120 BPM) that is 88200 frames. The product
// is formed in 64 bits because 192000 x 24000 does not fit in 32. Fractions of a frame are
// dropped.
int64_t FramesPerBar(uint32_t rate, uint32_t tempo) {
  if (tempo == 0) return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(rate) * 24000u / tempo);
}

int64_t SamplesPerBarAtTempo(uint32_t tempo) {
  // Tested before the rate is fetched, as GetPlaybackRate may put up a message.
  if (tempo == 0) return 0;
  return FramesPerBar(GetPlaybackRate(), tempo);
}

// The last part takes the remainder, so the parts add up to exactly the bar: 88201 frames in 4
// parts give 22050, 22050, 22050 and 22051. The part is taken modulo the division, so a running
// buffer number works as well as a part within the bar.
int64_t FramesInPart(int64_t barFrames, int part, int division) {
  if (division <= 1) return barFrames;
  int64_t each = barFrames / division;
  if (part % division == division - 1) each += barFrames % division;
  return each;
}

// ---- Tempo -------------------------------------------------------------------------------------

namespace {

// The tempo cell of a grid row: hundredths of a BPM stored in a 16-bit cell.
uint16_t TempoCell(int row) { return static_cast<uint16_t>(GridRow(row)[GridTempoCell]); }

bool HasGrid() { return BarGrid && SongHead.BarCount > 0; }

}  // namespace

// A zero tempo cell means no change, so the tempo of a row is the nearest non-zero cell at or
// above it: with cells 12000, 0, 0, 9000, row 2 plays at 12000. Rows past the end count as the
// last row. Row -2, the count-in, takes the tempo of CurrentBar; other negative rows, a fixed
// tempo or a missing grid give the song tempo.
uint16_t GetTempoAtBar(int row) {
  if (LatencyTestActive.load()) return LatencyTestTempo;
  if (BarRenderActive.load() || (NoteRecordingActive && NoteRecordingMode == 1))
    row = SelectionFirstBar;
  if (row == -2) row = CurrentBar;
  const uint16_t songTempo = SongSettings.SongTempo;
  if (row < 0 || SongHead.FixedTempoFlag || !HasGrid()) return songTempo;
  if (row >= SongHead.BarCount) row = SongHead.BarCount - 1;
  for (int r = row; r >= 0; --r)
    if (uint16_t tempo = TempoCell(r)) return tempo;
  return songTempo;
}

// While the loop mapping is on, all rows are timed by the loop's first row, so tempo cells further
// down the loop have no effect on lengths.
uint16_t TempoOfRow(int row) {
  return GetTempoAtBar(LoopMapping.on ? LoopMapping.firstRow : row);
}

// The slowest tempo gives the longest bar, which is what MaxFramesPerMixBuffer builds on. Empty
// cells are skipped, as their 0 would otherwise win. The cells count even when the fixed tempo
// flag is set, so the result is a bound and not necessarily a tempo that is played.
uint16_t GetMinimumTempo() {
  if (LatencyTestActive.load()) return LatencyTestTempo;
  uint16_t tempo = SongSettings.SongTempo;
  if (HasGrid())
    for (int r = 0; r < SongHead.BarCount; ++r)
      if (uint16_t cell = TempoCell(r); cell && cell < tempo) tempo = cell;
  return tempo;
}

uint16_t GetMaximumTempo() {
  if (LatencyTestActive.load()) return LatencyTestTempo;
  uint16_t tempo = SongSettings.SongTempo;
  if (HasGrid())
    for (int r = 0; r < SongHead.BarCount; ++r)
      if (uint16_t cell = TempoCell(r); cell > tempo) tempo = cell;
  return tempo;
}

int64_t SamplesPerBar(int row) { return SamplesPerBarAtTempo(TempoOfRow(row)); }

// Without an armed synced recording the unit is one second of frames (the rate itself) instead of
// a bar. A synced one uses the song tempo and ignores the tempo cells.
int64_t RecordFramesPerBar() {
  uint32_t rate = GetRecordRate();
  if (!IsSyncedRecordingArmed()) return rate;
  return FramesPerBar(rate, SongSettings.SongTempo);
}

int64_t SamplesInPart(int row, int part, int division) {
  return FramesInPart(SamplesPerBar(row), part, division);
}

int64_t SamplesInBufferOfBar(int row, int part) {
  return SamplesInPart(row, part, MixBuffersPerBar);
}

// The size of the last part of the slowest bar, the one that carries the remainder. A
// MixBuffersPerBar of 0 counts as 1 to keep the division valid.
int64_t MaxFramesPerMixBuffer() {
  int64_t bar = SamplesPerBarAtTempo(GetMinimumTempo());
  int division = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  return bar / division + bar % division;
}

// The fastest bar's ordinary part, without the remainder that only the last part receives.
int64_t MinFramesPerMixBuffer() {
  int division = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  return SamplesPerBarAtTempo(GetMaximumTempo()) / division;
}

// ---- The heard position ------------------------------------------------------------------------

std::atomic<int16_t> PositionOverflow{0};
// The main window's caption shows the count-in of a recording (set and read by the main timer).
static bool CountInCaptionShown = false;  // only the main timer's update reads and writes it

namespace {

std::atomic<EngineClockFn> g_clock{nullptr};

OutputPositionSource g_position_source = {ReadDirectSoundPlayCursor, ReadAsioOutputFrames,
                                          ReadMmeOutputBytes};

// The position bookkeeping, guarded by shared mutex 2.
struct PositionBookkeeping {
  // False until a device reading has succeeded; until then the interpolated position is 0 instead
  // of an estimate from an empty stamp.
  bool haveReading;
  int64_t frames;         // the last position read, in frames
  uint32_t stamp;         // when it was read
  bool haveAttempt;
  // Set by failed attempts too, so a device that gives no position is not asked again before the
  // spacing has passed.
  uint32_t lastAttempt;
  // The DirectSound play cursor: wraps of the looping buffer and the previous cursor.
  uint64_t cursorWraps;
  uint32_t previousCursor;
  // The MME byte counter is 32-bit: it is unwrapped into 64 bits here.
  uint64_t byteWraps;
  uint32_t previousBytes;
};
PositionBookkeeping g_position;
// The table index the last search ended on, one past the bar that was heard. It is only a starting
// point: PositionToBufferIndex checks it against the table before using it.
std::atomic<int> g_search_hint{0};
// The last interpolated position: it never decreases. Read without the mutex when it is busy.
std::atomic<int64_t> g_interpolated{0};
// The last update per caller: 0 the main timer, 1 the Mixer, 2 File Preview.
std::atomic<uint32_t> g_display_stamps[3];
// Tells a caller that never updated from one stamped at time 0, which is a valid clock value.
std::atomic<bool> g_display_stamped[3];
// The last update by the main timer itself.
std::atomic<uint32_t> g_timer_display_stamp{0};

// Unwraps a 32-bit counter: a reading far below the previous one is a wrap, a reading slightly
// below it is the device going back (a reset), which the caller sees as such.
uint64_t Unwrap(uint32_t reading, uint32_t* previous, uint64_t* wraps) {
  // From 0xFFFFFF00 to 0x100 the drop is 0xFFFFFE00, more than half the range, so it counts as a
  // wrap and the result is 0x100000100. A drop from 5000 to 4000 leaves the wrap count alone and
  // the result goes back by 1000.
  if (reading < *previous && *previous - reading > 0x80000000u) ++*wraps;
  *previous = reading;
  return (*wraps << 32) + reading;
}

}  // namespace

void ClearPositionOverflow() { PositionOverflow.store(0); }

void SetEngineClock(EngineClockFn clock) { g_clock.store(clock); }

uint32_t EngineMilliseconds() {
  EngineClockFn clock = g_clock.load();
  return clock ? clock() : PlatformMilliseconds();
}

void SetOutputPositionSource(const OutputPositionSource& source) { g_position_source = source; }

// The reset is carried out even when the wait for the mutex fails, after reporting it; the mutex
// is released only if it was obtained. Clearing g_interpolated matters most: it is the floor for
// later positions, and an old value would hold a new playback at the old place.
void ResetPositionBookkeeping() {
  int got = WaitSharedMutex(OutputPositionMutex, 1000);
  if (!got) ReportSleepTimeout(5);
  g_position = PositionBookkeeping{};
  g_interpolated.store(0);
  g_search_hint.store(0);
  for (auto& stamped : g_display_stamped) stamped.store(false);
  g_timer_display_stamp.store(0);
  PositionOverflow.store(0);
  if (got) ReleaseSharedMutex(OutputPositionMutex);
}

// Returns 1 only when a new reading was stored. 0 also covers a stopped output, a busy mutex and a
// call that came too soon: under 200 ms after the last attempt in mode 2, under 100 ms in the
// others. Mode 0 reads even while the output is not running.
int ReadOutputPosition(int mode) {
  if (mode != 0 && !OutputRunning.load()) return 0;
  if (!WaitSharedMutex(OutputPositionMutex, 0)) return 0;
  PositionBookkeeping& p = g_position;
  uint32_t now = EngineMilliseconds();
  uint32_t spacing = mode == 2 ? 200 : 100;
  // The unsigned difference stays right when the millisecond clock wraps past 32 bits.
  if (p.haveAttempt && now - p.lastAttempt < spacing) {
    ReleaseSharedMutex(OutputPositionMutex);
    return 0;
  }
  int64_t frames = -1;
  uint32_t cursor = 0, bufferBytes = 0, bytes = 0;
  int64_t asio = 0;
  const uint64_t bits = OutputBits > 0 ? static_cast<uint64_t>(OutputBits) : 16;
  // The sources are asked in a fixed order and the first that answers is used.
  if (g_position_source.directSoundCursor &&
      g_position_source.directSoundCursor(&cursor, &bufferBytes)) {
    // The cursor runs round a looping buffer, so a lower value than before means it started over.
    // One lap at most is counted between two readings, which therefore have to come more often
    // than the buffer loops.
    if (cursor < p.previousCursor) ++p.cursorWraps;
    p.previousCursor = cursor;
    // A stereo frame has bits / 4 bytes, so frames = bytes x 4 / bits: 17640 bytes at 16 bits are
    // 4410 frames.
    frames = static_cast<int64_t>((cursor + p.cursorWraps * bufferBytes) * 4 / bits);
  } else if (g_position_source.asioFrames && g_position_source.asioFrames(&asio)) {
    frames = asio;
  } else if (g_position_source.mmeBytes && g_position_source.mmeBytes(&bytes)) {
    frames = static_cast<int64_t>(Unwrap(bytes, &p.previousBytes, &p.byteWraps) * 4 / bits);
  }
  p.haveAttempt = true;
  p.lastAttempt = now;
  // After a failed attempt the previous reading and its stamp stay, and interpolation goes on from
  // them.
  if (frames >= 0) {
    p.haveReading = true;
    p.frames = frames;
    p.stamp = now;
  }
  ReleaseSharedMutex(OutputPositionMutex);
  return frames >= 0 ? 1 : 0;
}

// Adds the time since the last reading to it: a reading of 44100 frames taken 150 ms ago at 44100
// Hz gives 44100 + 6615 = 50715. When the mutex is busy the last result is returned, so the caller
// never waits.
int64_t GetInterpolatedOutputPosition() {
  if (!OutputRunning.load()) return 0;
  if (!WaitSharedMutex(OutputPositionMutex, 0)) return g_interpolated.load();
  const PositionBookkeeping& p = g_position;
  int64_t result = 0;
  if (p.haveReading) {
    // Read as signed, so a stamp slightly later than the clock counts as no time passed and not as
    // a huge span.
    int32_t ahead = static_cast<int32_t>(EngineMilliseconds() - p.stamp);
    uint32_t elapsed = ahead > 0 ? static_cast<uint32_t>(ahead) : 0;
    if (elapsed > 300) {
      if (DebugLevel == 2) {
        char text[64];
        std::snprintf(text, sizeof text, "debug test: get position timeout = %ldms",
                      static_cast<long>(elapsed));
        ReportException(text, 0, 'I', 0);
      }
      // The cap stops the position from running on when readings cease to arrive.
      elapsed = 300;
    }
    result = p.frames + static_cast<int64_t>(GetPlaybackRate()) * elapsed / 1000;
    // A new reading can lie behind what was already estimated; the position then stands still
    // until the readings catch up, so the display does not jump back.
    if (result < g_interpolated.load()) result = g_interpolated.load();
    g_interpolated.store(result);
  }
  ReleaseSharedMutex(OutputPositionMutex);
  return result;
}

// The result is bar x buffers per bar + part, with the offset in frames inside that part. With
// starts 0, 88200, 176400, four buffers per bar and parts of 22050, frame 120000 lies 31800 into
// bar 1, so part 1, offset 9750, result 5. Positions at or before 0, or not below a known later
// start, give 0 with offset 0, the same as the very beginning.
int32_t PositionToBufferIndex(int32_t* offset, int64_t frames) {
  int32_t unused = 0;
  if (!offset) offset = &unused;
  *offset = 0;
  if (frames <= 0) return 0;
  int hint = g_search_hint.load();
  int start = 0;
  // The hint is usable only if the bar before it starts at or before the position. After a step
  // back, or once the table was cleared, the search begins at 0 again.
  if (hint > 0 && hint < PlayOrderSize && BarStarts[hint - 1] >= 0 && frames >= BarStarts[hint - 1])
    start = hint;
  int found = -1;
  for (int i = start; i < PlayOrderSize; ++i) {
    if (BarStarts[i] < 0) break;
    if (BarStarts[i] > frames) {
      found = i;
      break;
    }
  }
  if (found <= 0) return 0;
  g_search_hint.store(found);
  const int bar = found - 1;
  const int row = MapSongBar(bar);
  const int division = PlaybackBuffersPerBar();
  int64_t inBar = frames - BarStarts[bar];
  int part = 0;
  // The last part is not measured here: it takes whatever is left of the bar.
  for (; part < division - 1; ++part) {
    int64_t length = SamplesInPart(row, part, division);
    if (inBar < length) break;
    inBar -= length;
  }
  int64_t length = SamplesInPart(row, part, division);
  // The distance between stored starts can exceed the bar length computed now, so the offset is
  // held to the part's last frame. A part of length 0 would make it -1, which the next line turns
  // into 0.
  if (inBar > length - 1) inBar = length - 1;
  if (inBar < 0) inBar = 0;
  *offset = static_cast<int32_t>(inBar);
  return bar * division + part;
}

int32_t CurrentPlayBuffer() { return PositionToBufferIndex(nullptr, GetInterpolatedOutputPosition()); }

// The place in the bar in 384ths, 96 to a beat: 31800 frames into a bar of 88200 is 138, in the
// second beat. The parts before the heard one are summed with their own lengths.
int32_t PositionInBar384(int64_t frames) {
  int32_t offset = 0;
  int32_t position = PositionToBufferIndex(&offset, frames);
  const int division = PlaybackBuffersPerBar();
  const int row = MapSongBar(position / division);
  int64_t inBar = offset;
  for (int part = 0; part < position % division; ++part) inBar += SamplesInPart(row, part, division);
  int64_t bar = SamplesPerBar(row);
  return bar > 0 ? static_cast<int32_t>(inBar * 384 / bar) : 0;
}

// ---- The position display ----------------------------------------------------------------------

MasterMeterState MasterMeters;

namespace {


// A left or right sample of an output block in its format, in the 16-bit scale.
int ReadOutputSample(const uint8_t* block, int64_t index, int bits) {
  // The index counts single samples, left at frame x 2 and right one after it. 8-bit samples are
  // unsigned around 128, so 255 becomes 32512. Float samples are scaled but not clamped and may
  // exceed the 16-bit range.
  switch (bits) {
    case 8:
      return (static_cast<int>(block[index]) - 128) * 256;
    case 24: {
      const uint8_t* p = block + index * 3;
      // Only the upper two of the three little-endian bytes are used; the cast to 16 bits restores
      // the sign.
      return static_cast<int16_t>(p[1] | (p[2] << 8));
    }
    case 32: {
      if (FloatPlayback) {
        float f;
        std::memcpy(&f, block + index * 4, sizeof f);
        return static_cast<int>(f * 32768.0f);
      }
      int32_t v;
      std::memcpy(&v, block + index * 4, sizeof v);
      return v / 65536;
    }
    default: {
      int16_t v;
      std::memcpy(&v, block + index * 2, sizeof v);
      return v;
    }
  }
}

// The frame of each peak is kept so that a shared device's sample at that same frame can be
// subtracted later. -1 means no sample above zero was found.
struct Peak {
  int left = 0, right = 0;
  int64_t leftAt = -1, rightAt = -1;
};

// The largest signed left and right samples over at most 800 frames before the play offset, in
// steps of 16 frames.
Peak ScanPeaks(const uint8_t* block, int64_t offset, int bits) {
  Peak peak;
  // So near the start of a buffer there is too little behind the offset to scan; the empty peak
  // just lets the meters fall a step.
  if (!block || offset <= 16) return peak;
  for (int64_t f = offset, n = 0; f >= 0 && n < 50; f -= 16, ++n) {
    int l = ReadOutputSample(block, f * 2, bits);
    int r = ReadOutputSample(block, f * 2 + 1, bits);
    if (l > peak.left) peak.left = l, peak.leftAt = f;
    if (r > peak.right) peak.right = r, peak.rightAt = f;
  }
  return peak;
}

}  // namespace

// Scales the magnitude so that 32768 becomes 127, then halves the gain for that level. Taking the
// magnitude matters for device 0, whose corrected peak can be negative.
int MeterValue(int sample) {
  int magnitude = sample < 0 ? -sample : sample;
  return static_cast<int>(LevelToGain(static_cast<float>(magnitude) * 127.0f / 32768.0f) / 2);
}

bool IsPositionDisplayActive() {
  if (CueWaiting.load()) return false;
  if (IsPlaying || NoteRecordingActive) return true;
  return (PreviewState.load() == 1 || IsPresetAuditionRunning()) && PreviewOutputOpen.load();
}

// Returns 1 only when the update ran to its end. From the moment MixBufferMutex is obtained, every
// way out has to release it.
int UpdatePlayPositionDisplay(int caller) {
  if (caller < 0 || caller > 2) return 0;
  if (!IsPositionDisplayActive()) {
    // The meters are the display's, guarded like the rest of it by the mix-buffer mutex.
    if (WaitSharedMutex(MixBufferMutex, 0)) {
      MasterMeters = MasterMeterState{};
      ReleaseSharedMutex(MixBufferMutex);
    }
    return 0;
  }
  const uint32_t now = EngineMilliseconds();
  auto since = [&](int c) {
    return g_display_stamped[c].load() ? now - g_display_stamps[c].load() : UINT32_MAX;
  };
  // Each update also stamps slot 0, whoever made it. After a Mixer update at 1000 ms, File Preview
  // is refused at 1050 and the Mixer itself until 1100, while the main timer may update again from
  // 1025.
  if (caller != 0 && since(0) < 100) return 0;
  if (since(caller) < 25) return 0;
  if (MainWindowPainting) return 0;
  if (!WaitSharedMutex(MixBufferMutex, 0)) return 0;
  for (int c : {caller, 0}) {
    g_display_stamps[c].store(now);
    g_display_stamped[c].store(true);
  }
  // Kept apart from slot 0, which the other callers stamp too; this one tells below whether the
  // main timer itself is still updating.
  if (caller == 0) g_timer_display_stamp.store(now);
  const int division = PlaybackBuffersPerBar();
  const bool worker = caller != 0 || BuffersPerBarOverride.load() != 0;

  const int64_t heard = GetInterpolatedOutputPosition();
  int32_t offset = 0;
  const int32_t position = PositionToBufferIndex(&offset, heard);
  const int beat = PositionInBar384(heard) / 96;
  const int songBar = position / division;
  MasterMeters.late = position >= NextAudiblePosition.load() ? 1 : 0;

  // The two output slots alternate with the buffer number, so its parity selects the slot that
  // holds the heard buffer.
  const int index = OutputSlots[0][position % 2].bufferIndex.load();
  if (index < 0 || index >= MixBufferCount) {
    ReleaseSharedMutex(MixBufferMutex);
    return 0;
  }
  const MixBuffer& buffer = MixBuffers[index];
  const int64_t frames = buffer.frames.load();
  MasterMeters.clip = buffer.clipFlag.load();
  if (MixColumnMode == 4 || IsMixerWindowOpen(0) || IsMixerWindowOpen(3)) {
    // A bar has 96 meter points shared among its buffers: with four buffers each has 24, and an
    // offset of 11025 in 22050 frames is point 12.
    const int points = 96 / division;
    const int point = frames > 0 ? static_cast<int>(offset * points / frames) : 0;
    if (MixColumnMode == 4) DrawTrackLevelMeter(index, point, 0);
    for (int slot : {0, 3})
      if (IsMixerWindowOpen(slot)) RefreshMixerMeters(index, point, slot, 0);
  }

  const int row = MapSongBar(songBar);
  if (row == -2) {
    char caption[64];
    // Beats are counted through the whole count-in from 1: the third beat of the second bar is 2 +
    // 1 x 4 + 1 = 7.
    std::snprintf(caption, sizeof caption, "Recording Intro Beat %d...", beat + songBar * 4 + 1);
    if (caller == 0) {
      SetCaptionIfChanged(MainWindow, caption);
      CountInCaptionShown = true;
    }
  }
  // The count-in is over: the caption names the song again (once the mutex is released).
  const bool countInOver = row >= 0 && caller == 0 && CountInCaptionShown;
  // Can be cleared here because countInOver requires a row of 0 or more, so the return just below
  // cannot skip restoring the title.
  if (countInOver) CountInCaptionShown = false;
  if (row < 0 && row != -2) {
    ReleaseSharedMutex(MixBufferMutex);
    return 0;
  }
  const uint16_t tempo = SongSettings.SongTempo;
  // A quarter of the 384ths gives 96 units a bar, each lasting 250 / tempo seconds: the start of
  // row 10 at tempo 12000 is 960 x 250 / 12000 = 20 s. The song tempo is applied to all rows, so
  // tempo cells do not enter into the time shown.
  if ((IsPlaying || NoteRecordingActive) && row >= 0 && tempo)
    PositionSeconds = (PositionInBar384(heard) / 4 + row * 96) * 250 / tempo;

  // Master meters from the playing buffer, in the output format.
  const int bits = OutputBits > 0 ? OutputBits : 16;
  // The bytes of one device's stereo block; the devices' blocks lie one after another in
  // buffer.pcm.
  const int64_t blockBytes = frames * bits / 4;
  Peak device0;
  for (int d = 0; d < OutputSlotsInUse && d < MaxOutputDevices; ++d) {
    if (!IsOutputDeviceEnabled(d) || !buffer.pcm) continue;
    const uint8_t* block = buffer.pcm + d * blockBytes;
    Peak peak = ScanPeaks(block, offset, bits);
    if (d == 0) {
      device0 = peak;
      // With several devices, device 0's meter waits for the shared devices' corrections and
      // is updated once, below.
      if (OutputSlotsInUse > 1) continue;
    }
    if (d > 0 && IsSharedOutputSlot(d)) {
      // A shared device was summed into device 0: its part is taken back out of device 0's peaks.
      if (device0.leftAt >= 0) device0.left -= ReadOutputSample(block, device0.leftAt * 2, bits);
      if (device0.rightAt >= 0)
        device0.right -= ReadOutputSample(block, device0.rightAt * 2 + 1, bits);
      continue;
    }
    const int values[2] = {MeterValue(peak.left), MeterValue(peak.right)};
    for (int side = 0; side < 2; ++side) {
      // Meters rise at once but fall by at most 4 per update: from 50, silence shows 46 next.
      int fallen = MasterMeters.values[d][side] - 4;
      MasterMeters.values[d][side] = static_cast<int16_t>(values[side] > fallen ? values[side] : fallen);
    }
  }
  if (OutputSlotsInUse > 1)
    for (int side = 0; side < 2; ++side) {
      int value = MeterValue(side == 0 ? device0.left : device0.right);
      int fallen = MasterMeters.values[0][side] - 4;
      MasterMeters.values[0][side] = static_cast<int16_t>(value > fallen ? value : fallen);
    }

  if (IsPlaying && row >= 0) {
    int cursor = row;
    // With one buffer per bar, the cursor is not set before the first selected bar while the mixer
    // records.
    if (SongMixerRecording && division == 1 && cursor < SelectionFirstBar) cursor = SelectionFirstBar;
    CurrentBar = static_cast<int16_t>(cursor);
    CurrentBeat = static_cast<int16_t>(beat + 1);
  }
  if (worker) {
    int16_t left[MaxOutputDevices], right[MaxOutputDevices];
    for (int d = 0; d < MaxOutputDevices; ++d) {
      left[d] = MasterMeters.values[d][0];
      right[d] = MasterMeters.values[d][1];
    }
    DrawLevelMeters(nullptr, left, right, 0, MasterMeters.late, MasterMeters.clip);
    // Other callers draw the time only after the main timer has made no update for more than 250
    // ms.
    if (now - g_timer_display_stamp.load() > 250 && AuditionState == 0) DrawTimeDisplay(nullptr, 2);
  }
  ReleaseSharedMutex(MixBufferMutex);
  if (countInOver) {
    LastMainTitle[0] = 0;  // the count-in's caption stood in for the title last set
    UpdateMainTitle(-1);
  }
  return 1;
}
