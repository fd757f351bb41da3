// The plug-in host's system services on Windows: LoadLibrary, the Win32 file search, the
// floating-point control word and the plug-in idle event.
#include <windows.h>

#include <float.h>

#include <cstring>
#include <string>

#include "engine/worker_threads.h"
#include "plugins/host_platform.h"

// Wraps the Windows calls the plug-in host needs: loading and freeing libraries, resetting the
// floating-point unit, sleeping, signalling the idle event and working with files and folders. The
// functions stand alone, apart from the counters for loads, frees and sleeps, and report failure
// through null or false where they return anything.
int32_t LibrariesLoaded = 0;
int32_t LibrariesFreed = 0;
const char* const PluginLibraryExtension = ".dll";
const char PathSeparator = '\\';

void* LoadLibraryWrapper(const char* path) {
  if (!path || !*path) return nullptr;
  // No "cannot find the library" boxes from the system: a failure is answered by the caller.
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(path);
  // The error mode belongs to the whole process, so the previous one is put back whether or not
  // the load worked.
  SetErrorMode(old);
  if (module) ++LibrariesLoaded;
  return module;
}

void FreeLibraryWrapper(void* module) {
  if (!module) return;
  ++LibrariesFreed;
  FreeLibrary(static_cast<HMODULE>(module));
}

void* FindLibraryEntry(void* module, const char* name) {
  if (!module || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

// Plug-in code can leave exception flags, rounding or precision changed; the flags are cleared and
// the runtime's default control word is restored.
void ResetFloatingPoint() {
  _clearfp();
  _fpreset();
}

std::atomic<int32_t> HostSleepCount{0};

void SleepMilliseconds(uint32_t ms) {
  HostSleepCount.fetch_add(1, std::memory_order_relaxed);
  Sleep(ms);
}

void SetPluginIdleEvent(bool signalled) {
  HANDLE event = static_cast<HANDLE>(SharedMutexTable[PluginIdleEventSlot].handle);
  if (!event) return;
  if (signalled)
    SetEvent(event);
  else
    ResetEvent(event);
}

bool ListFolder(const char* folder, const char* extension, FolderEntryFn entry, void* context) {
  std::string pattern = std::string(folder) + "\\*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  const size_t extLength = extension ? std::strlen(extension) : 0;
  do {
    const char* name = found.cFileName;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // Junctions and symbolic links can lead back into the folders above: never followed.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    bool keep;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      keep = entry(context, name, true);
    } else {
      // The length test keeps the pointer from starting before the name. For "Synth.DLL" and
      // ".dll" the comparison starts at offset 5 and matches.
      const size_t n = std::strlen(name);
      if (n < extLength || lstrcmpiA(name + n - extLength, extension) != 0) continue;
      keep = entry(context, name, false);
    }
    if (!keep) break;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

bool IsHiddenOrSystemFile(const char* path) {
  const DWORD attributes = path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a file that does not exist
  // would pass as hidden.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

void CreateFolderIfMissing(const char* folder) {
  if (folder && *folder) CreateDirectoryA(folder, nullptr);
}

bool DeleteFileAt(const char* path) { return path && DeleteFileA(path) != 0; }
