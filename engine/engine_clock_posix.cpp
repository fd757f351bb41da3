/*
 * Gives steady-clock milliseconds cut to 32 bits, wrapping about every 49.7 days.
 */
#include <chrono>

#include "engine/transport_timing.h"

uint32_t PlatformMilliseconds() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
