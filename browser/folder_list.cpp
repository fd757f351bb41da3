// The folder list: the favourite folders the browser offers and the folder in which a file of
// each kind was last chosen, read from "folderlist.dat" (or the older "folders.dat") in the data
// folder at start-up and written back at exit. Every count and entry of the file is bounded by
// the file's length and every entry is terminated before it is used; a list written under
// another data folder has its paths moved to the current one.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/file_dialog.h"
#include "browser/folder_list.h"
#include "browser/folder_navigation.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/profile_store.h"
#include "base/safe_replace.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_state.h"

// Keeps two tables of fixed-size path rows in memory between LoadFolderList and SaveFolderList:
// the favourites, in a heap array that grows, and one last-used folder per file kind. Loading
// reads the file, moves old paths, supplies defaults, drops vanished favourites and then sets
// FolderListLoaded; the functions that add, toggle or look up work on the tables alone. Saving
// writes both tables, frees them and clears the flag, so changes reach the disk only there.
// WriteFolderList and LoadFolderList must agree on the order and size of the records.
char (*FavouriteFolders)[FolderPathSize] = nullptr;
// The rows in use; g_favouriteCapacity holds the rows allocated, which may be more.
int32_t FavouriteCount = 0;
// FolderKindCount rows indexed by kind, null before loading and after saving, so its users test
// the pointer first.
char (*LastFolders)[FolderPathSize] = nullptr;
int16_t FolderListLoaded = 0;

// The position of a key is the kind's index in LastFolders and in the file's last records, so
// reordering the keys would attach old lists' folders to other kinds.
const char* const FolderKindKeys[FolderKindCount] = {"wav", "trk", "rwav", "swav", "mid", "set",
                                                     "mpl", "app", "bmp",  "ins",  "seq", "fxq",
                                                     "strk", "exe", "bst", "fxp"};

namespace {

// Favourites are kept in a heap array that grows in steps.
int32_t g_favouriteCapacity = 0;

bool FolderListEndsInSeparator(const char* path) {
  size_t n = std::strlen(path);
  return n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/');
}

void CopyFolderText(char* out, size_t size, const char* from) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "%s", from ? from : "");
}

// Makes room for at least wanted rows by doubling from 16, so 17 rows allocate 32. On failure the
// old table and its capacity stay valid.
bool GrowFavourites(int32_t wanted) {
  if (wanted <= g_favouriteCapacity) return true;
  int32_t capacity = g_favouriteCapacity ? g_favouriteCapacity : 16;
  while (capacity < wanted) capacity *= 2;
  // The result goes to a separate pointer because a failed realloc returns null while the old
  // block is still owned.
  void* grown = std::realloc(FavouriteFolders, static_cast<size_t>(capacity) * FolderPathSize);
  if (!grown) return false;
  FavouriteFolders = static_cast<char (*)[FolderPathSize]>(grown);
  g_favouriteCapacity = capacity;
  return true;
}

// Count and capacity are reset with the pointers; a capacity left over would let GrowFavourites
// report room in a null table.
void FreeFolderTables() {
  std::free(FavouriteFolders);
  std::free(LastFolders);
  FavouriteFolders = nullptr;
  LastFolders = nullptr;
  FavouriteCount = 0;
  g_favouriteCapacity = 0;
}

// An index outside 0 to FavouriteCount appends. When the table cannot grow, the list stays as it
// was.
void InsertFavourite(int index, const char* folder) {
  if (!GrowFavourites(FavouriteCount + 1)) return;
  if (index < 0 || index > FavouriteCount) index = FavouriteCount;
  // The rows overlap, hence memmove: with 3 favourites and index 1, rows 1 and 2 move to 2 and 3.
  // Appending moves nothing.
  std::memmove(FavouriteFolders[index + 1], FavouriteFolders[index],
               static_cast<size_t>(FavouriteCount - index) * FolderPathSize);
  std::memset(FavouriteFolders[index], 0, FolderPathSize);
  CopyFolderText(FavouriteFolders[index], FolderPathSize, folder);
  ++FavouriteCount;
}

// A folder as a favourite: a separator added when it is longer than three characters.
bool FavouriteForm(const char* path, char* out, size_t size) {
  // snprintf returns the full length the path needs, so a path that does not fit is refused
  // instead of being stored cut.
  int n = std::snprintf(out, size, "%s", path);
  if (n <= 0 || static_cast<size_t>(n) >= size) return false;
  if (n > 3 && !FolderListEndsInSeparator(out)) {
    if (static_cast<size_t>(n) + 1 >= size) return false;
    out[n] = PathSeparator;
    out[n + 1] = '\0';
  }
  return true;
}

bool FolderListTextsEqual(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
    if (!*a) return true;
  }
}

// A text shorter than the prefix fails at its own terminator, so nothing past its end is read; an
// empty prefix matches any text.
bool BeginsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// Reads one char[256] entry; a short read leaves the rest zero. Always terminated.
void ReadFolderEntry(FileHandle file, char* entry) {
  std::memset(entry, 0, FolderPathSize);
  ReadFileBytes(file, entry, FolderPathSize);
  entry[FolderPathSize - 1] = '\0';
}

// Record order: magic, version, data folder, favourite count, the favourites, then one folder per
// kind. The two numbers are written low byte first whatever the machine's byte order, as the
// loader assembles them.
void WriteFolderList(const char* path, const char* dataFolder) {
  SafeFileWrite write{};
  if (!BeginSafeFileWrite(&write, path)) return;
  char entry[FolderPathSize];
  const uint8_t version[2] = {static_cast<uint8_t>(FolderListVersion & 0xff),
                              static_cast<uint8_t>(FolderListVersion >> 8)};
  SafeWriteBytes(&write, FolderListMagic, sizeof FolderListMagic);
  SafeWriteBytes(&write, version, sizeof version);
  std::memset(entry, 0, sizeof entry);
  CopyFolderText(entry, sizeof entry, dataFolder);
  SafeWriteBytes(&write, entry, sizeof entry);
  const uint32_t count = static_cast<uint32_t>(FavouriteCount);
  const uint8_t n[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                        static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
  SafeWriteBytes(&write, n, sizeof n);
  for (int32_t i = 0; i < FavouriteCount; ++i) {
    // Cleared for each row so that the bytes after a short path are zero and not the tail of a
    // longer one before it.
    std::memset(entry, 0, sizeof entry);
    CopyFolderText(entry, sizeof entry, FavouriteFolders[i]);
    SafeWriteBytes(&write, entry, sizeof entry);
  }
  for (int k = 0; k < FolderKindCount; ++k) {
    std::memset(entry, 0, sizeof entry);
    // Without the table the rows are still written, empty, which keeps the number of records
    // fixed.
    if (LastFolders) CopyFolderText(entry, sizeof entry, LastFolders[k]);
    SafeWriteBytes(&write, entry, sizeof entry);
  }
  CommitSafeFileWrite(&write);
}

}  // namespace

// Exchanges a leading prefix, ignoring case: with "C:\Old\" replaced by "D:\New\",
// "c:\old\Samples\" becomes "D:\New\Samples\". The path is left untouched when it has another
// beginning or the result would not fit in size.
bool ReplaceFolderPrefix(char* path, size_t size, const char* prefix, const char* with) {
  if (!path || !prefix || !with || !prefix[0] || !BeginsWithIgnoringCase(path, prefix)) return false;
  char result[FolderPathSize * 2];
  // Built in its own buffer because the tail being copied still lies in path.
  int n = std::snprintf(result, sizeof result, "%s%s", with, path + std::strlen(prefix));
  if (n < 0 || static_cast<size_t>(n) >= size || static_cast<size_t>(n) >= sizeof result) return false;
  std::memcpy(path, result, static_cast<size_t>(n) + 1);
  return true;
}

void LoadFolderList() {
  // A second load would throw away the changes made since the first.
  if (FolderListLoaded) return;
  char data[260];
  GetDataFolder(data);
  data[sizeof data - 1] = '\0';
  char path[320];
  std::snprintf(path, sizeof path, "%sfolderlist.dat", data);
  if (!FileExists(path)) std::snprintf(path, sizeof path, "%sfolders.dat", data);
  char savedData[FolderPathSize];
  // Starts as the current data folder, so a file that names no folder of its own causes no moving
  // of paths.
  CopyFolderText(savedData, sizeof savedData, data);

  FreeFolderTables();
  // Zeroed, so each kind reads as having no folder until a row is filled. If this fails,
  // FolderListLoaded stays 0 and SaveFolderList will not write over the existing file.
  LastFolders = static_cast<char (*)[FolderPathSize]>(std::calloc(FolderKindCount, FolderPathSize));
  if (!LastFolders) return;

  bool read = false;
  int version = 0;
  FileHandle file = OpenFileHandle(path, FileModeRead, 0);
  if (file != InvalidFileHandle) {
    read = true;
    const int64_t length = SeekFile(file, 0, SeekFromEnd);
    SeekFile(file, 0, SeekFromBegin);
    char magic[12] = {};
    uint8_t versionBytes[2] = {};
    // The last byte must be zero before magic is compared as text, which keeps the comparison
    // inside the array.
    if (ReadFileBytes(file, magic, sizeof magic) == sizeof magic && magic[11] == '\0' &&
        FolderListTextsEqual(magic, FolderListMagic) &&
        ReadFileBytes(file, versionBytes, sizeof versionBytes) == sizeof versionBytes) {
      version = versionBytes[0] | (versionBytes[1] << 8);
    } else {
      // A list without a header: favourites from the start.
      version = 0;
      // The bytes just taken for a header belong to the count and the first favourite, so reading
      // starts over.
      SeekFile(file, 0, SeekFromBegin);
    }
    // Version 500 added the data folder; the folders per kind are in the file only above 500, so a
    // version 500 list has the first without the second.
    if (version >= 500) {
      char entry[FolderPathSize];
      ReadFolderEntry(file, entry);
      if (entry[0]) CopyFolderText(savedData, sizeof savedData, entry);
    }
    uint8_t nBytes[4] = {};
    int64_t count = 0;
    if (ReadFileBytes(file, nBytes, sizeof nBytes) == sizeof nBytes)
      count = static_cast<int32_t>(nBytes[0] | (nBytes[1] << 8) | (nBytes[2] << 16) |
                                   (static_cast<uint32_t>(nBytes[3]) << 24));
    // No more favourites than the rest of the file can hold.
    const int64_t here = SeekFile(file, 0, SeekFromCurrent);
    // Whole rows left in the file: with 256-byte rows, 1100 remaining bytes allow 4, so a stored
    // count of 5000 becomes 4. A negative count fails the test below and reads nothing.
    const int64_t room = length > here && here >= 0 ? (length - here) / FolderPathSize : 0;
    if (count > room) count = room;
    if (count > 0 && GrowFavourites(static_cast<int32_t>(count))) {
      for (int64_t i = 0; i < count; ++i) {
        ReadFolderEntry(file, FavouriteFolders[FavouriteCount]);
        ++FavouriteCount;
      }
    }
    // Read from where the favourites ended. Rows missing from a short file stay empty and get the
    // data folder further down.
    if (version > 500)
      for (int k = 0; k < FolderKindCount; ++k) ReadFolderEntry(file, LastFolders[k]);
    CloseFileHandle(file);
  }

  // Paths written under another data folder follow the installation.
  const bool moved = !FolderListTextsEqual(savedData, data);
  for (int32_t i = 0; moved && i < FavouriteCount; ++i)
    ReplaceFolderPrefix(FavouriteFolders[i], FolderPathSize, savedData, data);

  // Runs before the check for vanished folders, so a default that does not exist on disk is
  // dropped again.
  if (FavouriteCount == 0) {
    static const char* const kDefaults[] = {"", "Track Tools", "Audio Effects", "Examples", "Samples"};
    for (const char* name : kDefaults) {
      char folder[FolderPathSize];
      if (!name[0])
        CopyFolderText(folder, sizeof folder, data);
      else
        std::snprintf(folder, sizeof folder, "%s%s%c", data, name, PathSeparator);
      InsertFavourite(FavouriteCount, folder);
    }
    SetCurrentFolderTo(data);
  }

  // Favourites whose folders vanished are dropped.
  for (int32_t i = 0; i < FavouriteCount;) {
    // Works on a copy, as the stored favourite has to keep its final separator.
    char folder[FolderPathSize];
    CopyFolderText(folder, sizeof folder, FavouriteFolders[i]);
    bool keep = folder[0] != '\0';
    // Drive roots are kept without asking the disk, so the favourite for a drive that is absent
    // just now survives.
    if (keep && !IsDriveRoot(folder)) {
      size_t n = std::strlen(folder);
      if (n > 1 && FolderListEndsInSeparator(folder)) folder[n - 1] = '\0';
      keep = FolderExistsAt(folder);
    }
    // The index advances only past a kept row; removal shifts the next favourite into position i,
    // which must be tested too.
    if (keep)
      ++i;
    else
      RemoveFavourite(i);
  }

  for (int k = 0; k < FolderKindCount; ++k) {
    // Older lists take these folders from the settings file. This comes before the prefix exchange
    // so that the paths read here are moved as well.
    if (read && version <= 500)
      ReadProfileText(SettingsFilePath, "Paths", FolderKindKeys[k], "", LastFolders[k], FolderPathSize);
    if (moved) ReplaceFolderPrefix(LastFolders[k], FolderPathSize, savedData, data);
    if (!LastFolders[k][0]) CopyFolderText(LastFolders[k], FolderPathSize, data);
  }
  FolderListLoaded = 1;
}

// Ends the life of the tables: they are freed even when no file is written, and LoadFolderList may
// then run again.
void SaveFolderList() {
  if (!FolderListLoaded) return;
  char data[260];
  GetDataFolder(data);
  data[sizeof data - 1] = '\0';
  char folder[260];
  CopyFolderText(folder, sizeof folder, data);
  size_t n = std::strlen(folder);
  // The length test leaves a drive root such as "C:\" its separator.
  if (n > 3 && FolderListEndsInSeparator(folder)) folder[n - 1] = '\0';
  CreateFolderIfMissing(folder);
  char path[320];
  std::snprintf(path, sizeof path, "%sfolderlist.dat", data);
  // Only an installed program (or one that wrote its list before) keeps a list.
  if (IsFirstRun() || FileExists(path)) WriteFolderList(path, data);
  FreeFolderTables();
  FolderListLoaded = 0;
}

// Returns 1 with the folder, or 0 with out emptied when the kind is valid but has no folder yet.
int GetFolderForKind(int kind, char* out, size_t outSize) {
  if (kind < 0 || kind >= FolderKindCount || !out || outSize == 0) return 0;
  out[0] = '\0';
  if (!LastFolders || !LastFolders[kind][0]) return 0;
  CopyFolderText(out, outSize, LastFolders[kind]);
  return 1;
}

// Stores the part of path up to its last separator: "C:\Songs\a.wav" gives "C:\Songs\". A path
// without a separator leaves the earlier folder in place.
void RememberFolderForKind(int kind, const char* path) {
  if (kind < 0 || kind >= FolderKindCount || !path || !LastFolders) return;
  char folder[FolderPathSize];
  FolderPartOf(path, folder, sizeof folder);
  if (!folder[0]) return;
  CopyFolderText(LastFolders[kind], FolderPathSize, folder);
}

// The prefix test works one way: with "C:\Music\Loops\" in the list, "C:\Music\" is refused, but a
// folder below an existing favourite is added. The separator from FavouriteForm keeps "C:\Mus"
// from matching "C:\Music\".
void AddFavouriteFolder(const char* path) {
  if (!path || !path[0] || !FolderListLoaded) return;
  char folder[FolderPathSize];
  if (!FavouriteForm(path, folder, sizeof folder)) return;
  // Nothing when the folder is a favourite already or holds one.
  for (int32_t i = 0; i < FavouriteCount; ++i)
    if (BeginsWithIgnoringCase(FavouriteFolders[i], folder)) return;
  InsertFavourite(FavouriteCount, folder);
}

// Later favourites move down by one, so indexes held by a caller go stale. The allocation keeps
// its size.
void RemoveFavourite(int index) {
  if (index < 0 || index >= FavouriteCount) return;
  std::memmove(FavouriteFolders[index], FavouriteFolders[index + 1],
               static_cast<size_t>(FavouriteCount - index - 1) * FolderPathSize);
  --FavouriteCount;
}

// Compares whole texts apart from case, so "C:\Music" does not find a stored "C:\Music\".
int FindFavourite(const char* folder) {
  if (!folder || !folder[0]) return -1;
  for (int32_t i = 0; i < FavouriteCount; ++i)
    if (FolderListTextsEqual(FavouriteFolders[i], folder)) return i;
  return -1;
}

// The choice rests on selected alone: a valid index removes that row whatever folder says, and any
// other value puts folder at the front.
bool ToggleFavourite(const char* folder, int selected) {
  if (!folder || !folder[0] || !FolderListLoaded) return false;
  if (selected >= 0 && selected < FavouriteCount) {
    RemoveFavourite(selected);
    return true;
  }
  char favourite[FolderPathSize];
  if (!FavouriteForm(folder, favourite, sizeof favourite)) return false;
  InsertFavourite(0, favourite);
  return true;
}
