// Native file services: POSIX calls.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "instrument/file_utils.h"

namespace {

// What a walk handle points to. The folder text is kept beside the stream because readdir gives
// bare names, while stat needs the whole path.
struct FolderWalk {
  DIR* dir;
  std::string folder;
};

}  // namespace

bool PlatformCurrentFolder(char* out, size_t size) { return getcwd(out, size) != nullptr; }

bool PlatformSetCurrentFolder(const char* path) { return chdir(path) == 0; }

// Natively a module is named by any address inside it: the file of the library holding it.
bool PlatformModuleFileName(void* module, char* out, size_t size) {
  Dl_info info;
  // dladdr answers 0 when the address lies in no loaded library, and the walk for a folder then
  // has nothing to start from.
  if (!module || !out || size == 0 || dladdr(module, &info) == 0 || !info.dli_fname) return false;
  const size_t n = std::strlen(info.dli_fname);
  // A name that leaves no room for the terminator fails as a whole; it is not cut.
  if (n >= size) return false;
  std::memcpy(out, info.dli_fname, n + 1);
  return true;
}

bool PlatformCreateFolder(const char* path) { return mkdir(path, 0777) == 0; }

bool PlatformSameFile(const char* a, const char* b) {
  struct stat x, y;
  // Inode numbers repeat across file systems, so the device must match too. stat follows symbolic
  // links, so a link and its target count as one file.
  return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

char PlatformPathSeparator() { return '/'; }

intptr_t PlatformOpenFolder(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  // The handle owns this object until PlatformCloseFolder frees it.
  return reinterpret_cast<intptr_t>(new FolderWalk{dir, folder});
}

bool PlatformNextFile(intptr_t walk, char* name, size_t size) {
  if (walk == -1 || size == 0) return false;
  FolderWalk* w = reinterpret_cast<FolderWalk*>(walk);
  while (dirent* entry = readdir(w->dir)) {
    const std::string full = w->folder + "/" + entry->d_name;
    struct stat info;
    // Folders, and entries that stat cannot read, are passed over; a link to a regular file is
    // kept.
    if (stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const size_t n = std::strlen(entry->d_name);
    if (n >= size) continue;
    std::memcpy(name, entry->d_name, n + 1);
    return true;
  }
  return false;
}

void PlatformCloseFolder(intptr_t walk) {
  if (walk == -1) return;
  FolderWalk* w = reinterpret_cast<FolderWalk*>(walk);
  closedir(w->dir);
  delete w;
}
