/*
 * Multiplies sysconf's page count by its page size to get physical memory.
 */
#include <unistd.h>

#include <cstdint>

#include "engine/memory_budget.h"

bool ReadMemoryStatus(MemoryStatus* status) {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for an unknown value.
  if (pages <= 0 || pageSize <= 0) return false;
  status->totalPhysical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  status->addressSpace = sizeof(void*) >= 8 ? 0 : UINT64_C(0xFFFFFFFF);
  return true;
}
