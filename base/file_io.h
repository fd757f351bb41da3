// The program's file routines: every file is opened, read, written, positioned and closed through
// these, and an open can report its failure in the same words everywhere. Beside them a few small
// path and selection helpers shared by every part of the program.
#pragma once

#include <cstdint>

// A file handle: the Windows file handle on Windows, a file descriptor natively; -1 is invalid.
using FileHandle = intptr_t;
constexpr FileHandle InvalidFileHandle = -1;

// Open modes of OpenFileHandle. Modes 0 to 2 open an existing file only; 4096 creates the file or
// empties an existing one. Modes 1, 2 and 4096 share the file with nobody; mode 0 shares it for
// reading.
enum : int {
  FileModeRead = 0,
  FileModeWrite = 1,
  FileModeReadWrite = 2,
  FileModeCreate = 4096,
};

// Origins of SeekFile, as the Windows call numbers them.
enum : int {
  SeekFromBegin = 0,
  SeekFromCurrent = 1,
  SeekFromEnd = 2,
};

// Opens path in mode; returns the handle or -1. When the open fails and report is non-zero, the
// path is shown in a message titled "Error Creating File" (mode 4096) or "Error Opening File"
// with the exclamation icon. An unknown mode fails without opening anything or reporting.
FileHandle OpenFileHandle(const char* path, int mode, int report);
// The number of bytes read (fewer at the end of the file), 0 on failure.
uint32_t ReadFileBytes(FileHandle handle, void* buffer, uint32_t count);
// The number of bytes written, 0 on failure.
uint32_t WriteFileBytes(FileHandle handle, const void* buffer, uint32_t count);
// A 32-bit seek from origin; returns the new position, or -1 with the position unchanged when it
// would fall before the start or beyond 32 bits.
int64_t SeekFile(FileHandle handle, int32_t distance, int origin);
// Closes the handle; -1 is ignored.
void CloseFileHandle(FileHandle handle);
// 1 when path is not empty and names an existing file (not a folder), else 0.
int FileExists(const char* path);

// 1 when path ends, ignoring case, in "." + extension (extension given without its dot) and is
// longer than that, else 0.
int HasExtension(const char* path, const char* extension);
// 1 for a Track Tools file: ".qx1", ".qx2" or ".qx8".
int IsTrackToolFile(const char* path);
// Rewrites in place a file name written all in capitals ("KICK.WAV") as "Kick.wav"; the folder
// part and names with any lower-case letter stay as they are.
void TidyFileNameCase(char* path);
// The last folder separator of a path, '\\' or '/' (Windows takes both), or null without one.
const char* LastPathSeparator(const char* path);
char* LastPathSeparator(char* path);

// The platform's file calls behind the routines above.
namespace file_platform {
// Opens with one of the four modes; -1 on failure.
FileHandle Open(const char* path, int mode);
// 1 when a non-empty path names an existing file that is not a folder.
int Exists(const char* path);
}  // namespace file_platform
