// The main timer's native side: a steady millisecond clock; there are no windows.
#include <chrono>

#include "app/main_timer.h"

uint32_t PlatformTimerNow() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ReadWindowCaption(WindowHandle, char* out, size_t size) {
  if (out && size) out[0] = '\0';
}

void WriteWindowCaption(WindowHandle, const char*) {}
