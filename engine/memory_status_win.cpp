/*
 * Fills the memory status from GlobalMemoryStatusEx.
 */
#include <windows.h>

#include "engine/memory_budget.h"

bool ReadMemoryStatus(MemoryStatus* status) {
  MEMORYSTATUSEX ms{};
  // The call fails unless dwLength is set first.
  ms.dwLength = sizeof ms;
  if (!GlobalMemoryStatusEx(&ms)) return false;
  status->totalPhysical = ms.ullTotalPhys;
  status->addressSpace = ms.ullTotalVirtual;
  return true;
}
