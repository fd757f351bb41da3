// The file routines over the Win32 file handle calls.
#include <windows.h>

#include "base/file_io.h"

namespace {

HANDLE ToHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

namespace file_platform {

FileHandle Open(const char* path, int mode) {
  DWORD access, share, disposition;
  switch (mode) {
    case FileModeRead:
      // The open also fails while another handle has the file open for writing, because writing is
      // not shared.
      access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
      break;
    case FileModeWrite:
      access = GENERIC_WRITE, share = 0, disposition = OPEN_EXISTING;
      break;
    case FileModeReadWrite:
      access = GENERIC_READ | GENERIC_WRITE, share = 0, disposition = OPEN_EXISTING;
      break;
    case FileModeCreate:
      access = GENERIC_WRITE, share = 0, disposition = CREATE_ALWAYS;
      break;
    default:
      return InvalidFileHandle;
  }
  HANDLE h = CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return InvalidFileHandle;
  return reinterpret_cast<FileHandle>(h);
}

int Exists(const char* path) {
  // Access 0 asks for no reading or writing, so a file that another handle holds unshared is still
  // found. A folder gives 0, because CreateFileA opens one only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(h);
  return 1;
}

}  // namespace file_platform

uint32_t ReadFileBytes(FileHandle handle, void* buffer, uint32_t count) {
  if (handle == InvalidFileHandle || !buffer) return 0;
  DWORD done = 0;
  // At the end of the file ReadFile succeeds with 0 bytes, so the result 0 does not tell the end
  // from a failure.
  if (!ReadFile(ToHandle(handle), buffer, count, &done, nullptr)) return 0;
  return done;
}

uint32_t WriteFileBytes(FileHandle handle, const void* buffer, uint32_t count) {
  if (handle == InvalidFileHandle || !buffer) return 0;
  DWORD done = 0;
  if (!WriteFile(ToHandle(handle), buffer, count, &done, nullptr)) return 0;
  return done;
}

int64_t SeekFile(FileHandle handle, int32_t distance, int origin) {
  if (handle == InvalidFileHandle || origin < SeekFromBegin || origin > SeekFromEnd) return -1;
  // The failure test below relies on the last error, and a code left by an earlier call would be
  // taken for this one's.
  SetLastError(NO_ERROR);
  DWORD position = SetFilePointer(ToHandle(handle), distance, nullptr, static_cast<DWORD>(origin));
  if (position == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  // The unsigned position is widened, so one beyond 2 GB, such as 3000000000, stays positive and
  // cannot be mistaken for -1.
  return position;
}

void CloseFileHandle(FileHandle handle) {
  if (handle != InvalidFileHandle) CloseHandle(ToHandle(handle));
}
