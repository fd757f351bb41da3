// The plug-in host's system services natively: dlopen, readdir and POSIX sleeps.
#include <dirent.h>
#include <dlfcn.h>
#include <fenv.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "plugins/host_platform.h"

int32_t LibrariesLoaded = 0;
int32_t LibrariesFreed = 0;
const char* const PluginLibraryExtension = ".so";
const char PathSeparator = '/';

void* LoadLibraryWrapper(const char* path) {
  if (!path || !*path) return nullptr;
  // RTLD_NODELETE: many plug-ins leave threads or atexit handlers behind that still run after
  // their library is closed; keeping the code mapped makes the free harmless.
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module) ++LibrariesLoaded;
  return module;
}

void FreeLibraryWrapper(void* module) {
  if (!module) return;
  ++LibrariesFreed;
  dlclose(module);
}

void* FindLibraryEntry(void* module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

// Runs around every call into a plug-in: clearing the flags rewrites the whole x87 environment
// and setting the rounding both control words, so each is done only when it changes something.
void ResetFloatingPoint() {
  if (fetestexcept(FE_ALL_EXCEPT)) feclearexcept(FE_ALL_EXCEPT);
  if (fegetround() != FE_TONEAREST) fesetround(FE_TONEAREST);
}

std::atomic<int32_t> HostSleepCount{0};

void SleepMilliseconds(uint32_t ms) {
  HostSleepCount.fetch_add(1, std::memory_order_relaxed);
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

void SetPluginIdleEvent(bool) {}

bool ListFolder(const char* folder, const char* extension, FolderEntryFn entry, void* context) {
  DIR* dir = opendir(folder);
  if (!dir) return false;
  const size_t extLength = extension ? std::strlen(extension) : 0;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string path = std::string(folder) + "/" + name;
    struct stat st;
    // lstat: a symbolic link is the native form of a junction and is never followed.
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    bool keep;
    if (S_ISDIR(st.st_mode)) {
      keep = entry(context, name, true);
    } else {
      const size_t n = std::strlen(name);
      if (!S_ISREG(st.st_mode) || n < extLength ||
          strcasecmp(name + n - extLength, extension) != 0)
        continue;
      keep = entry(context, name, false);
    }
    if (!keep) break;
  }
  closedir(dir);
  return true;
}

bool IsHiddenOrSystemFile(const char*) { return false; }

void CreateFolderIfMissing(const char* folder) {
  if (folder && *folder) mkdir(folder, 0777);
}

bool DeleteFileAt(const char* path) { return path && unlink(path) == 0; }
