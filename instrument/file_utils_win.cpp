// Windows file services.
#include <windows.h>

#include <cstring>
#include <string>

#include "instrument/file_utils.h"

namespace {

// FindFirstFileA opens the search and delivers its first entry in one step, so that entry waits in
// data until PlatformNextFile asks for it.
struct FolderWalk {
  HANDLE find;
  WIN32_FIND_DATAA data;
  bool pending;  // data holds an entry not yet handed out
};

}  // namespace

bool PlatformCurrentFolder(char* out, size_t size) {
  const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), out);
  // When the buffer is too small, the call answers the size it needs, so only a count below size
  // means that out was filled.
  return n > 0 && n < size;
}

bool PlatformSetCurrentFolder(const char* path) { return SetCurrentDirectoryA(path) != 0; }

bool PlatformModuleFileName(void* module, char* out, size_t size) {
  const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), out, static_cast<DWORD>(size));
  // A cut name is reported with a count equal to size, which this test rejects.
  return n > 0 && n < size;
}

bool PlatformCreateFolder(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

namespace {

bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  // Access 0 with full sharing asks for attributes only, so a file that another program has open
  // can still be identified. The backup flag lets folders be opened as well.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return ok;
}

}  // namespace

bool PlatformSameFile(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  // A file index is unique only within its volume, so the volume serial and both index halves must
  // agree.
  return FileIdentity(a, &x) && FileIdentity(b, &y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

char PlatformPathSeparator() { return '\\'; }

intptr_t PlatformOpenFolder(const char* folder) {
  const std::string pattern = std::string(folder) + "\\*.*";
  FolderWalk* walk = new FolderWalk;
  walk->find = FindFirstFileA(pattern.c_str(), &walk->data);
  if (walk->find == INVALID_HANDLE_VALUE) {
    delete walk;
    return -1;
  }
  walk->pending = true;
  return reinterpret_cast<intptr_t>(walk);
}

bool PlatformNextFile(intptr_t handle, char* name, size_t size) {
  if (handle == -1 || size == 0) return false;
  FolderWalk* walk = reinterpret_cast<FolderWalk*>(handle);
  for (;;) {
    if (!walk->pending && !FindNextFileA(walk->find, &walk->data)) return false;
    // Cleared before the checks below, because a skipped entry that stayed pending would be
    // examined again without end.
    walk->pending = false;
    if (walk->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const size_t n = std::strlen(walk->data.cFileName);
    if (n >= size) continue;
    std::memcpy(name, walk->data.cFileName, n + 1);
    return true;
  }
}

void PlatformCloseFolder(intptr_t handle) {
  if (handle == -1) return;
  FolderWalk* walk = reinterpret_cast<FolderWalk*>(handle);
  // A search handle is closed with FindClose, not CloseHandle.
  FindClose(walk->find);
  delete walk;
}
