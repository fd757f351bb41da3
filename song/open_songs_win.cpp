// The Window menu: the fifth menu of the program's menu bar, refilled with the open songs.
#include <windows.h>

#include <cstring>

#include "app/main_window.h"
#include "song/open_songs.h"

namespace {

HMENU WindowMenu() {
  HMENU bar = static_cast<HMENU>(MainMenuHandle);
  if (!bar) return nullptr;
  // Found by its caption, so that a menu bar without it is never touched.
  for (int i = 0, n = GetMenuItemCount(bar); i < n; ++i) {
    char text[32] = "";
    GetMenuStringA(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (std::strcmp(text, "&Window") != 0) continue;
    HMENU menu = GetSubMenu(bar, i);
    if (menu) return menu;
    // A menu without items in the resource may come without a popup of its own: give it one.
    menu = CreatePopupMenu();
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU;
    info.hSubMenu = menu;
    if (menu && SetMenuItemInfoA(bar, static_cast<UINT>(i), TRUE, &info)) return menu;
    if (menu) DestroyMenu(menu);
    return nullptr;
  }
  return nullptr;
}

}  // namespace

namespace open_songs_platform {

void FillWindowMenu(const WindowMenuItem* items, int count) {
  HMENU menu = WindowMenu();
  if (!menu) return;
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
  for (int i = 0; i < count; ++i) {
    if (items[i].command == 0) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (items[i].checked ? MF_CHECKED : MF_UNCHECKED);
    AppendMenuA(menu, flags, static_cast<UINT_PTR>(items[i].command), items[i].text);
  }
}

}  // namespace open_songs_platform
