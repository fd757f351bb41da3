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
