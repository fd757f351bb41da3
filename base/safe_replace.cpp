/*
 * Carries out a file write in three stages: begin opens a temporary file beside the destination,
 * writes fill it, and commit renames it over the destination or abandon deletes it. The
 * SafeFileWrite carries the handle, both paths and a failure flag that sticks between calls.
 */
#include "base/safe_replace.h"

#include <cstdio>
#include <cstring>

namespace {

// Length of the folder part of path, separator included (0 when the path has no folder).
size_t FolderLength(const char* path) {
  size_t folder = 0;
  // A colon counts only as a drive separator at index 1, so "C:a.txt" gives 2 and "C:\x\a.txt"
  // gives 5.
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == '\\' || path[i] == '/' || (path[i] == ':' && i == 1)) folder = i + 1;
  return folder;
}

void CloseTemporary(SafeFileWrite* write) {
  if (write->handle != InvalidFileHandle) CloseFileHandle(write->handle);
  write->handle = InvalidFileHandle;
}

}  // namespace

bool BeginSafeFileWrite(SafeFileWrite* write, const char* path) {
  write->handle = InvalidFileHandle;
  write->failed = false;
  write->finalPath[0] = 0;
  write->tempPath[0] = 0;
  if (!path || !path[0]) return false;
  size_t length = std::strlen(path);
  if (length >= SafeWritePathSize) return false;
  std::memcpy(write->finalPath, path, length + 1);
  size_t folder = FolderLength(path);
  // A short name of its own in the same folder, so that the final step is a rename on one disk.
  int n = std::snprintf(write->tempPath, SafeWritePathSize, "%.*s~sv%08x.tmp",
                        static_cast<int>(folder), path, replace_platform::ProcessTag());
  // snprintf returns the length it wanted, so a cut-off name is refused here. The tag is per
  // process, so finish one write before beginning another in the same folder.
  if (n < 0 || static_cast<size_t>(n) >= SafeWritePathSize) return false;
  write->handle = OpenFileHandle(write->tempPath, FileModeCreate, 0);
  return write->handle != InvalidFileHandle;
}

bool SafeWriteBytes(SafeFileWrite* write, const void* bytes, uint32_t count) {
  if (count == 0) return !write->failed;
  if (write->handle == InvalidFileHandle || WriteFileBytes(write->handle, bytes, count) != count)
    write->failed = true;
  return !write->failed;
}

bool CommitSafeFileWrite(SafeFileWrite* write) {
  if (write->handle == InvalidFileHandle) return false;
  bool ok = !write->failed && replace_platform::Flush(write->handle);
  // Closed before the rename, since Windows may refuse to move a file that is still open.
  CloseTemporary(write);
  if (ok) ok = replace_platform::Replace(write->tempPath, write->finalPath);
  if (!ok) replace_platform::Remove(write->tempPath);
  write->failed = !ok;
  return ok;
}

void AbandonSafeFileWrite(SafeFileWrite* write) {
  // Noted before closing clears the handle, so that a begin that opened nothing does not delete a
  // file of that name.
  bool opened = write->handle != InvalidFileHandle;
  CloseTemporary(write);
  if (opened) replace_platform::Remove(write->tempPath);
  write->failed = true;
}
