/*
 * Keeps the latest value per context and formats them as one line; each load is whole, but
 * together they are no single snapshot.
 */
#include "base/breadcrumbs.h"

#include <cstdio>

std::atomic<uint32_t> StageBreadcrumbs[BreadcrumbSlotCount];

void SetBreadcrumb(int16_t slot, uint32_t value) {
  if (slot < 0 || slot >= BreadcrumbSlotCount) return;
  StageBreadcrumbs[slot].store(value, std::memory_order_relaxed);
}

void FormatBreadcrumbs(char* out, size_t size) {
  if (!out || size == 0) return;
  size_t used = 0;
  int n = std::snprintf(out, size, "%04X",
                        static_cast<unsigned>(StageBreadcrumbs[0].load(std::memory_order_relaxed)));
  if (n < 0) {
    out[0] = '\0';
    return;
  }
  used = static_cast<size_t>(n);
  for (int slot = 1; slot < BreadcrumbSlotCount && used < size; ++slot) {
    uint32_t value = StageBreadcrumbs[slot].load(std::memory_order_relaxed);
    if (value == 0) continue;
    n = std::snprintf(out + used, size - used, " - %d:%04X", slot, static_cast<unsigned>(value));
    if (n < 0) break;
    // snprintf returns the length it wanted, so a cut-off entry takes used to size or beyond,
    // ending the loop before size - used can wrap.
    used += static_cast<size_t>(n);
  }
}
