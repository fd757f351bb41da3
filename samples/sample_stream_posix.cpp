// Sample files natively: POSIX files under Windows-style paths. A path "X:\a\b" lies below the
// folder given to drive X (tests give their temporary folders drive letters); backslashes become
// slashes. Without a drive folder a drive does not exist.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <string>

#include "samples/sample_stream.h"
#include "samples/sample_stream_posix.h"

namespace {

// Indexed by drive letter minus 'A'. An empty string means the drive does not exist, for path
// translation and the drive mask alike.
std::string DriveRoots[26];
FolderPickerHook PickerHook = nullptr;

// Writes the result to out only on success. With drive C at "/tmp/s", "c:\a\b" becomes
// "/tmp/s/a/b"; a path without a drive letter only has its backslashes turned.
bool NativePath(const char* path, std::string* out) {
  if (!path || !path[0]) return false;
  std::string p;
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    const std::string& root = DriveRoots[std::toupper(static_cast<unsigned char>(path[0])) - 'A'];
    if (root.empty()) return false;
    p = root;
    path += 2;
  }
  for (; *path; ++path) p += *path == '\\' ? '/' : *path;
  *out = p;
  return true;
}

// Undoes the plus one of OpenSampleFileHandle, so callers must rule out a null handle first.
int ToFd(SampleFileHandle file) { return static_cast<int>(reinterpret_cast<intptr_t>(file)) - 1; }

}  // namespace

void SetNativeDriveFolder(char drive, const char* folder) {
  // The drive must be a letter, in either case, because it becomes the array index unchecked.
  DriveRoots[std::toupper(static_cast<unsigned char>(drive)) - 'A'] = folder ? folder : "";
}

SampleFileHandle OpenSampleFileHandle(const char* path) {
  std::string native;
  if (!NativePath(path, &native)) return nullptr;
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // A read-only open also succeeds on a directory, so directories are turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // Stored one above the descriptor so that a null handle stays "closed".
  return reinterpret_cast<SampleFileHandle>(static_cast<intptr_t>(fd) + 1);
}

int32_t ReadSampleFileBytes(SampleFileHandle file, void* buffer, int32_t bytes) {
  if (!file || bytes < 0) return -1;
  char* out = static_cast<char*>(buffer);
  int32_t done = 0;
  // One read may deliver less than asked, so the loop goes on until the buffer is full or the file
  // ends; a short count therefore means end of file.
  while (done < bytes) {
    ssize_t n = read(ToFd(file), out + done, static_cast<size_t>(bytes - done));
    // A signal interrupted the call before any byte arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t SeekSampleFile(SampleFileHandle file, int32_t offset, int origin) {
  if (!file) return -1;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t at = lseek(ToFd(file), offset, whence);
  // A position beyond 32 bits signed reports -1, although the descriptor has already moved there.
  return at < 0 || at > 0x7FFFFFFF ? -1 : static_cast<int32_t>(at);
}

void CloseSampleFileHandle(SampleFileHandle file) {
  if (file) close(ToFd(file));
}

int SampleFileExists(const char* path) {
  std::string native;
  struct stat st;
  return NativePath(path, &native) && stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

uint32_t ExistingDriveMask() {
  // Bit 0 stands for A: folders on A and C give 1 + 4 = 5.
  uint32_t mask = 0;
  for (int d = 0; d < 26; ++d)
    if (!DriveRoots[d].empty()) mask |= 1u << d;
  return mask;
}

void SetFolderPickerHook(FolderPickerHook hook) { PickerHook = hook; }

int PickSampleFolder(const char* instruction, const char* wantedName, char* folder, int size) {
  // Without a hook the answer is 0 and the folder buffer stays untouched.
  if (!PickerHook) return 0;
  return PickerHook(instruction, wantedName, folder, size);
}
