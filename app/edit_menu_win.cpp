// The main menu's items and the context menus on Windows: the items live in the menu handles
// that the owner-drawn menu bar and popups read.
#include "app/edit_menu.h"

#include <windows.h>

#include "app/main_window.h"
#include "app/menu_bar.h"

namespace edit_menu_platform {

bool MainMenuExists() { return MainMenuHandle != nullptr; }

void SetItem(int id, const char* label, int greyed) {
  HMENU menu = static_cast<HMENU>(MainMenuHandle);
  if (!menu) return;
  UINT flags = MF_BYCOMMAND | MF_STRING | (greyed ? MF_GRAYED : MF_ENABLED);
  ModifyMenuA(menu, static_cast<UINT>(id), flags, static_cast<UINT_PTR>(id), label);
}

void CheckItem(int id, int on) {
  HMENU menu = static_cast<HMENU>(MainMenuHandle);
  if (!menu) return;
  CheckMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

int ShowContextMenu(const ContextMenuModel& model, int x, int y, WindowHandle owner) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return 0;
  for (int i = 0; i < model.count; ++i) {
    const ContextMenuItem& item = model.items[i];
    if (item.id == 0) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item.greyed ? MF_GRAYED : MF_ENABLED) |
                 (item.checked ? MF_CHECKED : MF_UNCHECKED);
    AppendMenuA(menu, flags, static_cast<UINT_PTR>(item.id), item.text);
  }
  int choice = OpenPopupMenu(menu, x, y, owner, 0, 1);
  DestroyMenu(menu);
  return choice;
}

}  // namespace edit_menu_platform
