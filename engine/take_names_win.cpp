// The take names' folder services on Windows.
#include <windows.h>

#include <cstdio>

#include "engine/take_names.h"

namespace take_platform {

void ForEachFileIn(const char* folder, void (*each)(const char* name, void* context), void* context) {
  char pattern[MAX_PATH + 8];
  // The pattern is appended directly, so the folder must already end in its separator.
  std::snprintf(pattern, sizeof pattern, "%s*.wav", folder);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // A folder can carry a .wav name too, so directories are passed over.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) each(found.cFileName, context);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

bool FolderExists(const char* folder) {
  const DWORD attributes = GetFileAttributesA(folder);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TemporaryFolder(char* out, size_t size) {
  char path[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof path, path);
  // GetTempPathA gives 0 on failure and the needed size when the path does not fit; otherwise its
  // path already ends in a backslash.
  if (n == 0 || n > MAX_PATH) std::snprintf(path, sizeof path, "C:\\");
  std::snprintf(out, size, "%s", path);
}

}  // namespace take_platform
