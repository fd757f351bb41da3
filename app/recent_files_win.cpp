// The recent-files items of the File menu and the shell's special folders.
#include <windows.h>
#include <shlobj.h>

#include "app/main_window.h"
#include "app/recent_files.h"

namespace {

// Reaches the main menu bar's first submenu through Win32 to look up, append and delete items by
// command id, and reads three shell folder paths. Without a menu bar the menu functions do
// nothing.
HMENU FileMenu() {
  HMENU bar = static_cast<HMENU>(MainMenuHandle);
  return bar ? GetSubMenu(bar, 0) : nullptr;
}

void ReadFolder(int csidl, char* out, int size) {
  char path[MAX_PATH] = "";
  // Emptied first, so a failed lookup leaves an empty string; lstrcpynA cuts a longer path to size
  // - 1 characters.
  out[0] = 0;
  if (SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
    lstrcpynA(out, path, size);
}

}  // namespace

namespace recent_platform {

bool MenuHasRecentItems() {
  HMENU menu = FileMenu();
  return menu && GetMenuState(menu, RecentFileFirstCommand, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

void AppendMenuItem(int command, const char* text) {
  HMENU menu = FileMenu();
  if (menu) AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(command), text);
}

void DeleteMenuItem(int command) {
  HMENU menu = FileMenu();
  if (menu) DeleteMenu(menu, static_cast<UINT>(command), MF_BYCOMMAND);
}

void ReadFolders(char* commonDocuments, char* personal, char* nethood, int size) {
  // ReadFolder writes out[0] unconditionally, so each buffer needs room for one character.
  if (size <= 0) return;
  ReadFolder(CSIDL_COMMON_DOCUMENTS, commonDocuments, size);
  ReadFolder(CSIDL_PERSONAL, personal, size);
  ReadFolder(CSIDL_NETHOOD, nethood, size);
}

}  // namespace recent_platform
