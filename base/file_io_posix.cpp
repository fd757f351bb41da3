// The file routines over POSIX file descriptors. There are no sharing modes here; a folder is
// refused as Windows refuses it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/file_io.h"

namespace {

int ToFd(FileHandle handle) { return static_cast<int>(handle); }

}  // namespace

namespace file_platform {

FileHandle Open(const char* path, int mode) {
  int flags;
  switch (mode) {
    case FileModeRead: flags = O_RDONLY; break;
    case FileModeWrite: flags = O_WRONLY; break;
    case FileModeReadWrite: flags = O_RDWR; break;
    case FileModeCreate: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    default: return InvalidFileHandle;
  }
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started by exec. The permissions 0666,
    // reduced by the umask, matter only when a file is created. A signal can interrupt the open,
    // hence the loop.
    fd = open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return InvalidFileHandle;
  struct stat st;
  // A read-only open of a folder succeeds under POSIX, so it has to be refused here. Asking the
  // descriptor instead of the path checks the very object that was opened.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return InvalidFileHandle;
  }
  return fd;
}

int Exists(const char* path) {
  struct stat st;
  // stat follows symbolic links, so a link counts as what it points to and a dangling one gives 0.
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

}  // namespace file_platform

uint32_t ReadFileBytes(FileHandle handle, void* buffer, uint32_t count) {
  if (handle == InvalidFileHandle || !buffer) return 0;
  char* out = static_cast<char*>(buffer);
  uint32_t done = 0;
  // read may deliver less than asked, so it is repeated until count is reached or the file ends.
  while (done < count) {
    ssize_t n = read(ToFd(handle), out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // An error discards the count of earlier rounds, though the buffer and the file position have
    // already changed.
    if (n < 0) return 0;
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t WriteFileBytes(FileHandle handle, const void* buffer, uint32_t count) {
  if (handle == InvalidFileHandle || !buffer) return 0;
  const char* in = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write(ToFd(handle), in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, since repeating it might never end. Parts written
    // before a failure remain in the file.
    if (n <= 0) return 0;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

int64_t SeekFile(FileHandle handle, int32_t distance, int origin) {
  if (handle == InvalidFileHandle) return -1;
  int fd = ToFd(handle);
  int64_t base;
  if (origin == SeekFromBegin) {
    base = 0;
  } else if (origin == SeekFromCurrent) {
    base = lseek(fd, 0, SEEK_CUR);
  } else if (origin == SeekFromEnd) {
    struct stat st;
    // The size comes from fstat, not from a seek to the end, so the position has not moved if the
    // target is then refused.
    base = fstat(fd, &st) == 0 ? st.st_size : -1;
  } else {
    return -1;
  }
  if (base < 0) return -1;
  // Like the 32-bit Windows seek: a target before the start or past 32 bits fails, unmoved.
  int64_t target = base + distance;
  // In a file of 100 bytes, -100 from the end gives 0 and is accepted, while -101 gives -1 and
  // fails. The highest position accepted is 0xFFFFFFFE.
  if (target < 0 || target >= INT64_C(0xFFFFFFFF)) return -1;
  return lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0 ? -1 : target;
}

void CloseFileHandle(FileHandle handle) {
  if (handle != InvalidFileHandle) close(ToFd(handle));
}
