/*
 * Builds and frees the memory a playback or preview run mixes into, picks how finely a bar is
 * split, and moves the prepared position back when the song is edited during play. Allocation and
 * release both turn on BuffersKeptFlag: while it is set, the mix blocks outlive a stop and only
 * the per-device headers are made anew. The division into buffers should be settled before
 * allocating, since it sets the size of the track-level blocks. The edit functions share the
 * atomic positions with the mixing side and end by refreshing the play markers.
 */
#include "engine/playback.h"

#include <cstdio>

#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/asio_host.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/track_mixing.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/effect_curves.h"
#include "sequencer/note_recording.h"

MixBuffer MixBuffers[MixBufferCount];
int16_t MixBuffersInUse = 2;
OutputSlot OutputSlots[MaxOutputDevices][2];
float* FloatMixArea = nullptr;
uint8_t* MixWorkBlock = nullptr;
uint8_t* MixLargeWorkBlock = nullptr;
std::atomic<int16_t> BuffersKeptFlag{0};
std::atomic<int32_t> RestartMark{-1};

namespace {

// The clamp to 1..MaxOutputDevices keeps both the block sizes and the index into OutputSlots in
// range, whatever the configuration says.
int DeviceCount() {
  int devices = OutputSlotsInUse;
  if (devices < 1) devices = 1;
  if (devices > MaxOutputDevices) devices = MaxOutputDevices;
  return devices;
}

// A zero-filled block of heap 0, or null when the size does not fit this build.
template <typename T>
T* AllocateBlock(uint64_t bytes) {
  // Zero is refused so that a size function's 0 for bad input ends as an allocation failure rather
  // than an empty block.
  if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
  return static_cast<T*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(bytes)));
}

// Kind 1 is a failed output header, followed by its parity and device; kind 2 is failed mix
// memory, followed by the bit depth and device count.
void ShowAllocationError(int kind, int slotOrBits, int deviceOrDevices, int count, int64_t frames) {
  char text[160];
  std::snprintf(text, sizeof text, "%s\n\nError code: %02d - %02d - %02d - %02d - %08X\n\n",
                "Error Allocating Playback Buffers", kind, slotOrBits, deviceOrDevices, count,
                static_cast<unsigned>(frames));
  ShowAppMessage(MainWindow, text, ProductName, MessageOk | MessageIconExclamation);
}

void ResetBufferCounters(MixBuffer& b) {
  b.useCount.store(0);
  b.dataFlag.store(0);
}

// The mix buffers' blocks and the mixing areas, which a kept set of buffers keeps.
void FreeMixBlocks() {
  for (MixBuffer& b : MixBuffers) {
    HeapFreeNull(GeneralHeap, &b.pcm);
    HeapFreeNull(GeneralHeap, &b.trackFlags);
    HeapFreeNull(GeneralHeap, &b.trackLevels);
  }
  HeapFreeNull(GeneralHeap, &FloatMixArea);
  HeapFreeNull(GeneralHeap, &MixWorkBlock);
  HeapFreeNull(GeneralHeap, &MixLargeWorkBlock);
}

}  // namespace

// Two channels of bits / 8 bytes make bits / 4 per frame: 16 bits, 1000 frames and one device give
// 4000 bytes. Any non-positive input gives 0, which AllocateBlock turns into null.
uint64_t PcmBlockBytes(int bits, int64_t frames, int devices) {
  if (bits <= 0 || frames <= 0 || devices <= 0) return 0;
  return static_cast<uint64_t>(bits) * static_cast<uint64_t>(frames) *
         static_cast<uint64_t>(devices) / 4;
}

// At 16 buffers per bar this is 95904 / 16 = 5994 bytes, 6 points for each of 999 tracks.
size_t TrackLevelBlockBytes(int buffersPerBar) {
  return static_cast<size_t>(TrackLevelBytesPerBar / (buffersPerBar > 0 ? buffersPerBar : 1));
}

int AllocatePlaybackBuffers(int count, int bits) {
  int64_t frames = MaxFramesPerMixBuffer();
  if (frames <= 0) {
    BuffersKeptFlag.store(0);
    return 0;
  }
  if (count > MixBufferCount) count = MixBufferCount;
  if (count < 0) count = 0;
  const bool kept = BuffersKeptFlag.load() != 0;
  const int devices = DeviceCount();
  // Whatever an earlier run left is released rather than forgotten.
  for (auto& device : OutputSlots)
    for (OutputSlot& slot : device) HeapFreeNull(GeneralHeap, &slot.header);
  if (!kept) FreeMixBlocks();

  int kind = 0, first = 0, second = 0;
  for (int parity = 0; parity < 2 && !kind; ++parity) {
    for (int d = 0; d < devices; ++d) {
      OutputSlot& slot = OutputSlots[d][parity];
      slot.header = AllocateBlock<void>(OutputHeaderBytes);
      slot.bufferIndex.store(-1);
      slot.load.store(0);
      if (!slot.header) {
        kind = 1, first = parity, second = d;
        break;
      }
    }
  }
  // Kept blocks still have their old contents and sizes, so only the use counts and data flags
  // start over.
  if (!kind && kept) {
    for (MixBuffer& b : MixBuffers) ResetBufferCounters(b);
  } else if (!kind) {
    const size_t levels = TrackLevelBlockBytes(MixBuffersPerBar);
    for (int i = 0; i < count && !kind; ++i) {
      MixBuffer& b = MixBuffers[i];
      b.pcm = AllocateBlock<uint8_t>(PcmBlockBytes(bits, frames, devices));
      // Each block is tried only if the one before it succeeded, so the single test of trackLevels
      // below covers all three.
      b.trackFlags = b.pcm ? AllocateBlock<uint8_t>(MixTrackCount) : nullptr;
      b.trackLevels = b.trackFlags ? AllocateBlock<uint8_t>(levels) : nullptr;
      ResetBufferCounters(b);
      if (!b.trackLevels) kind = 2, first = bits, second = devices;
    }
    if (!kind) {
      // The slowest tempo has the longest bar, so the area fits a bar at any allowed tempo; 8
      // bytes hold one stereo float frame.
      uint64_t barFrames = static_cast<uint64_t>(SamplesPerBarAtTempo(GetMinimumTempo()));
      FloatMixArea = AllocateBlock<float>(barFrames * static_cast<uint64_t>(devices) * 8);
      MixWorkBlock = AllocateBlock<uint8_t>(MixWorkBlockBytes);
      MixLargeWorkBlock = AllocateBlock<uint8_t>(MixLargeWorkBlockBytes);
      if (!FloatMixArea || !MixWorkBlock || !MixLargeWorkBlock) kind = 2, first = bits, second = devices;
    }
  }
  if (!kind) return 1;
  // The flag must be cleared before the release, or FreePlaybackBuffers would leave the mix blocks
  // allocated.
  BuffersKeptFlag.store(0);
  FreePlaybackBuffers();
  ShowAllocationError(kind, first, second, count, frames);
  return 0;
}

void FreePlaybackBuffers() {
  int got = WaitSharedMutex(MixBufferMutex, 1000);
  if (!got) ReportSleepTimeout(6);
  for (auto& device : OutputSlots)
    for (OutputSlot& slot : device) HeapFreeNull(GeneralHeap, &slot.header);
  if (!BuffersKeptFlag.load()) {
    FreeMixBlocks();
    FreeTrackRenderBuffers();
  }
  if (got) ReleaseSharedMutex(MixBufferMutex);
  if (PrivateHeapTable[GeneralHeap]) heap_platform::Compact(PrivateHeapTable[GeneralHeap]);
}

// For a bar of 88200 frames, a latency of 6000 and a division of 16, a buffer is only 5512 frames;
// an eighth is 11025, so the result is 8. A latency of half a bar or more ends at 1.
uint16_t FitDivisionToLatency(uint16_t division, int64_t barFrames, int64_t latencyFrames) {
  if (division == 0) division = 1;
  if (latencyFrames < barFrames / division) return division;
  uint16_t fitted = 1;
  if (latencyFrames < barFrames / 8)
    fitted = 8;
  else if (latencyFrames < barFrames / 4)
    fitted = 4;
  else if (latencyFrames < barFrames / 2)
    fitted = 2;
  return fitted < division ? fitted : division;
}

void FitBuffersPerBarToLatency() {
  // The fastest tempo has the shortest buffers, so a division that fits here fits slower bars too.
  int64_t barFrames = SamplesPerBarAtTempo(GetMaximumTempo());
  double rate = GetPlaybackRate();
  // The 0.01 keeps a product just under a whole number from losing a frame when truncated.
  int64_t latency = static_cast<int64_t>(rate * DeviceLatencyMs / 1000.0 + 0.01);
  int64_t asio = 2 * static_cast<int64_t>(LargestAsioOutputBufferFrames());
  if (asio > latency) latency = asio;
  MixBuffersPerBar = FitDivisionToLatency(MixBuffersPerBar, barFrames, latency);
}

void SaveRestartPosition() {
  int32_t next = NextMixPosition.load();
  if (IsPlaying && next > 0) RestartMark.store(next);
}

void UpdatePlayMarkers() {
  // This value lasts only when the song is not playing, as the next block overwrites it.
  if (NoteRecordingActive) NextAudiblePosition.store(CurrentPlayBuffer() + 2);
  if (IsPlaying) {
    // With the next mix at 40, 3 parts left and 1 track part left, the edit is first heard at 44.
    NextAudiblePosition.store(NextMixPosition.load() + PreRenderPartsLeft.load() +
                              PreRenderTrackPartsLeft.load());
    MarkEffectCurvesDirty();
    MarkTrackCurvesDirty();
  }
}

void ReprepareTrackAhead(int16_t track) {
  if (NoteRecordingActive)
    for (int i = 2; i < MixBufferCount; ++i) MixBuffers[i].dataFlag.store(0);
  // A track that is not a sample track skips the re-preparation, but its markers are still
  // refreshed below.
  if (IsPlaying && (track < 0 || IsSampleTrack(track))) {
    LockFileThreadForTrack(-1);
    // PreparedEnd goes back before LoadAheadStep runs, so that the step sees the coming bars as
    // not yet prepared.
    PreparedEnd.store(NextMixPosition.load());
    SaveRestartPosition();
    LoadAheadStep();
    UnlockFileThreadForTrack(-1);
  }
  UpdatePlayMarkers();
}

void ReprepareAllAhead(int saveRestart) {
  if (!IsPlaying) return;
  // The mixer lock is taken before the file thread's and released after it; keep this order, and
  // keep the marker update inside the mixer lock.
  LockMixerForTrack(-1);
  LockFileThreadForTrack(-1);
  PreparedEnd.store(NextMixPosition.load());
  if (saveRestart) SaveRestartPosition();
  LoadAheadStep();
  UnlockFileThreadForTrack(-1);
  UpdatePlayMarkers();
  UnlockMixerForTrack(-1);
}

// A tempo of 14000 with setting 1 gives 256 * 12000 / 14000 = 219, cut to 208. A tempo of 0 counts
// as 12000, and even the highest 16-bit tempo leaves 16 frames, so the result is never 0.
int32_t PreviewBufferFrames() {
  int32_t base = PreviewBufferSpeedSetting == 0 ? 128 : PreviewBufferSpeedSetting == 1 ? 256 : 512;
  uint16_t tempo = SongSettings.SongTempo;
  if (tempo == 0) tempo = 12000;
  int32_t frames = base * 12000 / tempo;
  return frames / 16 * 16;
}
