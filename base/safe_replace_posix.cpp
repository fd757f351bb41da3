// The replace step over POSIX calls. A destination without any write permission stands for the
// Windows read-only attribute and is not replaced, whoever runs the program.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/safe_replace.h"

namespace replace_platform {

uint32_t ProcessTag() { return static_cast<uint32_t>(getpid()); }

bool Flush(FileHandle handle) {
  int r;
  do {
    r = fsync(static_cast<int>(handle));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool Replace(const char* from, const char* to) {
  struct stat st;
  if (stat(to, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  }
  return std::rename(from, to) == 0;
}

bool Remove(const char* path) { return unlink(path) == 0; }

}  // namespace replace_platform
