/*
 * Keeps the list of recent songs in the settings file and mirrors it in the File menu.
 * UpdateRecentFiles changes the stored entries, then clears and rebuilds the menu, which refills
 * RecentFileSlots from the store. OpenRecentSong takes its path from those slots and not from the
 * store, so the slots must be rebuilt whenever the stored list changes. Stored entries count from
 * 1, while slots and the parameter n count from 0.
 */
#include "app/recent_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "song/open_songs.h"
#include "base/settings_store.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/undo_history.h"

char RecentFileSlots[RecentFileCount][RecentPathSize] = {};
char CommonDocumentsFolder[RecentPathSize] = "";
char PersonalFolder[RecentPathSize] = "";
char NethoodFolder[RecentPathSize] = "";

namespace {

const char kSection[] = "MRU Files";

void EntryKey(int number, char* key, size_t size) { std::snprintf(key, size, "MRU%d", number); }

// Entry number (1 to 8) read whole.
void ReadEntry(int number, char* out, int size) {
  char key[16];
  EntryKey(number, key, sizeof key);
  ReadSetting(kSection, key, "", out, size, SettingsFilePath);
}

void WriteEntry(int number, const char* value) {
  char key[16];
  EntryKey(number, key, sizeof key);
  WriteSetting(kSection, key, value, SettingsFilePath);
}

void CopyText(char* out, int size, const char* text) {
  if (!out || size <= 0) return;
  std::snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
}

// `path` lies inside `folder` (ignoring case, on a folder boundary); gives the rest after it.
const char* RestInside(const char* path, const char* folder) {
  size_t n = std::strlen(folder);
  // An unknown folder is empty and must match nothing, otherwise it would count as the start of
  // every path.
  if (n == 0) return nullptr;
  while (n > 0 && folder[n - 1] == '\\') --n;  // a stored folder may end in a backslash
  if (std::strlen(path) < n) return nullptr;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[i])) !=
        std::tolower(static_cast<unsigned char>(folder[i])))
      return nullptr;
  // Without this test C:\Docs would also claim C:\Docs2\a. The rest returned is therefore empty or
  // begins with a backslash.
  if (path[n] != 0 && path[n] != '\\') return nullptr;
  return path + n;
}

// The tests run from left to right and stop at the end of the text, so a short rest is not read
// past its terminator.
bool BeginsWithMy(const char* rest) {
  return rest[0] == '\\' && std::tolower(static_cast<unsigned char>(rest[1])) == 'm' &&
         std::tolower(static_cast<unsigned char>(rest[2])) == 'y' && rest[3] == ' ';
}

}  // namespace

void GetRecentFile(int n, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (n < 0 || n >= RecentFileCount) return;
  ReadEntry(n + 1, out, size);
}

void UpdateRecentFiles() {
  const OpenSong* song = nullptr;
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount)
    song = &OpenSongTable[CurrentSongIndex];
  char path[RecentPathSize];
  if (song) {
    // Copies the whole field and adds the terminator itself, so songPath has to stay smaller than
    // RecentPathSize.
    std::memcpy(path, song->songPath, sizeof song->songPath);
    path[sizeof song->songPath] = 0;
  }
  if (song && path[0] && !IsUntitledSong(path)) {
    char entry[RecentPathSize];
    int i = 0;
    // Only the first seven entries are compared. If none matches, i ends at 7 and the eighth entry
    // is overwritten, which is also right when the path was the eighth.
    while (i < RecentFileCount - 1) {
      ReadEntry(i + 1, entry, sizeof entry);
      if (SamePath(entry, path)) break;
      ++i;
    }
    // Runs from the bottom up so that each entry is copied before it is overwritten. For a path
    // found as MRU3, i is 2: MRU2 goes to MRU3, MRU1 to MRU2, and the path to MRU1.
    for (int n = i; n >= 1; --n) {
      ReadEntry(n, entry, sizeof entry);
      WriteEntry(n + 1, entry);
    }
    WriteEntry(1, path);
  }
  // Clearing comes first, because BuildRecentFilesMenu does nothing while the old items are there.
  ClearRecentFilesMenu();
  BuildRecentFilesMenu();
}

int PrepareRecentFilesMenu(RecentFileItem items[RecentFileCount]) {
  // The display names need the shell's folders (read once per run).
  ReadSpecialFolders();
  int count = 0;
  for (int n = 0; n < RecentFileCount; ++n) {
    char path[RecentPathSize];
    GetRecentFile(n, path, sizeof path);
    if (!path[0]) break;
    CopyText(RecentFileSlots[n], RecentPathSize, path);
    // Only the item's text loses the extension; the slot keeps the path the song reopens by.
    size_t length = std::strlen(path);
    // Drops only a dot with three characters after it; a longer or shorter extension stays
    // visible.
    if (length > 4 && path[length - 4] == '.') path[length - 4] = 0;
    char shown[RecentPathSize];
    GetFolderDisplayName(path, shown, sizeof shown);
    items[count].command = RecentFileFirstCommand + n;
    std::snprintf(items[count].text, sizeof items[count].text, "&%1d  %s", n + 1, shown);
    ++count;
  }
  return count;
}

void BuildRecentFilesMenu() {
  if (recent_platform::MenuHasRecentItems()) return;
  RecentFileItem items[RecentFileCount];
  int count = PrepareRecentFilesMenu(items);
  for (int i = 0; i < count; ++i) recent_platform::AppendMenuItem(items[i].command, items[i].text);
}

void ClearRecentFilesMenu() {
  for (int n = 0; n < RecentFileCount; ++n) {
    recent_platform::DeleteMenuItem(RecentFileFirstCommand + n);
    RecentFileSlots[n][0] = 0;
  }
}

bool OpenRecentSong(int n) {
  if (n < 0 || n >= RecentFileCount) return false;
  // The slot holds the whole path the song was saved under; nothing is added to it.
  char path[RecentPathSize];
  // A local copy, so the path survives if the slots are rewritten while songs are closed or
  // loaded.
  CopyText(path, sizeof path, RecentFileSlots[n]);
  if (!path[0]) return false;
  // Unless SongWindowsMode is set, the open songs must close first. If that fails, nothing is
  // opened and the undo history stays.
  if (!SongWindowsMode && !CloseAllSongs(0)) return false;
  bool opened = true;
  if (!FindOpenSong(path)) {
    const int before = CurrentSongIndex;
    opened = AddOpenSong(path, 1);
    if (opened && LoadSongFile(path, 0, 0, 0)) {
      OfferTutorial(path);
    } else if (opened) {
      CloseSong(before);
      opened = false;
    }
  }
  ClearUndoHistory();
  return opened;
}

void ReadSpecialFolders() {
  static bool read = false;
  if (read) return;
  read = true;
  recent_platform::ReadFolders(CommonDocumentsFolder, PersonalFolder, NethoodFolder,
                               RecentPathSize);
}

void GetFolderDisplayName(const char* path, char* out, int size) {
  if (!out || size <= 0) return;
  if (!path) path = "";
  char result[RecentPathSize * 2];
  const char* rest = nullptr;
  // The first matching folder wins. With C:\Shared as the common folder, C:\Shared\My Music\a
  // becomes "Shared Music\a", as rest + 3 skips the backslash and "My" but keeps the space.
  if ((rest = RestInside(path, NethoodFolder))) {
    std::snprintf(result, sizeof result, "Network%s", rest);
  } else if ((rest = RestInside(path, CommonDocumentsFolder))) {
    if (BeginsWithMy(rest))
      std::snprintf(result, sizeof result, "Shared%s", rest + 3);
    else
      std::snprintf(result, sizeof result, "Shared Documents%s", rest);
  } else if ((rest = RestInside(path, PersonalFolder))) {
    if (BeginsWithMy(rest))
      std::snprintf(result, sizeof result, "%s", rest + 1);
    else
      std::snprintf(result, sizeof result, "My Documents%s", rest);
  } else {
    std::snprintf(result, sizeof result, "%s", path);
  }
  CopyText(out, size, result);
}
