// The folder list's Windows services: whether a favourite's folder still exists, and the current
// folder of the process.
#include <windows.h>

#include "browser/folder_navigation.h"

bool FolderExistsAt(const char* path) {
  if (!path || !path[0]) return false;
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void SetCurrentFolderTo(const char* path) {
  if (path && path[0]) SetCurrentDirectoryA(path);
}
