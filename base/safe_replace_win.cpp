// The replace step over the Win32 file calls. MoveFileEx refuses a read-only destination, and
// with write-through it returns only once the rename is on the disk.
#include <windows.h>

#include "base/safe_replace.h"

namespace replace_platform {

uint32_t ProcessTag() { return static_cast<uint32_t>(GetCurrentProcessId()); }

bool Flush(FileHandle handle) { return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0; }

bool Replace(const char* from, const char* to) {
  DWORD attributes = GetFileAttributesA(to);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return false;
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Remove(const char* path) { return DeleteFileA(path) != 0; }

}  // namespace replace_platform
