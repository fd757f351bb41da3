// The recent-files list: the last eight songs loaded or saved, most recent first, kept in section
// "MRU Files" of the settings store ("MRU1" to "MRU8") and shown as File-menu items 103 to 110.
// Each menu slot keeps the whole path of its song; only the item's text drops the extension.
#pragma once

constexpr int RecentFileCount = 8;
constexpr int RecentFileFirstCommand = 103;  // items 103 to 110
constexpr int RecentPathSize = 260;

// The paths behind the recent-file menu items, "" for an empty slot.
extern char RecentFileSlots[RecentFileCount][RecentPathSize];

// Puts the current song's path at the top of the list: an entry already in the list moves up and
// the entries above it move down by one; a new path pushes the eighth one out. Then the menu is
// rebuilt. Nothing changes without a current song that has a path.
void UpdateRecentFiles();
// The path of entry n (0 to 7), "" when the entry is empty.
void GetRecentFile(int n, char* out, int size);

// One item of the recent-files menu.
struct RecentFileItem {
  int command;      // 103 + n
  char text[RecentPathSize + 8];  // "&%1d  %s": the number and the display name without extension
};
// Fills the slots from the list, stopping at the first empty entry, and gives the menu items;
// returns how many there are.
int PrepareRecentFilesMenu(RecentFileItem items[RecentFileCount]);
// Appends the items to the File menu unless item 103 is there already.
void BuildRecentFilesMenu();
// Deletes items 103 to 110 and empties the slots.
void ClearRecentFilesMenu();
// Menu commands 103 to 110: opens the song of slot n (Window menu rules apply). False when
// nothing was opened.
bool OpenRecentSong(int n);

// The shell's special folders, read once per run: "Common Documents" of the machine, "Personal"
// and "Nethood" of the user. Empty when unknown.
extern char CommonDocumentsFolder[RecentPathSize];
extern char PersonalFolder[RecentPathSize];
extern char NethoodFolder[RecentPathSize];
void ReadSpecialFolders();
// The name a path is shown by: inside the network neighbourhood "Network..."; inside the shared
// documents "Shared Documents..." (or "Shared Music..." for a "My Music" folder); inside the
// user's documents "My Documents..." (or "My Music..."); any other path as it is.
void GetFolderDisplayName(const char* path, char* out, int size);

// The platform's part: the File menu's items and the special folders.
namespace recent_platform {
bool MenuHasRecentItems();
void AppendMenuItem(int command, const char* text);
void DeleteMenuItem(int command);
void ReadFolders(char* commonDocuments, char* personal, char* nethood, int size);
}  // namespace recent_platform
