// The file lists' rules: the installation's own folders that no list shows, the browser's labels
// (known extensions hidden), the Track Tools folder and the shell's names of path heads.
#include "browser/file_list_rules.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "browser/track_tools.h"
#include "base/file_io.h"
#include "song/song_file.h"

namespace {

// Compares and rewrites paths as text to decide which folders a list hides, which label a file
// gets and how a favourite's path reads; only TrackToolProgramOf opens a file. Folder comparisons
// end in SameFolderPath, which works on lengths without final separators and on characters that
// match in either case and with either slash. Functions that return a bool and fill a buffer
// answer false when the result does not fit, rather than cutting it.
bool ListIsSeparator(char c) { return c == '\\' || c == '/'; }

// The length of a path without its final separators.
size_t ListTrimmed(const char* path) {
  // "C:\Songs\" gives 8, the length of "C:\Songs". One character is always left of a path made
  // only of separators, so the root "\" does not become empty.
  size_t n = std::strlen(path);
  while (n > 1 && ListIsSeparator(path[n - 1])) --n;
  return n;
}

bool SameChar(char a, char b) {
  if (ListIsSeparator(a) && ListIsSeparator(b)) return true;
  // tolower is undefined for negative values, which accented letters have where char is signed;
  // hence the casts.
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool SameNameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (!SameChar(*a, *b)) return false;
  // The loop stops at the end of the shorter name, so the two are equal only if both have ended.
  return *a == *b;
}

// Whether folder is base followed by sub (each a final separator or not).
bool IsSubfolder(const char* folder, const char* base, const char* sub) {
  if (!folder || !base || !base[0]) return false;
  char joined[600];
  // The base is trimmed so that exactly one separator joins the parts: "D:\Data\" and "Track
  // Tools" give "D:\Data\Track Tools".
  const size_t n = ListTrimmed(base);
  const int written = std::snprintf(joined, sizeof joined, "%.*s\\%s", static_cast<int>(n), base, sub);
  if (written <= 0 || static_cast<size_t>(written) >= sizeof joined) return false;
  // An empty sub asks whether folder is the base itself.
  return SameFolderPath(folder, sub[0] ? joined : base);
}

}  // namespace

bool SameFolderPath(const char* a, const char* b) {
  if (!a || !b || !a[0] || !b[0]) return false;
  // Equal lengths are required first, so a parent does not match its subfolder. Nothing is
  // resolved on disk: two spellings of one folder, such as a short and a long name, count as
  // different.
  const size_t na = ListTrimmed(a), nb = ListTrimmed(b);
  if (na != nb) return false;
  for (size_t i = 0; i < na; ++i)
    if (!SameChar(a[i], b[i])) return false;
  return true;
}

// Both name and place must fit: a "Controls" folder anywhere else stays visible. Whether the item
// really is a folder is left to the caller.
bool IsHiddenSpecialFolder(const char* folder, const char* name, const char* dataFolder, int mode) {
  if (!name || !name[0]) return false;
  if (SameNameIgnoringCase(name, "VstPlugins")) return IsSubfolder(folder, dataFolder, "");
  const bool bitmaps = SameNameIgnoringCase(name, "Bitmaps") && mode != 98;
  if (bitmaps || SameNameIgnoringCase(name, "Controls")) return IsSubfolder(folder, dataFolder, "Colour Schemes");
  return false;
}

void BrowserListLabel(const char* fileName, bool showAudioExtensions, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!fileName) return;
  const bool keep = showAudioExtensions &&
                    (HasExtension(fileName, "wav") || HasExtension(fileName, "mp3") || HasExtension(fileName, "mid"));
  GetFileNamePart(out, fileName, keep ? 1 : 0, size);
}

bool IsTrackToolsFolder(const char* folder, const char* dataFolder) {
  return IsSubfolder(folder, dataFolder, "Track Tools");
}

// The first head that fits wins, so a nested folder has to stand before its parent in names. A
// result that does not fit ends the search with out emptied.
bool ShellHeadDisplayName(const char* path, const ShellFolderName* names, int count, char* out, size_t size) {
  if (!path || !names || !out || size == 0) return false;
  for (int i = 0; i < count; ++i) {
    const char* head = names[i].path;
    if (!head || !head[0] || !names[i].name || !names[i].name[0]) continue;
    // The comparison covers the trimmed head and then requires a separator or the end: "C:\Docs"
    // is no head of "C:\Docs2\a", where a "2" follows.
    const size_t n = ListTrimmed(head);
    size_t k = 0;
    while (k < n && path[k] && SameChar(path[k], head[k])) ++k;
    // The head must end at a separator of the path (or at its end).
    if (k != n || (path[n] && !ListIsSeparator(path[n]))) continue;
    const char* rest = path + n;
    while (ListIsSeparator(*rest)) ++rest;
    const size_t restLength = ListTrimmed(rest);
    const int written = restLength && rest[0]
                            ? std::snprintf(out, size, "%s\\%.*s", names[i].name, static_cast<int>(restLength), rest)
                            : std::snprintf(out, size, "%s", names[i].name);
    if (written <= 0 || static_cast<size_t>(written) >= size) {
      out[0] = '\0';
      return false;
    }
    return true;
  }
  return false;
}

bool NetworkShareOf(const char* path, char* out, size_t size) {
  if (!path || !out || size == 0) return false;
  // Exactly two separators and then a server name are required.
  if (!ListIsSeparator(path[0]) || !ListIsSeparator(path[1]) || ListIsSeparator(path[2]) || !path[2]) return false;
  const char* server = path + 2;
  const char* p = server;
  while (*p && !ListIsSeparator(*p)) ++p;
  // "\\server" and "\\server\" name no share and are refused.
  if (!*p || !p[1] || ListIsSeparator(p[1])) return false;
  const char* share = p + 1;
  const char* end = share;
  while (*end && !ListIsSeparator(*end)) ++end;
  // Counted from the start of path, so the two leading separators are copied along.
  const size_t n = static_cast<size_t>(end - path);
  if (n >= size) return false;
  std::memcpy(out, path, n);
  out[n] = '\0';
  return true;
}

bool TrackToolProgramOf(const char* toolPath, char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (!toolPath || !toolPath[0]) return false;
  uint8_t bytes[TrackToolFileSize];
  const FileHandle f = OpenFileHandle(toolPath, FileModeRead, 0);
  if (f == InvalidFileHandle) return false;
  // The count really read goes to the parser, which can then tell a short file from a whole one.
  const uint32_t n = ReadFileBytes(f, bytes, sizeof bytes);
  CloseFileHandle(f);
  TrackToolRecord tool;
  if (!ParseTrackToolFile(bytes, n, &tool) || !tool.program[0]) return false;
  const int written = std::snprintf(out, size, "%s", tool.program);
  if (written <= 0 || static_cast<size_t>(written) >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}
