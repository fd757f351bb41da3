// The temporary file of the sample copy, in the Windows temporary folder.
#include <windows.h>

#include <cstring>

#include "samples/track_sample_copy.h"

bool MakeTemporaryFile(const char* prefix, char* out, size_t size) {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return false;
  char made[MAX_PATH];
  if (GetTempFileNameA(folder, prefix, 0, made) == 0) return false;
  const size_t n = std::strlen(made);
  if (n >= size) {
    DeleteFileA(made);
    return false;
  }
  std::memcpy(out, made, n + 1);
  return true;
}
