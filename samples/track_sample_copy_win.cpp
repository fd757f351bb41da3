// The temporary file of the sample copy, in the Windows temporary folder.
#include <windows.h>

#include "samples/track_sample_copy.h"

bool MakeTemporaryFile(const char* prefix, char* out, size_t size) {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder || size < MAX_PATH) return false;
  return GetTempFileNameA(folder, prefix, 0, out) != 0;
}
