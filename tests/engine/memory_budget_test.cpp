#include "engine/memory_budget.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/heaps.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "tests/engine/engine_fixture.h"

namespace {

constexpr uint64_t MB = 1048576;
constexpr uint64_t GB = 1024 * MB;

TEST(MemoryBudget, CacheSizeChoosesTheDivisor) {
  struct Case {
    int setting;
    uint32_t divisor;
  } cases[] = {{0, 32}, {1, 16}, {2, 8}, {3, 4}, {4, 2}, {5, 4}, {-1, 4}, {100, 4}};
  for (const Case& c : cases) EXPECT_EQ(CacheSizeDivisor(c.setting), c.divisor) << c.setting;
}

TEST(MemoryBudget, PreloadShareByCacheLoad) {
  const uint64_t budget = 256 * MB;
  struct Case {
    int setting;
    uint64_t share;
  } cases[] = {{0, 0}, {1, 32 * MB}, {2, 64 * MB}, {3, 128 * MB}, {4, 256 * MB}, {7, 32 * MB}};
  for (const Case& c : cases) EXPECT_EQ(PreloadShare(budget, c.setting, 8), c.share) << c.setting;
}

TEST(MemoryBudget, LargeMachinesDoNotWrapAndSmallAddressSpacesCap) {
  // Half of 64 GB is far beyond 32 bits: the budget keeps it.
  EXPECT_EQ(BudgetForMemory(64 * GB, 2, uint64_t{1} << 47), 32 * GB);
  // A 32-bit process cannot use more than its address space.
  EXPECT_EQ(BudgetForMemory(64 * GB, 2, 2 * GB), 2 * GB);
  EXPECT_EQ(BudgetForMemory(2 * GB, 8, 0), 256 * MB);
}

TEST(MemoryBudget, MegabytesRoundUpFromNineTenths) {
  EXPECT_EQ(MemoryMegabytes(2 * GB), 2048u);
  EXPECT_EQ(MemoryMegabytes(2 * GB - MB / 2), 2048u);  // 2047.5 + 0.9
  EXPECT_EQ(MemoryMegabytes(2047 * MB + MB / 20), 2047u);  // 2047.05 + 0.9
}

bool TwoGigabytes(MemoryStatus* status) {
  status->totalPhysical = 2 * GB;
  status->addressSpace = 128 * 1024 * GB;
  return true;
}

bool NoAnswer(MemoryStatus*) { return false; }

class MemoryBudgetSettings : public testing::Test {
 protected:
  void SetUp() override {
    savedSize = CacheSizeSetting;
    savedLoad = CacheLoadSetting;
  }
  void TearDown() override {
    CacheSizeSetting = savedSize;
    CacheLoadSetting = savedLoad;
    SetMemoryStatusSource(nullptr);
  }
  int16_t savedSize = 0, savedLoad = 0;
};

TEST_F(MemoryBudgetSettings, TwoGigabytesWithTheDefaultsGive256MegabytesAndNoPreload) {
  SetMemoryStatusSource(TwoGigabytes);
  CacheSizeSetting = 2;
  CacheLoadSetting = 0;
  ComputeAudioMemoryBudget();
  EXPECT_EQ(AudioMemoryBudget.load(), 256 * MB);
  EXPECT_EQ(PreloadBudget.load(), 0u);
  EXPECT_EQ(TotalMemoryMB, 2048u);
  CacheLoadSetting = 2;
  ComputeAudioMemoryBudget();
  EXPECT_EQ(PreloadBudget.load(), 64 * MB);
}

TEST_F(MemoryBudgetSettings, AnUnknownMemoryStatusBudgetsNothing) {
  SetMemoryStatusSource(NoAnswer);
  ComputeAudioMemoryBudget();
  EXPECT_EQ(AudioMemoryBudget.load(), 0u);
  EXPECT_EQ(TotalMemoryMB, 0u);
}

TEST(MemoryStatus, TheSystemReportsSomePhysicalMemory) {
  MemoryStatus status{};
  ASSERT_TRUE(ReadMemoryStatus(&status));
  EXPECT_GT(status.totalPhysical, 16 * MB);
}

}  // namespace

namespace {

// ---- Load figures ------------------------------------------------------------------------------

class EngineLoadTest : public corvina_test::EngineSongTest {
 protected:
  void TearDown() override {
    ClearTrackLoadTimes();
    IsPlaying = 0;
    OfflineRenderActive = 0;
    for (OutputSlot& slot : OutputSlots[0]) {
      slot.bufferIndex = -1;
      slot.load = 0;
    }
    corvina_test::EngineSongTest::TearDown();
  }
};

TEST_F(EngineLoadTest, TrackLoadMeterCells) {
  SongSettings.SongTempo = 12000;
  MixBuffersPerBar = 4;  // 500 ms buffers at 120 BPM
  RecordTrackLoadTime(3, 100, 0);
  RecordTrackLoadTime(3, 50, 1);
  EXPECT_EQ(TrackTimedFlags[3].load(), 1);
  // 129 + 127 x 100 / 500.5 + 127 x 50 / (4 x 500.5)
  EXPECT_EQ(TrackLoadMeterValue(3), 157);
  RecordTrackLoadTime(4, 5, 0);
  RecordTrackLoadTime(4, -5, 1);
  EXPECT_EQ(TrackLoadMeterValue(4), 0);
  EXPECT_EQ(TrackLoadMeterValue(5), 0);  // never measured
  RecordTrackLoadTime(-1, 100, 0);        // no track: nothing
  EXPECT_EQ(TrackLoadMeterValue(-1), 0);
  ClearTrackLoadTimes();
  EXPECT_EQ(TrackLoadMeterValue(3), 0);
}

TEST_F(EngineLoadTest, EngineLoadWhileIdlePreparingAndPlaying) {
  EXPECT_EQ(UpdateEngineLoad(), 0);
  // Preparing at the start: 4 of 10 bars ready.
  OfflineRenderActive = 1;
  PreparedEnd = 4;
  EXPECT_EQ(UpdateEngineLoad(), 80);
  OfflineRenderActive = 0;
  // Playing: the mean load of device 0's queued buffers, in per mille.
  IsPlaying = 1;
  OutputSlots[0][0].bufferIndex = 0;
  OutputSlots[0][0].load = 300;
  OutputSlots[0][1].bufferIndex = 1;
  OutputSlots[0][1].load = 500;
  EXPECT_EQ(UpdateEngineLoad(), 40);
  EXPECT_EQ(EngineLoadPercent.load(), 40);
  OutputSlots[0][1].load = 5000;
  EXPECT_EQ(UpdateEngineLoad(), 100);
  // A track audition shows no load.
  AuditionState = 1;
  EXPECT_EQ(UpdateEngineLoad(), 0);
  AuditionState = 0;
}

}  // namespace

namespace {

// ---- The budget applied to the cache -------------------------------------------------------------

struct FakeSlot {
  CacheSlotSummary summary;
  bool freed;
};
std::vector<FakeSlot> g_slots;

bool FakeSummary(int slot, CacheSlotSummary* out) {
  if (slot < 0 || slot >= SampleCacheSlotCount) return false;
  if (slot >= static_cast<int>(g_slots.size()) || g_slots[slot].freed) {
    *out = CacheSlotSummary{-1, -1, 0, 0};
    return true;
  }
  *out = g_slots[slot].summary;
  return true;
}
// The Mixer's hold depth at each free: a slot's buffer may go only while the Mixer is held.
std::vector<int> g_mixerDepthAtFree;
void FakeFree(int slot) {
  g_mixerDepthAtFree.push_back(WorkerThreads[MixerThread].lockDepth.load());
  if (slot >= 0 && slot < static_cast<int>(g_slots.size())) g_slots[slot].freed = true;
}

class CacheBudgetTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    UseVariableTempo(30);
    MakeTrack(0, 0, "loop.wav").Steps = 40;  // a sound of 8 bars, one variant per bar
    // The track plays variant 1 in bar 0, 2 in bar 1, 3 in bar 2 and 4 in bar 25.
    GridRow(0)[0] = 1;
    GridRow(1)[0] = 2;
    GridRow(2)[0] = 3;
    GridRow(25)[0] = 4;
    SetTempoCell(2, 9000);
    ClearPlayLayout();
    for (int bar = 0; bar < 30; ++bar) PlayOrder[bar] = static_cast<int16_t>(bar);
    g_slots = {
        {{0, 1, 12000, 1000}, false},  // needed at once
        {{0, 9, 12000, 1000}, false},  // never played
        {{0, 3, 7000, 1000}, false},   // bar 2 plays it at another tempo (nor is it bar 1's)
        {{0, 3, 9000, 1000}, false},   // bar 2 at its tempo
        {{0, 4, 9000, 1000}, false},   // bar 25: beyond the look-ahead
        {{0, 3, 12000, 1000}, false},  // bar 2 at the tempo of the bar before it (an early start)
    };
    SetCacheSlotSource({FakeSummary, FakeFree});
    g_mixerDepthAtFree.clear();
    LookAheadBars = 10;
  }
  void TearDown() override {
    SetCacheSlotSource({nullptr, nullptr});
    AudioMemoryBudget = 0;
    IsPlaying = 0;
    g_slots.clear();
    EngineSongTest::TearDown();
  }
  static std::vector<int> Freed() {
    std::vector<int> freed;
    for (size_t i = 0; i < g_slots.size(); ++i)
      if (g_slots[i].freed) freed.push_back(static_cast<int>(i));
    return freed;
  }
};

TEST_F(CacheBudgetTest, MemoryInUseCountsEightBytesAFrame) {
  EXPECT_EQ(AudioMemoryInUse(), 6u * 8000);
  AudioMemoryBudget = 48000;
  EXPECT_TRUE(IsAudioMemoryAvailable());
  AudioMemoryBudget = 47999;
  EXPECT_FALSE(IsAudioMemoryAvailable());
}

TEST_F(CacheBudgetTest, EvictionFreesWhatTheComingBarsDoNotNeedFirst) {
  // Short by one slot: the sounds never met again go, and that is enough.
  AudioMemoryBudget = 40000;
  EvictCachedSounds(0);
  EXPECT_EQ(Freed(), (std::vector<int>{1}));
  // Short by three more: both unneeded ones are gone, then the one met only beyond the look-ahead.
  AudioMemoryBudget = 8000;
  EvictCachedSounds(0);
  EXPECT_EQ(Freed(), (std::vector<int>{1, 2, 4}));
  // Only the sounds of the coming bars stay, even though memory is still short.
  EvictCachedSounds(0);
  EXPECT_EQ(Freed(), (std::vector<int>{1, 2, 4}));
}

// The Mixer copies a slot's buffer pointer for a whole mix: eviction (on the File thread) frees
// every slot with the Mixer held, and gives the hold back afterwards.
TEST_F(CacheBudgetTest, EvictionFreesOnlyWithTheMixerHeld) {
  AudioMemoryBudget = 0;
  EvictCachedSounds(0);
  ASSERT_EQ(Freed(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(g_mixerDepthAtFree, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(WorkerThreads[MixerThread].lockDepth.load(), 0);
}

TEST_F(CacheBudgetTest, EvictionOnlyWhenShortStopsAtTheUnneededSounds) {
  AudioMemoryBudget = 1 << 20;
  EvictCachedSounds(1);
  EXPECT_TRUE(Freed().empty());
  AudioMemoryBudget = 0;
  EvictCachedSounds(1);
  EXPECT_EQ(Freed(), (std::vector<int>{1, 2}));
}

TEST_F(CacheBudgetTest, AllocationFollowsTheBudgetUnlessTheOutputWouldStarve) {
  AudioMemoryBudget = 1 << 20;
  void* block = AllocateSampleMemory(64);
  ASSERT_NE(block, nullptr);
  HeapFreeNull(SampleHeap, &block);
  // Over the budget while stopped: refused, nothing evicted.
  AudioMemoryBudget = 0;
  EXPECT_EQ(AllocateSampleMemory(64), nullptr);
  EXPECT_TRUE(Freed().empty());
  // Playing with plenty prepared: eviction, and still refused.
  IsPlaying = 1;
  PreparedEnd = 5;
  EXPECT_EQ(AllocateSampleMemory(64), nullptr);
  EXPECT_FALSE(Freed().empty());
  // With two bars or fewer ready the render goes ahead beyond the budget.
  PreparedEnd = 2;
  block = AllocateSampleMemory(64);
  EXPECT_NE(block, nullptr);
  HeapFreeNull(SampleHeap, &block);
}

}  // namespace
