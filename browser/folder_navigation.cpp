// The browser's folder navigation without a window: which sibling folder or drive "Left" and
// "Right" go to, how a favourite reads in the combo box and how a long path is shortened to its
// width.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "browser/folder_navigation.h"
#include "base/app_state.h"
#include "plugins/host_platform.h"

namespace {

// Works out folder names and neighbours as plain text, asking the system only for folder listings
// and file attributes. NeighbourFolderOf splits a folder into parent and name, has
// ListNeighbourFolders gather the siblings through the CollectNeighbour callback, and lets
// ChooseNeighbourName pick one, wrapping round at the ends. Drives are chosen separately from a
// bit mask. The remaining functions prepare paths for display. Names are compared without regard
// to case, and both slash characters count as separators.
bool NavIsSeparator(char c) { return c == '\\' || c == '/'; }

// Gives -1, 0 or 1. A name that is the beginning of another sorts first, since its terminator is
// lower than any letter: "Loop" comes before "Loops".
int CompareIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = std::tolower(static_cast<unsigned char>(*a));
    int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

bool NavBeginsWith(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// The length of a folder without its final separator (a drive root keeps it).
size_t TrimmedLength(const char* folder) {
  size_t n = std::strlen(folder);
  if (n > 1 && NavIsSeparator(folder[n - 1]) && !IsDriveRoot(folder)) --n;
  return n;
}

// Carries the state of one listing through the callback's untyped context pointer.
struct NeighbourListing {
  char (*out)[FolderPathSize];
  int max;
  int count;
  bool inProgramFolder;
  // Must end in a separator, because names are appended to it directly.
  const char* parent;
};

// Returns true for an entry that was stored or passed over, and false when a further folder finds
// the table full.
bool CollectNeighbour(void* context, const char* name, bool isFolder) {
  auto* listing = static_cast<NeighbourListing*>(context);
  // The dot test drops "." and ".." together with folders whose names begin with a dot.
  if (!isFolder || name[0] == '.') return true;
  if (listing->inProgramFolder && CompareIgnoringCase(name, "vstplugins") == 0) return true;
  char path[FolderPathSize * 2];
  std::snprintf(path, sizeof path, "%s%s", listing->parent, name);
  if (IsHiddenOrSystemFile(path)) return true;
  // A name that does not fit a row is left out, as a shortened one would denote a different
  // folder.
  if (std::strlen(name) >= FolderPathSize) return true;
  if (listing->count >= listing->max) return false;
  std::snprintf(listing->out[listing->count++], FolderPathSize, "%s", name);
  return true;
}

}  // namespace

// "C:\" and "/" are roots, "C:" alone is not. The tests run left to right and stop at the first
// mismatch, so a short text is not read past its terminator.
bool IsDriveRoot(const char* path) {
  if (!path) return false;
  if (path[0] == '/' && path[1] == '\0') return true;
  return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && NavIsSeparator(path[2]) &&
         path[3] == '\0';
}

// Keeps the last separator: in "C:\Music\a.wav" it is at index 8, so 9 characters are copied,
// "C:\Music\". The result is empty when there is no separator or the part does not fit.
void FolderPartOf(const char* path, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!path) return;
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (NavIsSeparator(*p)) last = p;
  if (!last) return;
  size_t n = static_cast<size_t>(last - path) + 1;
  if (n >= size) return;
  std::memcpy(out, path, n);
  out[n] = '\0';
}

// Shortens a favourite below the desktop to the part after it; otherwise one in the data folder
// loses that folder's parent. With the data folder "C:\Apps\Seq\", "C:\Apps\Seq\Samples\" reads
// "Seq\Samples".
void FavouriteDisplayName(const char* favourite, const char* desktop, const char* dataFolder, char* out,
                          size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!favourite) return;
  const char* shown = favourite;
  char parent[FolderPathSize] = "";
  if (desktop && desktop[0]) {
    char desk[FolderPathSize];
    std::snprintf(desk, sizeof desk, "%s", desktop);
    size_t n = std::strlen(desk);
    // The added separator stops "C:\Desktop" from matching "C:\Desktop2\".
    if (n && !NavIsSeparator(desk[n - 1]) && n + 1 < sizeof desk) desk[n++] = '\\', desk[n] = '\0';
    // The second condition leaves the desktop folder itself at full length, since nothing would
    // remain of it.
    if (NavBeginsWith(favourite, desk) && favourite[n]) shown = favourite + n;
  }
  if (shown == favourite && dataFolder && dataFolder[0]) {
    // The data folder's parent: the data folder itself then reads as its own name.
    char data[FolderPathSize];
    std::snprintf(data, sizeof data, "%s", dataFolder);
    size_t n = TrimmedLength(data);
    // With its separator still on, FolderPartOf would return the data folder again and not its
    // parent.
    data[n] = '\0';
    FolderPartOf(data, parent, sizeof parent);
    if (parent[0] && NavBeginsWith(favourite, dataFolder) && NavBeginsWith(favourite, parent))
      shown = favourite + std::strlen(parent);
  }
  std::snprintf(out, size, "%s", shown);
  size_t n = std::strlen(out);
  if (n > 3 && NavIsSeparator(out[n - 1])) out[n - 1] = '\0';
}

// Replaces leading folders with two dots until the text fits, keeping the drive:
// "C:\Music\Loops\Drums" is tried as "C:..\Music\Loops\Drums", then "C:..\Loops\Drums", then
// "C:..\Drums". A text that fits already is not changed.
void ShortenPathForWidth(char* text, size_t size, int width, TextWidthFn widthOf, void* context) {
  if (!text || size < 4 || !widthOf || widthOf(context, text) <= width) return;
  const bool drive = std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
  char head[3] = "";
  const char* rest = text;
  if (drive) {
    head[0] = text[0];
    head[1] = ':';
    rest = text + 2;
  }
  char remaining[FolderPathSize * 2];
  std::snprintf(remaining, sizeof remaining, "%s", rest);
  char shortened[FolderPathSize * 2 + 8];
  std::snprintf(shortened, sizeof shortened, "%s..%s", head, remaining);
  // Drop leading characters up to the next separator while too wide and a separator remains after
  // the first character.
  while (widthOf(context, shortened) > width) {
    const char* next = nullptr;
    // Starts at the second character to step over the separator that remaining usually begins
    // with; otherwise the same place would be found each time.
    for (const char* p = remaining + 1; *p; ++p)
      if (NavIsSeparator(*p)) {
        next = p;
        break;
      }
    // The last folder name stays whole even when it is still too wide.
    if (!next) break;
    std::memmove(remaining, next, std::strlen(next) + 1);
    std::snprintf(shortened, sizeof shortened, "%s..%s", head, remaining);
  }
  std::snprintf(text, size, "%s", shortened);
}

// One pass over names in any order: best is the closest name on the wanted side, extreme the one
// to wrap to. For Bass, Drums and Keys, next after Drums is Keys, and next after Keys is Bass.
// Gives -1 for an empty list.
int ChooseNeighbourName(const char* const* names, int count, const char* current, bool next) {
  int best = -1, extreme = -1;
  for (int i = 0; i < count; ++i) {
    const int order = CompareIgnoringCase(names[i], current);
    if (next) {
      if (order > 0 && (best < 0 || CompareIgnoringCase(names[i], names[best]) < 0)) best = i;
      if (extreme < 0 || CompareIgnoringCase(names[i], names[extreme]) < 0) extreme = i;
    } else {
      if (order < 0 && (best < 0 || CompareIgnoringCase(names[i], names[best]) > 0)) best = i;
      if (extreme < 0 || CompareIgnoringCase(names[i], names[extreme]) > 0) extreme = i;
    }
  }
  return best >= 0 ? best : extreme;
}

// Bit 0 of drives stands for A. The last of the 24 steps comes back to the starting letter, so a
// sole drive yields itself; -1 means no drive from C onwards.
int ChooseNeighbourDrive(uint32_t drives, int current, bool next) {
  // A and B are left out: floppy drives that ask for a disk.
  constexpr int kFirst = 2, kLetters = 26;
  const int span = kLetters - kFirst;
  int at = current < kFirst || current >= kLetters ? kFirst : current;
  for (int step = 1; step <= span; ++step) {
    // Adding span * 2 keeps the left side of % positive when going back: from C, one step gives 47
    // % 24 = 23, which is Z.
    int offset = next ? (at - kFirst + step) % span : (at - kFirst - step + span * 2) % span;
    int letter = kFirst + offset;
    if (drives & (1u << letter)) return letter;
  }
  return -1;
}

int ListNeighbourFolders(const char* parent, char (*out)[FolderPathSize], int max) {
  if (!parent || !out || max <= 0) return 0;
  char folder[FolderPathSize];
  std::snprintf(folder, sizeof folder, "%s", parent);
  size_t n = std::strlen(folder);
  if (n && !NavIsSeparator(folder[n - 1]) && n + 1 < sizeof folder) folder[n++] = PathSeparator, folder[n] = '\0';
  // The whole text is compared, separator included, so ProgramFolder has to end in the same one to
  // be recognised.
  NeighbourListing listing{out, max, 0, CompareIgnoringCase(folder, ProgramFolder) == 0, folder};
  // Listed without the final separator ("C:" for a drive root); the root "/" stays as it is.
  char listed[FolderPathSize];
  std::snprintf(listed, sizeof listed, "%s", folder);
  if (n > 1) listed[n - 1] = '\0';
  if (!ListFolder(listed, "", CollectNeighbour, &listing)) return 0;
  return listing.count;
}

// False, with out empty, for a folder without a neighbour to go to: a drive root, the desktop
// itself or an only child.
bool NeighbourFolderOf(const char* folder, bool next, const char* desktop, char* out, size_t size) {
  if (!folder || !out || size == 0) return false;
  out[0] = '\0';
  char current[FolderPathSize];
  std::snprintf(current, sizeof current, "%s", folder);
  size_t n = TrimmedLength(current);
  current[n] = '\0';
  if (n <= 3) return false;
  if (desktop && desktop[0]) {
    char desk[FolderPathSize];
    std::snprintf(desk, sizeof desk, "%s", desktop);
    desk[TrimmedLength(desk)] = '\0';
    if (CompareIgnoringCase(desk, current) == 0) return false;
  }
  char parent[FolderPathSize];
  FolderPartOf(current, parent, sizeof parent);
  if (!parent[0]) return false;
  const char* name = current + std::strlen(parent);
  constexpr int kMaxSiblings = 1024;
  // Static because 1024 path rows are a lot for the stack. The calls share it, so two must not run
  // at the same time.
  static char siblings[kMaxSiblings][FolderPathSize];
  const int count = ListNeighbourFolders(parent, siblings, kMaxSiblings);
  const char* names[kMaxSiblings];
  for (int i = 0; i < count; ++i) names[i] = siblings[i];
  const int chosen = ChooseNeighbourName(names, count, name, next);
  // An only sibling wraps round to itself, which counts as no neighbour.
  if (chosen < 0 || CompareIgnoringCase(names[chosen], name) == 0) return false;
  const int written = std::snprintf(out, size, "%s%s%c", parent, names[chosen], PathSeparator);
  if (written <= 0 || static_cast<size_t>(written) >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}
