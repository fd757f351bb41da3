// Playback and mix buffers: the small ring of mix buffers a bar is mixed into, the two output
// slots per device that hand them to the devices, their allocation and release, the division of
// a bar into mix buffers, and the re-preparation of coming bars after an edit while playing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/bar_engine.h"

constexpr int MixBufferCount = 18;
constexpr int MaxOutputDevices = 4;
constexpr int MixTrackCount = 999;
// A bar's meter points for all tracks: 96 per track and bar.
constexpr int TrackLevelBytesPerBar = 96 * MixTrackCount;  // 95904
constexpr size_t MixWorkBlockBytes = 19200;
constexpr size_t MixLargeWorkBlockBytes = 65536;
// The output header of an MME device: the size of the system's header on this build (32 bytes
// in 32 bits, 48 in 64), so that it always holds one.
constexpr size_t OutputHeaderBytes = 4 * sizeof(void*) + 16;

// One mix buffer. The blocks are allocated with the playback buffers; the counters and flags
// are shared by the Mixer, the device layer, the ASIO host and the position display.
struct MixBuffer {
  uint8_t* pcm;            // every output device's converted block, in device order
  std::atomic<int16_t> useCount;  // output slots that still hold the buffer
  std::atomic<int16_t> dataFlag;  // its last mixing produced audio
  std::atomic<int32_t> clipFlag;  // the master soft limit acted on it
  uint8_t* trackFlags;     // 999 bytes: the track contributed to the buffer
  uint8_t* trackLevels;    // 96 / MixBuffersPerBar meter points per track
  std::atomic<int32_t> frames;
  std::atomic<int32_t> directSoundOffset;  // where it was written in the DirectSound buffers
};
extern MixBuffer MixBuffers[MixBufferCount];
// How many mix buffers circulate (2 during playback).
extern int16_t MixBuffersInUse;

// One of the two parity records per output device: a mix position p uses record p mod 2.
struct OutputSlot {
  void* header;                     // the MME device's output header (heap 0)
  std::atomic<int32_t> bufferIndex; // the mix buffer it holds, -1 free
  std::atomic<int32_t> position;    // the engine position of that buffer
  std::atomic<int32_t> load;        // per mille of the buffer's duration spent mixing it
};
extern OutputSlot OutputSlots[MaxOutputDevices][2];

// The working areas of the mixing, allocated with the buffers (heap 0).
extern float* FloatMixArea;      // frames per bar at the slowest tempo x devices, stereo floats
extern uint8_t* MixWorkBlock;     // 19200 bytes
extern uint8_t* MixLargeWorkBlock;  // 65536 bytes

// Set by the silent stop-and-restart: the buffers survive the stop; only their counters reset.
extern std::atomic<int16_t> BuffersKeptFlag;
// The engine position at which the output smooths a seam, -1 none. 32-bit: positions reach
// 8191 bars x 16 buffers.
extern std::atomic<int32_t> RestartMark;

// The sizes the allocation uses.
// A mix buffer's PCM block: bits x frames x devices / 4 bytes (stereo).
uint64_t PcmBlockBytes(int bits, int64_t frames, int devices);
// The track-level block: 95904 / the mix buffers per bar.
size_t TrackLevelBlockBytes(int buffersPerBar);

// Allocates the output headers and count mix buffers for the output devices in use; 1 on
// success, 0 (with the coded message shown, and nothing left allocated) on failure.
int AllocatePlaybackBuffers(int count, int bits);
// Releases everything the playback allocated; a second call does nothing.
void FreePlaybackBuffers();

// The division that keeps each mix buffer longer than the output latency: the current division
// when it already does, else 8, 4, 2 or 1 (never higher than the current one).
uint16_t FitDivisionToLatency(uint16_t division, int64_t barFrames, int64_t latencyFrames);
// The same for the song's fastest bar and the first output device's latency.
void FitBuffersPerBarToLatency();

// While playing and past position 0: RestartMark = NextMixPosition.
void SaveRestartPosition();
// Re-prepares the coming bars after an edit of one track (any track when negative), or of the
// whole song, while playing.
void ReprepareTrackAhead(int16_t track);
void ReprepareAllAhead(int saveRestart);
// Recomputes NextAudiblePosition and marks the mixer's curve caches stale.
void UpdatePlayMarkers();
// Frames per buffer of the "Preview" thread: 128, 256 or 512 x 12000 / SongTempo by
// [Audio] "PreviewBufferSpeed", truncated to a multiple of 16.
int32_t PreviewBufferFrames();
