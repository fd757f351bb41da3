// Natively there is no registry: no media player and no friendly program names.
#include "browser/track_tools.h"

bool ReadMediaPlayerPath(char* out, size_t size) {
  if (out && size) out[0] = 0;
  return false;
}

bool ReadProgramFriendlyName(const char*, char* out, size_t size) {
  if (out && size) out[0] = 0;
  return false;
}

// Natively programs have no icons (tests put an icon maker in place).
void* MakeTrackToolIcon(const char*) { return nullptr; }
void FreeTrackToolIcon(void*) {}
