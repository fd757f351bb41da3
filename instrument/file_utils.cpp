/*
 * Takes paths apart and joins them, lists and sorts folders by extension, rewrites folder names
 * inside text, and copies and reads files through a PathHolder. Path results go into caller
 * buffers of kPathTextSize characters, and a joined path that would not fit is refused rather than
 * cut. Both slash kinds count as separators when a path is split. Finding a neighbouring or first
 * preset builds on the listing and sorting functions, while the Platform calls do the
 * system-specific work.
 */
#include "instrument/file_utils.h"

#include <cctype>
#include <string>

#include <algorithm>
#include <cstring>
#include <vector>

#include "instrument/user_prompt.h"

namespace {

const char kPresetExtension[] = "fxp";

// Copies at most size - 1 characters and terminates.
void CopyText(char* out, size_t size, const char* text) {
  // size must be at least 1, as size - 1 would wrap at 0. With size 4, "abcdef" becomes "abc".
  // memmove allows text to lie inside out.
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memmove(out, text, n);
  out[n] = '\0';
}

// Takes whichever kind of slash comes later, so "a/b\c" splits before "c"; null when there is
// none.
const char* LastSeparator(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  if (!slash) return backslash;
  if (!backslash) return slash;
  return slash > backslash ? slash : backslash;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Empty(const char* text) { return !text || !text[0]; }

// The first n characters compared without regard to ASCII case.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values, which a plain char above 127 may have, hence the
    // cast.
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y || x == 0) return x - y;
  }
  return 0;
}

// Empty extensions are skipped because NameHasExtension would accept every name for them. With all
// three empty nothing matches.
bool MatchesAny(const char* name, const char* e1, const char* e2, const char* e3) {
  const char* extensions[3] = {e1, e2, e3};
  for (const char* e : extensions) {
    if (!Empty(e) && NameHasExtension(e, name)) return true;
  }
  return false;
}

// Joins folder, separator and name into out when it fits; false otherwise.
bool JoinPath(char* out, const char* folder, char separator, const char* name) {
  // out must not overlap folder or name, so callers that extend a path join into a second buffer
  // and copy back.
  const int n = std::snprintf(out, kPathTextSize, "%s%c%s", folder, separator, name);
  if (n < 0 || static_cast<size_t>(n) >= kPathTextSize) {
    out[0] = '\0';
    return false;
  }
  return true;
}

// Lists and sorts a folder's matching files.
std::vector<FileNameCell> SortedFolderFiles(const char* folder, const char* e1, const char* e2,
                                            const char* e3) {
  // ListFolderFiles may fill up to kMaxFolderFiles cells, so all are allocated first and then
  // trimmed to the count found.
  std::vector<FileNameCell> cells(kMaxFolderFiles);
  int32_t count = 0;
  ListFolderFiles(folder, cells.data(), &count, e1, e2, e3);
  cells.resize(static_cast<size_t>(count));
  SortFileNames(cells.data(), count);
  return cells;
}

}  // namespace

// "dir/a.fxp" gives "dir"; a path without a separator is copied whole.
void PathFolder(const char* path, char* out) {
  if (!out) return;
  if (Empty(path)) {
    out[0] = '\0';
    return;
  }
  CopyText(out, kPathTextSize, path);
  char* separator = const_cast<char*>(LastSeparator(out));
  if (separator) *separator = '\0';
}

// Leaves out untouched when the path has no separator, so callers set it to an empty string
// beforehand and test it afterwards.
void PathFileName(const char* path, char* out) {
  if (!out || Empty(path)) return;
  const char* separator = LastSeparator(path);
  if (separator) CopyText(out, kPathTextSize, separator + 1);
}

void PathExtension(const char* path, char* out) {
  if (!out) return;
  out[0] = '\0';
  if (Empty(path)) return;
  const char* dot = std::strrchr(path, '.');
  if (dot) CopyText(out, kPathTextSize, dot + 1);
}

// Compares only the end of the name, ignoring ASCII case. The dot is not checked unless the
// extension includes it.
bool NameHasExtension(const char* extension, const char* name) {
  if (!extension || !name) return false;
  const size_t e = std::strlen(extension);
  const size_t n = std::strlen(name);
  if (n < e) return false;
  const char* tail = name + (n - e);
  for (size_t k = 0; k < e; ++k) {
    if (LowerAscii(tail[k]) != LowerAscii(extension[k])) return false;
  }
  return true;
}

// path must be a buffer of kPathTextSize; it stays unchanged when the joined path would not fit.
void AppendPathPart(char* path, const char* part) {
  if (Empty(path) || !part) return;
  char joined[kPathTextSize];
  if (JoinPath(joined, path, '/', part)) std::memcpy(path, joined, std::strlen(joined) + 1);
}

// Only a bare file name gets the current folder put before it; a path with any separator stays as
// it is.
void MakeAbsolutePath(char* path) {
  if (Empty(path) || LastSeparator(path)) return;
  char folder[kPathTextSize];
  GetCurrentFolder(folder);
  if (!folder[0] || std::strlen(folder) + 1 + std::strlen(path) >= 318) return;
  char joined[kPathTextSize];
  if (JoinPath(joined, folder, '/', path)) std::memcpy(path, joined, std::strlen(joined) + 1);
}

void GetCurrentFolder(char* out) {
  if (!out) return;
  if (!PlatformCurrentFolder(out, kPathTextSize)) out[0] = '\0';
}

bool SetCurrentFolder(const char* path) {
  return !Empty(path) && PlatformSetCurrentFolder(path);
}

const char* GetModuleFolder(void* module) {
  // Each thread has its own buffer, so the returned pointer holds until the same thread calls
  // again.
  thread_local char folder[kPathTextSize];
  char file[kPathTextSize];
  if (!PlatformModuleFileName(module, file, sizeof file) || !file[0]) return nullptr;
  PathFolder(file, folder);
  return folder;
}

bool CreateFolder(const char* path) { return !Empty(path) && PlatformCreateFolder(path); }

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A path for comparison: one separator kind, no repeated separators, no "." parts, no trailing
// separator, lower-case letters.
std::string CanonicalPath(const char* path) {
  // Works on the text alone: "C:\Dir\.\A/" becomes "c:/dir/a". Parts named ".." are not resolved.
  std::string out;
  for (const char* at = path; *at;) {
    if (IsSeparator(*at)) {
      while (IsSeparator(*at)) ++at;
      // Stepping over the dot without writing a slash leaves that to the next separator, so only
      // one is written. A name such as ".x" is kept, since no separator follows its dot.
      if (at[0] == '.' && (IsSeparator(at[1]) || at[1] == '\0')) {
        ++at;
        continue;
      }
      if (*at) out.push_back('/');
      continue;
    }
    const char c = *at++;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

}  // namespace

bool SameFilePath(const char* a, const char* b) {
  if (Empty(a) || Empty(b)) return false;
  return PlatformSameFile(a, b) || CanonicalPath(a) == CanonicalPath(b);
}

// Replaces oldFolder by newFolder wherever a path below it occurs in a block of exactly length
// bytes, zeros included, and returns how many paths were changed. Matching ignores case and needs
// a separator after the folder, so "C:\Old" does not match inside "C:\Older". All work is done on
// a copy that is written back at the end.
int32_t RelocateFolderPaths(char* text, const char* oldFolder, const char* newFolder, int32_t length) {
  if (!text || Empty(oldFolder) || !newFolder || length <= 0) return 0;
  size_t oldLength = std::strlen(oldFolder);
  while (oldLength > 0 && IsSeparator(oldFolder[oldLength - 1])) --oldLength;
  if (oldLength == 0) return 0;
  const size_t size = static_cast<size_t>(length);
  std::string buffer(text, size);
  int32_t rewritten = 0;
  // Separators do not end the name, so subfolders below the old folder are kept in the new path.
  auto endOfName = [](char c) { return c == '\0' || c == '\r' || c == '\n' || c == '"' || c == ';' || c == '|'; };
  for (size_t at = 0; at + oldLength < buffer.size();) {
    if (CompareNoCaseN(buffer.c_str() + at, oldFolder, oldLength) != 0 || !IsSeparator(buffer[at + oldLength])) {
      ++at;
      continue;
    }
    size_t nameStart = at + oldLength;
    while (nameStart < buffer.size() && IsSeparator(buffer[nameStart])) ++nameStart;
    size_t nameEnd = nameStart;
    while (nameEnd < buffer.size() && !endOfName(buffer[nameEnd])) ++nameEnd;
    const std::string name = buffer.substr(nameStart, nameEnd - nameStart);
    const std::string replacement = std::string(newFolder) + "\\" + name;
    std::string next = buffer.substr(0, at) + replacement + buffer.substr(nameEnd);
    // Only zero bytes may fall off the end of the buffer.
    bool fits = true;
    // In 16 bytes holding "C:\A\x.wav" and six zeros, moving to "D:\Long" gives 13 characters and
    // 19 bytes; the three beyond the end are zeros, so it fits. "D:\LongFolder" needs 19
    // characters, "wav" would be lost, and the path is left alone.
    for (size_t k = size; k < next.size(); ++k) fits = fits && next[k] == '\0';
    if (!fits) {
      at = nameEnd;
      continue;
    }
    next.resize(size, '\0');
    buffer.swap(next);
    ++rewritten;
    // Going on behind the replacement keeps a new folder that contains the old one, such as
    // "C:\A\B" for "C:\A", from being rewritten again.
    at += replacement.size();
  }
  std::memcpy(text, buffer.data(), size);
  return rewritten;
}

// Closes the folder itself once no match is left and returns -1, so the caller must close the
// handle only when stopping early.
intptr_t FindNextFileWithExt(intptr_t handle, FoundFile* found, const char* e1, const char* e2,
                             const char* e3) {
  if (handle == -1) return -1;
  char name[sizeof found->name];
  while (PlatformNextFile(handle, name, sizeof name)) {
    if (MatchesAny(name, e1, e2, e3)) {
      if (found) CopyText(found->name, sizeof found->name, name);
      return handle;
    }
  }
  PlatformCloseFolder(handle);
  return -1;
}

intptr_t FindFirstFileWithExt(FoundFile* found, const char* e1, const char* e2, const char* e3) {
  return FindNextFileWithExt(PlatformOpenFolder("."), found, e1, e2, e3);
}

void ListFolderFiles(const char* folder, FileNameCell* cells, int32_t* count, const char* e1,
                     const char* e2, const char* e3) {
  if (!count) return;
  *count = 0;
  if (Empty(folder) || !cells) return;
  // The folder is walked by its path: changing the process's current folder would move it
  // under the host's other threads.
  const intptr_t walk = PlatformOpenFolder(folder);
  if (walk == -1) return;
  char name[260];
  // cells must have room for kMaxFolderFiles entries. The count is tested first, so no further
  // entry is read once the list is full.
  while (*count < kMaxFolderFiles && PlatformNextFile(walk, name, sizeof name)) {
    if (!MatchesAny(name, e1, e2, e3)) continue;
    if (std::strlen(name) >= sizeof cells[0].name) continue;  // a cut name would name no file
    CopyText(cells[*count].name, sizeof cells[0].name, name);
    ++*count;
  }
  PlatformCloseFolder(walk);
}

int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Bytes are compared as unsigned, so characters above 127 sort after ASCII whatever the sign
    // of char.
    const unsigned char x = static_cast<unsigned char>(LowerAscii(*a));
    const unsigned char y = static_cast<unsigned char>(LowerAscii(*b));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

void SortFileNames(FileNameCell* cells, int32_t count) {
  if (!cells || count < 2) return;
  // Names that differ only in case compare equal, and the stable sort keeps them in the order
  // listed.
  std::stable_sort(cells, cells + count, [](const FileNameCell& a, const FileNameCell& b) {
    return CompareNoCase(a.name, b.name) < 0;
  });
}

// Finds the neighbour by name order, so forward the file itself need not exist any more. With a,
// b, c and the path at b, forward skips a and b and takes c; backward remembers a, stops at b and
// returns a. There is no wrap-around: past the end the result is false and out is empty.
bool FindSiblingFile(bool forward, const char* path, char* out, const char* e1, const char* e2,
                     const char* e3) {
  if (!out) return false;
  out[0] = '\0';
  if (Empty(path) || Empty(e1)) return false;
  char folder[kPathTextSize];
  char fileName[kPathTextSize] = "";
  PathFolder(path, folder);
  PathFileName(path, fileName);
  const std::vector<FileNameCell> names = SortedFolderFiles(folder, e1, e2, e3);

  const char* found = nullptr;
  if (forward) {
    for (const FileNameCell& cell : names) {
      if (CompareNoCase(cell.name, fileName) > 0) {
        found = cell.name;
        break;
      }
    }
  } else {
    const char* smaller = nullptr;
    for (const FileNameCell& cell : names) {
      if (CompareNoCase(cell.name, fileName) < 0) {
        smaller = cell.name;
        continue;
      }
      found = smaller;
      break;
    }
  }
  return found && JoinPath(out, folder, '/', found);
}

bool FirstPresetFile(const char* folder, char* out) {
  if (!out) return false;
  out[0] = '\0';
  if (Empty(folder)) return false;
  const std::vector<FileNameCell> names =
      SortedFolderFiles(folder, kPresetExtension, nullptr, nullptr);
  return !names.empty() && JoinPath(out, folder, '/', names.front().name);
}

PathHolder::PathHolder() : stream_(nullptr) { target_[0] = '\0'; }

PathHolder::~PathHolder() { CloseStream(); }

// A holder has one stream at a time; opening closes the previous one even when the new open fails.
bool PathHolder::OpenStream(const char* path, const char* mode) {
  CloseStream();
  if (Empty(path) || Empty(mode)) return false;
  stream_ = std::fopen(path, mode);
  return stream_ != nullptr;
}

void PathHolder::CloseStream() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
}

// Returns the target path held in this object, so the next copy overwrites it; null means refused
// or failed. If source and target are the same file, its path is returned without copying.
const char* PathHolder::CopyFileToFolder(const char* path, const char* folder) {
  if (Empty(path) || Empty(folder)) return nullptr;
  char name[kPathTextSize] = "";
  PathFileName(path, name);
  if (!name[0]) CopyText(name, sizeof name, path);
  if (!JoinPath(target_, folder, PlatformPathSeparator(), name)) return nullptr;
  // The same file under another spelling (a trailing separator, mixed separators, other
  // letter case): nothing to copy, and opening the target for writing would empty the source.
  if (SameFilePath(target_, path)) return target_;

  // Opening for reading only tests whether the target exists, and the user must agree before it is
  // replaced.
  if (FILE* existing = std::fopen(target_, "rb")) {
    std::fclose(existing);
    if (!InstrumentPrompt().AskYesNo(target_, "File already exists. Overwrite ?")) return nullptr;
  }
  FILE* source = std::fopen(path, "rb");
  if (!source) return nullptr;
  // Checked again with the source open, just before the target is truncated.
  if (SameFilePath(target_, path)) {
    std::fclose(source);
    return target_;
  }
  FILE* target = std::fopen(target_, "wb");
  if (!target) {
    std::fclose(source);
    return nullptr;
  }
  bool ok = true;
  char block[1024];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, source)) > 0) {
    if (std::fwrite(block, 1, got, target) != got) {
      ok = false;
      break;
    }
  }
  if (std::ferror(source)) ok = false;
  std::fclose(source);
  // Buffered bytes may be written only at the close, so a full disk can first show here.
  if (std::fclose(target) != 0) ok = false;
  // A failed copy is not answered as a copy.
  return ok ? target_ : nullptr;
}

namespace {

// Removes a trailing line feed, then a carriage return, then a line feed.
int32_t StripLineEnd(char* text) {
  // "ab\r\n" loses the line feed, then the carriage return, and gives 2.
  size_t n = std::strlen(text);
  if (n && text[n - 1] == '\n') text[--n] = '\0';
  if (n && text[n - 1] == '\r') text[--n] = '\0';
  if (n && text[n - 1] == '\n') text[--n] = '\0';
  return static_cast<int32_t>(n);
}

}  // namespace

// Reads a record of exactly size bytes. The last byte is overwritten by the terminator, so a
// record of 8 holds at most 7 characters. Returns the text length, -1 without a stream and -2 for
// bad arguments or a short read.
int32_t PathHolder::ReadRecordLine(char* buffer, int32_t size) {
  if (!stream_) return -1;
  if (!buffer || size <= 0) return -2;
  if (std::fread(buffer, 1, static_cast<size_t>(size), stream_) != static_cast<size_t>(size)) {
    return -2;
  }
  buffer[size - 1] = '\0';
  return StripLineEnd(buffer);
}

int32_t PathHolder::ReadTextLine(char* buffer, int32_t maximum) {
  if (!stream_) return -1;
  if (!buffer || maximum < 2) return -2;
  // A line longer than maximum - 1 characters is not skipped; the next call returns its rest.
  if (!std::fgets(buffer, maximum, stream_)) return -2;
  return StripLineEnd(buffer);
}

int32_t PathHolder::WriteTextLine(const char* text) {
  if (!stream_) return -1;
  if (!text) return -2;
  if (std::fputs(text, stream_) < 0 || std::fputc('\n', stream_) == EOF) return -2;
  return 0;
}

int32_t PathHolder::ReadInt32(void* buffer) {
  if (!stream_) return -1;
  if (!buffer) return -2;
  // The four bytes are stored in file order without swapping; buffer must have room for them.
  return std::fread(buffer, 1, 4, stream_) == 4 ? 4 : -2;
}
