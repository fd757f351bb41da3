/*
 * Holds the part of the file routines that is the same on each platform: an open is checked,
 * passed to file_platform and, if wanted, its failure is shown to the user. The path helpers look
 * only at the characters of the string and never touch the disk.
 */
#include "base/file_io.h"

#include <cstring>

#include "base/app_state.h"
#include "base/message_dialog.h"

namespace {

bool KnownMode(int mode) {
  return mode == FileModeRead || mode == FileModeWrite || mode == FileModeReadWrite ||
         mode == FileModeCreate;
}

// Only the 26 ASCII letters change; other bytes pass through, whatever the locale.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

FileHandle OpenFileHandle(const char* path, int mode, int report) {
  if (!KnownMode(mode)) return InvalidFileHandle;
  FileHandle handle = path ? file_platform::Open(path, mode) : InvalidFileHandle;
  if (handle == InvalidFileHandle && report) {
    ShowAppMessage(MainWindow, path ? path : "",
                   mode == FileModeCreate ? "Error Creating File" : "Error Opening File",
                   MessageIconExclamation);
  }
  return handle;
}

int FileExists(const char* path) {
  if (!path || !*path) return 0;
  return file_platform::Exists(path);
}

int HasExtension(const char* path, const char* extension) {
  if (!path || !extension) return 0;
  size_t length = std::strlen(path);
  size_t extension_length = std::strlen(extension);
  // Leaves room for the dot and keeps tail[-1] inside the string: "wav" alone fails here, while
  // "a.wav" has its tail at index 2 and the dot at 1.
  if (length <= extension_length) return 0;
  const char* tail = path + length - extension_length;
  if (tail[-1] != '.') return 0;
  for (size_t i = 0; i < extension_length; ++i) {
    if (LowerAscii(tail[i]) != LowerAscii(extension[i])) return 0;
  }
  return 1;
}

int IsTrackToolFile(const char* path) {
  return HasExtension(path, "qx1") || HasExtension(path, "qx2") || HasExtension(path, "qx8");
}

const char* LastPathSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; p && *p; ++p)
    if (*p == '\\' || *p == '/') last = p;
  return last;
}

char* LastPathSeparator(char* path) {
  // The cast selects the const overload; without it this function would call itself forever.
  return const_cast<char*>(LastPathSeparator(static_cast<const char*>(path)));
}

void TidyFileNameCase(char* path) {
  if (!path || !*path) return;
  char* name = path;
  for (char* p = path; *p; ++p) {
    // The colon counts too, so in "C:KICK.WAV" the name starts at K.
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  if (!*name) return;
  for (char* p = name; *p; ++p) {
    // The whole name is checked before anything is written, so "Kick.WAV" stays untouched. A
    // leading digit has no capital: "01KICK.WAV" becomes "01kick.wav".
    if (IsLowerAscii(*p)) return;
  }
  name[0] = UpperAscii(name[0]);
  for (char* p = name + 1; *p; ++p) *p = LowerAscii(*p);
}
