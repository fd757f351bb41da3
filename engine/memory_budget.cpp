#include "engine/memory_budget.h"

#include <algorithm>

#include "base/heaps.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/asio_host.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "plugins/plugin_host.h"
#include "samples/mixdown.h"

std::atomic<uint64_t> AudioMemoryBudget{0};
std::atomic<uint64_t> PreloadBudget{0};
uint32_t TotalMemoryMB = 0;

namespace {
std::atomic<MemoryStatusFn> g_memory_source{nullptr};
}  // namespace

void SetMemoryStatusSource(MemoryStatusFn source) { g_memory_source.store(source); }

uint32_t CacheSizeDivisor(int cacheSize) {
  switch (cacheSize) {
    case 0:
      return 32;
    case 1:
      return 16;
    case 2:
      return 8;
    case 4:
      return 2;
    default:
      return 4;
  }
}

uint64_t BudgetForMemory(uint64_t physicalBytes, uint32_t divisor, uint64_t addressSpace) {
  if (divisor == 0) return 0;
  uint64_t budget = physicalBytes / divisor;
  if (addressSpace != 0) budget = std::min(budget, addressSpace);
  return budget;
}

uint64_t PreloadShare(uint64_t budget, int cacheLoad, uint32_t divisor) {
  switch (cacheLoad) {
    case 0:
      return 0;
    case 1:
      return budget / 8;
    case 2:
      return budget / 4;
    case 3:
      return budget / 2;
    case 4:
      return budget;
    default:
      return divisor ? budget / divisor : 0;
  }
}

uint32_t MemoryMegabytes(uint64_t bytes) {
  return static_cast<uint32_t>(static_cast<double>(bytes) / 1048576.0 + 0.9);
}

void ComputeAudioMemoryBudget() {
  MemoryStatus status{};
  MemoryStatusFn source = g_memory_source.load();
  bool known = source ? source(&status) : ReadMemoryStatus(&status);
  if (!known) status = MemoryStatus{};
  uint32_t divisor = CacheSizeDivisor(CacheSizeSetting);
  uint64_t budget = BudgetForMemory(status.totalPhysical, divisor, status.addressSpace);
  AudioMemoryBudget.store(budget);
  PreloadBudget.store(PreloadShare(budget, CacheLoadSetting, divisor));
  TotalMemoryMB = MemoryMegabytes(status.totalPhysical);
}

// ---- Load figures ------------------------------------------------------------------------------

std::atomic<int32_t> TrackLoadTimes[2][LoadTrackCount];
std::atomic<uint8_t> TrackTimedFlags[LoadTrackCount];
std::atomic<int16_t> EngineLoadPercent{0};

void RecordTrackLoadTime(int16_t track, int32_t ms, int table) {
  if (track < 0 || track >= LoadTrackCount || table < 0 || table > 1) return;
  TrackTimedFlags[track].store(1);
  TrackLoadTimes[table][track].store(ms);
}

void ClearTrackLoadTimes() {
  for (auto& table : TrackLoadTimes)
    for (auto& ms : table) ms.store(0);
}

int TrackLoadMeterValue(int16_t track) {
  if (track < 0 || track >= LoadTrackCount) return 0;
  const int32_t own = TrackLoadTimes[0][track].load();
  const int32_t cached = TrackLoadTimes[1][track].load();
  if (own == -cached) return 0;
  // The duration of one mix buffer at the tempo of the cursor's bar, in ms.
  const double bar = static_cast<double>(SamplesPerBar(-2));
  const uint32_t rate = GetPlaybackRate();
  const int division = PlaybackBuffersPerBar();
  if (rate == 0 || bar <= 0) return 0;
  const double buffer = bar * 1000.0 / rate / division + 0.5;
  return static_cast<int>(129 + 127 * own / buffer + 127 * cached / (division * buffer));
}

int UpdateEngineLoad() {
  const bool previewing = PreviewState.load() == 1 || IsPresetAuditionRunning();
  int load = 0;
  if ((!IsPlaying && !OfflineRenderActive.load() && !previewing) || AuditionState != 0) {
    load = 0;
  } else if (OfflineRenderActive.load()) {
    const int ahead = LookAheadBars.load() > 0 ? LookAheadBars.load() : 1;
    const int division = PlaybackBuffersPerBar();
    int prepared = (PreparedEnd.load() - NextMixPosition.load()) / division;
    if (prepared > ahead) prepared = ahead;
    load = 100 - NextMixPosition.load() * 25 - prepared * 50 / ahead;
  } else {
    int sum = 0, slots = 0;
    for (const OutputSlot& slot : OutputSlots[0])
      if (slot.bufferIndex.load() != -1) {
        sum += slot.load.load();
        ++slots;
      }
    load = (slots ? sum / slots / 10 : 0) + PluginHostLoadShare.load() + AsioHostLoadShare.load();
  }
  if (load > 100) load = 100;
  if (load < 0) load = 0;
  EngineLoadPercent.store(static_cast<int16_t>(load));
  return load;
}

// ---- The budget applied to the sample cache -----------------------------------------------------

namespace {

CacheSlotSource g_cache_source{nullptr, nullptr};

bool SlotSummary(int slot, CacheSlotSummary* out) {
  auto summary = g_cache_source.summary ? g_cache_source.summary : GetCacheSlotSummary;
  return summary(slot, out) && out->track >= 0;
}

// The Mixer reads a slot's buffer through a whole mix: it is held (for the slot's track) while
// the buffer goes.
void FreeSlot(int slot, int16_t track) {
  auto free = g_cache_source.free ? g_cache_source.free : FreeCacheSlot;
  LockMixerForTrack(track);
  free(slot);
  UnlockMixerForTrack(track);
}

bool AnySlotFree() {
  CacheSlotSummary s{};
  for (int slot = 0; slot < SampleCacheSlotCount; ++slot)
    if (!SlotSummary(slot, &s)) return true;
  return false;
}

int Division() { return PlaybackBuffersPerBar(); }

// Whether the grid cell of a track at a row plays the sound a slot holds; a slot of the first
// sound also serves every bar of a track played by steps.
bool CellPlaysSound(int16_t track, int row, int16_t variant) {
  if (row < 0 || row >= SongHead.BarCount || !BarGrid || track >= SongHead.TrackCount) return false;
  int16_t cell = GridRow(row)[track];
  if (cell == variant) return true;
  return variant == 1 && cell > 0 && TrackTable && Track(track).Steps < 33;
}

// How many song bars from start on the slot's sound is next needed: -1 when not again.
int SlotDistance(const CacheSlotSummary& slot, int start, int currentRow) {
  for (int bar = start; bar <= MaxPlayedBars; ++bar) {
    int row = MapSongBar(bar);
    if (row == -1) break;
    if (bar > start + 2 && row == currentRow) break;  // the play order came round again
    if (!CellPlaysSound(slot.track, row, slot.variant)) continue;
    if (GetTempoAtBar(row) == slot.tempoKey || (row > 0 && GetTempoAtBar(row - 1) == slot.tempoKey))
      return bar - start;
  }
  return -1;
}

}  // namespace

void SetCacheSlotSource(const CacheSlotSource& source) { g_cache_source = source; }

uint64_t AudioMemoryInUse() {
  uint64_t bytes = 0;
  CacheSlotSummary s{};
  for (int slot = 0; slot < SampleCacheSlotCount; ++slot)
    if (SlotSummary(slot, &s) && s.frames > 0) bytes += static_cast<uint64_t>(s.frames) * 8;
  return bytes;
}

bool IsAudioMemoryAvailable() { return AudioMemoryBudget.load() >= AudioMemoryInUse(); }

void EvictCachedSounds(int onlyWhenShort) {
  if (onlyWhenShort && IsAudioMemoryAvailable()) return;
  const int current = NextMixPosition.load() / Division();
  const int start = current >= 2 ? current - 2 : 0;
  const int currentRow = MapSongBar(current);
  // The File thread's own (or the interface thread's with it held): too large for its stack.
  static int distance[SampleCacheSlotCount];
  static int16_t track[SampleCacheSlotCount];
  static int64_t frames[SampleCacheSlotCount];
  CacheSlotSummary s{};
  uint64_t inUse = 0;
  for (int slot = 0; slot < SampleCacheSlotCount; ++slot) {
    const bool used = SlotSummary(slot, &s);
    distance[slot] = used ? SlotDistance(s, start, currentRow) : -2;
    track[slot] = used ? s.track : -1;
    frames[slot] = used && s.frames > 0 ? s.frames : 0;
    inUse += static_cast<uint64_t>(frames[slot]) * 8;
  }
  // The memory in use is followed as slots go, instead of summed again over the table.
  const uint64_t budget = AudioMemoryBudget.load();
  auto release = [&](int slot) {
    FreeSlot(slot, track[slot]);
    inUse -= static_cast<uint64_t>(frames[slot]) * 8;
  };
  for (int slot = 0; slot < SampleCacheSlotCount; ++slot) {
    if (distance[slot] != -1) continue;
    release(slot);
    if (!onlyWhenShort && budget >= inUse) return;
  }
  if (onlyWhenShort) return;
  const int keep = LookAheadBars.load() + 2;
  for (int slot = 0; slot < SampleCacheSlotCount && budget < inUse; ++slot)
    if (distance[slot] > keep) release(slot);
}

int EvictTrackSound(int16_t owner) {
  const int first = FirstCacheSlotOfTrack(owner);
  if (first < 0) return 0;
  const int current = NextMixPosition.load() / Division();
  const int start = current >= 2 ? current - 2 : 0;
  const int currentRow = MapSongBar(current);
  // The bars from start to the one being prepared keep their sounds.
  const int prepared = std::max(PreparedEnd.load() / Division(), current) - start;
  int farthest = -1, farthestDistance = prepared;
  CacheSlotSummary s{};
  for (int slot = first; slot < first + CacheSlotsPerTrack; ++slot) {
    if (!SlotSummary(slot, &s) || s.track != owner) continue;
    const int d = SlotDistance(s, start, currentRow);
    if (d == -1) {
      farthest = slot;
      break;
    }
    if (d > farthestDistance) {
      farthest = slot;
      farthestDistance = d;
    }
  }
  if (farthest < 0) return 0;
  FreeSlot(farthest, owner);
  return 1;
}

std::atomic<uint32_t> SampleMemoryRefusals{0};

void* AllocateSampleMemory(size_t bytes) {
  const int ready = (PreparedEnd.load() - NextMixPosition.load()) / Division();
  if (!AnySlotFree()) EvictCachedSounds(0);
  void* block = nullptr;
  if (IsAudioMemoryAvailable()) block = HeapAllocZero(SampleHeap, bytes);
  if (!block && IsPlaying && !OfflineRenderActive.load()) {
    EvictCachedSounds(0);
    if (IsAudioMemoryAvailable() || ready <= 2) block = HeapAllocZero(SampleHeap, bytes);
  } else if (!block && MixdownBarActive.load()) {
    // A mixdown renders one bar at a time and has no later pass to wait for: the bar's sounds go
    // ahead beyond the budget once the sounds no later bar needs are gone.
    EvictCachedSounds(0);
    block = HeapAllocZero(SampleHeap, bytes);
  }
  if (!block) SampleMemoryRefusals.fetch_add(1);
  return block;
}
