// Files written beside their destination and put in its place only once they are complete, so
// that a failed write (a full disk, a vanished folder, a file that may not be replaced) leaves
// the previous file as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/file_io.h"

constexpr size_t SafeWritePathSize = 520;

struct SafeFileWrite {
  FileHandle handle;                    // the temporary file, -1 when none is open
  bool failed;                          // a write came up short
  char finalPath[SafeWritePathSize];    // the destination
  char tempPath[SafeWritePathSize];     // the temporary file in the destination's folder
};

// Creates the temporary file in the destination's folder; false (nothing created) when that is
// impossible.
bool BeginSafeFileWrite(SafeFileWrite* write, const char* path);
// Writes count bytes to the temporary file; a short write marks the whole write failed but
// writing may go on (every later call is still attempted).
bool SafeWriteBytes(SafeFileWrite* write, const void* bytes, uint32_t count);
// Flushes and closes the temporary file and, when every write succeeded, replaces the
// destination with it. On any failure the temporary file is removed and the destination is left
// untouched. True when the destination now holds the new bytes.
bool CommitSafeFileWrite(SafeFileWrite* write);
// Closes and removes the temporary file without touching the destination.
void AbandonSafeFileWrite(SafeFileWrite* write);

// The platform's calls behind the routines above.
namespace replace_platform {
// A number that tells this process's temporary files from another running copy's.
uint32_t ProcessTag();
// Forces the file's bytes to the disk; false when that fails.
bool Flush(FileHandle handle);
// Puts the file at from in place of the file at to (which may not exist); refused when to is a
// read-only file. False with both files as they were on failure.
bool Replace(const char* from, const char* to);
// Removes a file; false when it could not be removed.
bool Remove(const char* path);
}  // namespace replace_platform
