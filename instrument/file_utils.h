// Path, folder and text-file routines of the instrument. Paths are plain texts of at most 319
// characters; every output buffer holds kPathTextSize characters. Each routine accepts a null or
// empty path and then does nothing or answers empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

const size_t kPathTextSize = 320;
const int32_t kMaxFolderFiles = 2048;

// One file name of a folder listing (63 characters and the terminator).
struct FileNameCell {
  char name[64];
};

// The folder of the path without its final separator; a path without separator stays whole.
void PathFolder(const char* path, char* out);
// The part after the last slash or backslash; out is untouched when there is no separator.
void PathFileName(const char* path, char* out);
// The part after the last dot; empty without a dot.
void PathExtension(const char* path, char* out);
// True when the name ends with the extension (given without dot), ignoring case.
bool NameHasExtension(const char* extension, const char* name);
// path becomes path, a slash and part, when the path is not empty and a part is given.
void AppendPathPart(char* path, const char* part);
// A bare file name is put below the current folder when the result stays short enough.
void MakeAbsolutePath(char* path);
void GetCurrentFolder(char* out);
bool SetCurrentFolder(const char* path);
// The folder of a loaded module's file, in a buffer shared by the calls of one thread; null when
// the module's file name cannot be read.
const char* GetModuleFolder(void* module);
bool CreateFolder(const char* path);
// Whether two paths name one file: the same file on disk when both exist, else the same path
// once separators, repeated separators, "." parts and letter case are set aside.
bool SameFilePath(const char* a, const char* b);
// Within text (length bytes, terminated or not), every place that begins with oldFolder
// followed by a separator and a file name becomes newFolder, a backslash and that file name; the
// scan goes on behind it. A rewrite that would not fit the buffer is left out. Answers the number
// of places rewritten.
int32_t RelocateFolderPaths(char* text, const char* oldFolder, const char* newFolder, int32_t length);

// A walk over the current folder's files that carry one of up to three extensions (null or
// empty extensions are skipped). Each call answers a handle and fills found, or answers -1 at
// the end, when the walk is closed.
struct FoundFile {
  char name[260];
};
intptr_t FindFirstFileWithExt(FoundFile* found, const char* e1, const char* e2, const char* e3);
intptr_t FindNextFileWithExt(intptr_t handle, FoundFile* found, const char* e1, const char* e2,
                             const char* e3);

// The names of the folder's matching files, at most kMaxFolderFiles of them, in the order the
// system gives them. Names that do not fit a cell are left out rather than cut.
void ListFolderFiles(const char* folder, FileNameCell* cells, int32_t* count, const char* e1,
                     const char* e2, const char* e3);
// Ascending order, ignoring case.
void SortFileNames(FileNameCell* cells, int32_t count);
// Compares two names ignoring case (ASCII letters).
int CompareNoCase(const char* a, const char* b);
// The file after (forward) or before the path's file among the matching files of its folder, in
// name order: out is the folder, a slash and that name. False with an empty out when there is
// none.
bool FindSiblingFile(bool forward, const char* path, char* out, const char* e1, const char* e2,
                     const char* e3);
// The folder's first ".fxp" file in name order as folder, slash and name; false with an empty
// out when there is none.
bool FirstPresetFile(const char* folder, char* out);

// A file object with line-oriented reading and writing and a copy into a folder.
class PathHolder {
 public:
  PathHolder();
  ~PathHolder();
  PathHolder(const PathHolder&) = delete;
  PathHolder& operator=(const PathHolder&) = delete;

  bool OpenStream(const char* path, const char* mode);
  void CloseStream();

  // Copies the file into the folder under its own name; asks before replacing a file there.
  // The target path, or null when the user said No or the copy failed.
  const char* CopyFileToFolder(const char* path, const char* folder);
  // Exactly size bytes as a text without its line end; -1 without a stream, -2 when fewer arrive.
  int32_t ReadRecordLine(char* buffer, int32_t size);
  // One line (at most maximum - 1 characters) without its line end; -1 without a stream, -2 at
  // the end.
  int32_t ReadTextLine(char* buffer, int32_t maximum);
  // The text and a line feed; -1 without a stream, -2 when the write fails, else 0.
  int32_t WriteTextLine(const char* text);
  // Four bytes; 4 on success, -2 otherwise, -1 without a stream.
  int32_t ReadInt32(void* buffer);

 private:
  FILE* stream_;
  char target_[kPathTextSize];
};

// Provided by the platform's file (file_utils_win.cpp, file_utils_posix.cpp).
bool PlatformCurrentFolder(char* out, size_t size);
bool PlatformSetCurrentFolder(const char* path);
bool PlatformModuleFileName(void* module, char* out, size_t size);
bool PlatformCreateFolder(const char* path);
// True when both paths name existing files that are one and the same (volume and file index,
// or device and inode).
bool PlatformSameFile(const char* a, const char* b);
// The separator the system's own paths use.
char PlatformPathSeparator();
// A walk over one folder's entries (files only, no folders); -1 when it cannot be opened.
intptr_t PlatformOpenFolder(const char* folder);
bool PlatformNextFile(intptr_t walk, char* name, size_t size);
void PlatformCloseFolder(intptr_t walk);
