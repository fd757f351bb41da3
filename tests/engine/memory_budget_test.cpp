#include "engine/memory_budget.h"

#include <gtest/gtest.h>

#include "core/song_model.h"
#include "core/transport.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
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
