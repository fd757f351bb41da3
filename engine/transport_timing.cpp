#include "engine/transport_timing.h"

#include <cstdio>

#include "core/app_state.h"
#include "core/exception_report.h"
#include "core/message_dialog.h"
#include "core/song_model.h"
#include "core/transport.h"
#include "engine/audio_recording.h"
#include "engine/bar_mapping.h"
#include "engine/output_devices.h"
#include "engine/track_mixing.h"
#include "engine/worker_threads.h"
#include "sequencer/note_recording.h"

const uint32_t RateTable[RateTableSize] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000};

int16_t PlaybackRateIndex = DefaultRateIndex;
int16_t RecordRateIndex = DefaultRateIndex;

std::atomic<uint16_t> MixBuffersPerBar{1};
std::atomic<int32_t> NextMixPosition{0};
std::atomic<int32_t> PreparedEnd{0};
std::atomic<int32_t> NextAudiblePosition{0};
std::atomic<int16_t> LatencyTestActive{0};

int16_t PlayOrder[PlayOrderSize];
int64_t BarStarts[PlayOrderSize];

namespace {

struct PlayLayoutInit {
  PlayLayoutInit() { ClearPlayLayout(); }
} g_play_layout_init;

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

int64_t FramesPerBar(uint32_t rate, uint32_t tempo) {
  if (tempo == 0) return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(rate) * 24000u / tempo);
}

int64_t SamplesPerBarAtTempo(uint32_t tempo) {
  if (tempo == 0) return 0;
  return FramesPerBar(GetPlaybackRate(), tempo);
}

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

uint16_t TempoOfRow(int row) {
  return GetTempoAtBar(LoopMapping.on ? LoopMapping.firstRow : row);
}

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

int64_t MaxFramesPerMixBuffer() {
  int64_t bar = SamplesPerBarAtTempo(GetMinimumTempo());
  int division = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  return bar / division + bar % division;
}

int64_t MinFramesPerMixBuffer() {
  int division = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  return SamplesPerBarAtTempo(GetMaximumTempo()) / division;
}

// ---- The heard position ------------------------------------------------------------------------

std::atomic<int16_t> PositionOverflow{0};

namespace {

std::atomic<EngineClockFn> g_clock{nullptr};

OutputPositionSource g_position_source = {ReadDirectSoundPlayCursor, ReadAsioOutputFrames,
                                          ReadMmeOutputBytes};

// The position bookkeeping, guarded by shared mutex 2.
struct PositionBookkeeping {
  bool haveReading;
  int64_t frames;         // the last position read, in frames
  uint32_t stamp;         // when it was read
  bool haveAttempt;
  uint32_t lastAttempt;
  // The DirectSound play cursor: wraps of the looping buffer and the previous cursor.
  uint64_t cursorWraps;
  uint32_t previousCursor;
  // The MME byte counter is 32-bit: it is unwrapped into 64 bits here.
  uint64_t byteWraps;
  uint32_t previousBytes;
};
PositionBookkeeping g_position;
std::atomic<int> g_search_hint{0};
// The last interpolated position: it never decreases. Read without the mutex when it is busy.
std::atomic<int64_t> g_interpolated{0};

// Unwraps a 32-bit counter: a reading far below the previous one is a wrap, a reading slightly
// below it is the device going back (a reset), which the caller sees as such.
uint64_t Unwrap(uint32_t reading, uint32_t* previous, uint64_t* wraps) {
  if (reading < *previous && *previous - reading > 0x80000000u) ++*wraps;
  *previous = reading;
  return (*wraps << 32) + reading;
}

}  // namespace

void SetEngineClock(EngineClockFn clock) { g_clock.store(clock); }

uint32_t EngineMilliseconds() {
  EngineClockFn clock = g_clock.load();
  return clock ? clock() : PlatformMilliseconds();
}

void SetOutputPositionSource(const OutputPositionSource& source) { g_position_source = source; }

void ResetPositionBookkeeping() {
  int got = WaitSharedMutex(OutputPositionMutex, 1000);
  if (!got) ReportSleepTimeout(5);
  g_position = PositionBookkeeping{};
  g_interpolated.store(0);
  g_search_hint.store(0);
  PositionOverflow.store(0);
  if (got) ReleaseSharedMutex(OutputPositionMutex);
}

int ReadOutputPosition(int mode) {
  if (mode != 0 && !OutputRunning.load()) return 0;
  if (!WaitSharedMutex(OutputPositionMutex, 0)) return 0;
  PositionBookkeeping& p = g_position;
  uint32_t now = EngineMilliseconds();
  uint32_t spacing = mode == 2 ? 200 : 100;
  if (p.haveAttempt && now - p.lastAttempt < spacing) {
    ReleaseSharedMutex(OutputPositionMutex);
    return 0;
  }
  int64_t frames = -1;
  uint32_t cursor = 0, bufferBytes = 0, bytes = 0;
  int64_t asio = 0;
  const uint64_t bits = OutputBits > 0 ? static_cast<uint64_t>(OutputBits) : 16;
  if (g_position_source.directSoundCursor &&
      g_position_source.directSoundCursor(&cursor, &bufferBytes)) {
    if (cursor < p.previousCursor) ++p.cursorWraps;
    p.previousCursor = cursor;
    frames = static_cast<int64_t>((cursor + p.cursorWraps * bufferBytes) * 4 / bits);
  } else if (g_position_source.asioFrames && g_position_source.asioFrames(&asio)) {
    frames = asio;
  } else if (g_position_source.mmeBytes && g_position_source.mmeBytes(&bytes)) {
    frames = static_cast<int64_t>(Unwrap(bytes, &p.previousBytes, &p.byteWraps) * 4 / bits);
  }
  p.haveAttempt = true;
  p.lastAttempt = now;
  if (frames >= 0) {
    p.haveReading = true;
    p.frames = frames;
    p.stamp = now;
  }
  ReleaseSharedMutex(OutputPositionMutex);
  return frames >= 0 ? 1 : 0;
}

int64_t GetInterpolatedOutputPosition() {
  if (!OutputRunning.load()) return 0;
  if (!WaitSharedMutex(OutputPositionMutex, 0)) return g_interpolated.load();
  const PositionBookkeeping& p = g_position;
  int64_t result = 0;
  if (p.haveReading) {
    int32_t ahead = static_cast<int32_t>(EngineMilliseconds() - p.stamp);
    uint32_t elapsed = ahead > 0 ? static_cast<uint32_t>(ahead) : 0;
    if (elapsed > 300) {
      if (DebugLevel == 2) {
        char text[64];
        std::snprintf(text, sizeof text, "debug test: get position timeout = %ldms",
                      static_cast<long>(elapsed));
        ReportException(text, 0, 'I', 0);
      }
      elapsed = 300;
    }
    result = p.frames + static_cast<int64_t>(GetPlaybackRate()) * elapsed / 1000;
    if (result < g_interpolated.load()) result = g_interpolated.load();
    g_interpolated.store(result);
  }
  ReleaseSharedMutex(OutputPositionMutex);
  return result;
}

int32_t PositionToBufferIndex(int32_t* offset, int64_t frames) {
  int32_t unused = 0;
  if (!offset) offset = &unused;
  *offset = 0;
  if (frames <= 0) return 0;
  int hint = g_search_hint.load();
  int start = 0;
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
  const int division = BuffersPerBar() ? BuffersPerBar() : 1;
  int64_t inBar = frames - BarStarts[bar];
  int part = 0;
  for (; part < division - 1; ++part) {
    int64_t length = SamplesInPart(row, part, division);
    if (inBar < length) break;
    inBar -= length;
  }
  int64_t length = SamplesInPart(row, part, division);
  if (inBar > length - 1) inBar = length - 1;
  if (inBar < 0) inBar = 0;
  *offset = static_cast<int32_t>(inBar);
  return bar * division + part;
}

int32_t CurrentPlayBuffer() { return PositionToBufferIndex(nullptr, GetInterpolatedOutputPosition()); }

int32_t PositionInBar384(int64_t frames) {
  int32_t offset = 0;
  int32_t position = PositionToBufferIndex(&offset, frames);
  const int division = BuffersPerBar() ? BuffersPerBar() : 1;
  const int row = MapSongBar(position / division);
  int64_t inBar = offset;
  for (int part = 0; part < position % division; ++part) inBar += SamplesInPart(row, part, division);
  int64_t bar = SamplesPerBar(row);
  return bar > 0 ? static_cast<int32_t>(inBar * 384 / bar) : 0;
}
