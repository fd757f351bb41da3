// Transport timing: playback and recording rates, the length of a bar at a tempo, the tempo in
// force at a bar, the division of a bar into mix buffers, and the song position heard at the
// output.
//
// Units: a bar has 4 beats and 384 ticks; a tempo is hundredths of a BPM; frames count at the
// engine rate. Engine positions count mix buffers: song bar x MixBuffersPerBar + part.
//
// Frame counts and frame positions are 64-bit throughout: at 192000 Hz a long song passes 2^31
// frames after about three hours, and a device's 32-bit byte counter wraps far sooner.
#pragma once

#include <atomic>
#include <cstdint>

// The rates the rate indexes select, in Hz.
constexpr int RateTableSize = 8;
extern const uint32_t RateTable[RateTableSize];
constexpr int16_t DefaultRateIndex = 3;  // 44100 Hz

// Rate indexes of playback and recording ([Audio] "PlaybackFreq" and "RecordFreq").
extern int16_t PlaybackRateIndex;
extern int16_t RecordRateIndex;

// Mix buffers per bar: 1, 2, 4, 8 or 16. Changed only with the worker threads held.
extern std::atomic<uint16_t> MixBuffersPerBar;

// The next engine position the Mixer mixes and the first position whose bar is not prepared yet.
extern std::atomic<int32_t> NextMixPosition;
extern std::atomic<int32_t> PreparedEnd;
// NextMixPosition plus the parts still to come from a pre-render; a heard position at or past it
// lights the display's late indicator.
extern std::atomic<int32_t> NextAudiblePosition;

// Set by the latency test while it runs: every tempo query then answers 3000 (8 s bars).
extern std::atomic<int16_t> LatencyTestActive;
constexpr uint16_t LatencyTestTempo = 3000;

// The play layout of the bar engine: the grid row each song bar plays (-2 a count-in bar, -1 past
// the end) and the first frame of each song bar counted from the play start (-1 past the end).
// Written by the interface thread with the Mixer held.
constexpr int PlayOrderSize = 8192;
constexpr int16_t PlayOrderCountIn = -2;
constexpr int16_t PlayOrderEnd = -1;
extern int16_t PlayOrder[PlayOrderSize];
extern int64_t BarStarts[PlayOrderSize];
// Marks every entry as past the end.
void ClearPlayLayout();

// Rates. A table entry of 0 shows "Error %d setting playback frequency" (or recording) with the
// index and gives 0; an index outside the table counts as such an entry.
uint32_t RateOfIndex(int index);
uint32_t GetPlaybackRate();
uint32_t GetRecordRate();

// Frames per bar at a tempo for a rate: rate x 24000 / tempo in 64 bits, truncated; tempo 0
// gives 0.
int64_t FramesPerBar(uint32_t rate, uint32_t tempo);
// The same at the playback rate.
int64_t SamplesPerBarAtTempo(uint32_t tempo);
// Frames per bar of a grid row, at the tempo of that row (TempoOfRow).
int64_t SamplesPerBar(int row);
// While synced recording is armed the record rate x 24000 / SongTempo, otherwise the record rate.
int64_t RecordFramesPerBar();

// The frames of one part of a bar of barFrames split into division parts: each part has
// barFrames / division, the last (part mod division = division - 1) also the remainder. A division
// of 1 (or less) is the whole bar.
int64_t FramesInPart(int64_t barFrames, int part, int division);
// The same for a grid row: SamplesInPart splits it into division parts, SamplesInBufferOfBar into
// MixBuffersPerBar parts.
int64_t SamplesInPart(int row, int part, int division);
int64_t SamplesInBufferOfBar(int row, int part);

// The tempo in force at a grid row: 3000 during the latency test; the selection's first bar
// during an offline bar render; row -2 is the cursor's bar; a negative row or a fixed-tempo song
// gives the song tempo; else the nearest tempo cell at or before the row (rows past the grid use
// the last row), or the song tempo. TempoOfRow is the same under the loop mapping, which plays
// every bar at the tempo of the loop's first row.
uint16_t GetTempoAtBar(int row);
uint16_t TempoOfRow(int row);
// The slowest and the fastest tempo of the song, tempo cells included whatever the fixed-tempo
// flag says. Buffers are sized with the slowest, the division chosen with the fastest.
uint16_t GetMinimumTempo();
uint16_t GetMaximumTempo();
// The largest mix buffer (at the slowest tempo, with the remainder) and the smallest one.
int64_t MaxFramesPerMixBuffer();
int64_t MinFramesPerMixBuffer();

// ---- The heard position ------------------------------------------------------------------------

// Tells the bar engine to restart playback because the heard position cannot go on. The device
// counters are unwrapped into 64 bits, so a long song no longer runs them over; the flag stays
// for the engine's restart path and is cleared with the bookkeeping.
extern std::atomic<int16_t> PositionOverflow;
// Clears the overflow mark (the silent restart at a bar does).
void ClearPositionOverflow();

// Milliseconds of the engine's clock (the multimedia timer on Windows). Tests may set their own;
// null restores the platform's.
using EngineClockFn = uint32_t (*)();
void SetEngineClock(EngineClockFn clock);
uint32_t EngineMilliseconds();
// The platform's millisecond clock (timeGetTime on Windows).
uint32_t PlatformMilliseconds();

// Reads the first output device's position: mode 0 is the main timer (at most one attempt per
// 100 ms), 2 a worker thread (per 200 ms, and only while the output runs). 1 when a new position
// was read.
int ReadOutputPosition(int mode);
// The heard position in frames: the last reading moved on by the time since, never backwards.
int64_t GetInterpolatedOutputPosition();
// Forgets every reading (outputs opened, started or closed).
void ResetPositionBookkeeping();

// The engine position that holds a frame position, and the frame offset inside that mix buffer;
// a frame before the first or past the last bar start gives 0 and offset 0.
int32_t PositionToBufferIndex(int32_t* offset, int64_t frames);
// The engine position being heard.
int32_t CurrentPlayBuffer();
// The position of a frame inside its bar, in 1/384 of a bar.
int32_t PositionInBar384(int64_t frames);

// Updates the song cursor, the time display, the count-in caption and the meters from the heard
// position: caller 0 is the main timer, 1 the Mixer thread, 2 the File Preview thread. Non-zero
// when it updated the display.
int UpdatePlayPositionDisplay(int caller);
// There is something to show: playback, note recording, or a preview on the preview output; never
// while Start Play waits for its cue.
bool IsPositionDisplayActive();
// The master meters as the display last set them: 0..63 per output device and side, whether the
// playing buffer was clipped and whether the output is behind the mixing.
struct MasterMeterState {
  int16_t values[4][2];
  int32_t clip;
  int32_t late;
};
extern MasterMeterState MasterMeters;
// The meter height 0..63 of a 16-bit sample.
int MeterValue(int sample);

// The platform's view of the output devices, for the position read. Each gives false when there
// is no such device or its position cannot be read.
struct OutputPositionSource {
  // The play cursor of the looping buffer of the first usable DirectSound output, in bytes, and
  // the size of that buffer.
  bool (*directSoundCursor)(uint32_t* cursor, uint32_t* bufferBytes);
  // The sample position of the ASIO output, in frames.
  bool (*asioFrames)(int64_t* frames);
  // The byte counter of output device 0 when it is an MME device.
  bool (*mmeBytes)(uint32_t* bytes);
};
// Replaces the device readers (the device layer installs its own; tests install fakes).
void SetOutputPositionSource(const OutputPositionSource& source);
