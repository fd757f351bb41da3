#include "engine/memory_budget.h"

#include <algorithm>

#include "engine/device_config.h"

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
