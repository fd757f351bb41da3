// The name's case as the directory lists it.
#include <windows.h>

#include <cstring>

#include "song/song_upgrade.h"
#include "base/file_io.h"

namespace upgrade_platform {

bool MatchNameCaseOnDisk(char* path, size_t size) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  char* name = LastPathSeparator(path);
  name = name ? name + 1 : path;
  // Only the last part of the path is replaced; folder names keep their spelling.
  size_t folder = static_cast<size_t>(name - path);
  size_t length = std::strlen(found.cFileName);
  // The listed name can be longer than the one asked for, as when that was a short 8.3 name.
  if (folder + length + 1 > size) return false;
  std::memcpy(name, found.cFileName, length + 1);
  return true;
}

}  // namespace upgrade_platform
