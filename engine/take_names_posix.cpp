// The take names' folder services on the native build.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "engine/take_names.h"

namespace take_platform {

void ForEachFileIn(const char* folder, void (*each)(const char* name, void* context), void* context) {
  // Nothing is filtered here: subfolders, . and .. reach the callback too, in whatever order the
  // folder yields them.
  DIR* dir = opendir(folder);
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) each(entry->d_name, context);
  closedir(dir);
}

bool FolderExists(const char* folder) {
  struct stat st{};
  return stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

void TemporaryFolder(char* out, size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, because it would turn into the root folder below.
  if (!tmp || !tmp[0]) tmp = "/tmp";
  std::snprintf(out, size, "%s/", tmp);
}

}  // namespace take_platform
