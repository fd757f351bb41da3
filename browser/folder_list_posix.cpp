// The folder list's native services: folders are tested with stat; the process's working folder
// is left alone (the native build has no browser that would start there).
#include <sys/stat.h>

#include "browser/folder_navigation.h"

bool FolderExistsAt(const char* path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void SetCurrentFolderTo(const char*) {}
