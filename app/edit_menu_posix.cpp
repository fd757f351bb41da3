// The native build has no menus: the main menu's items are kept in a table that the tests read,
// and a context menu is answered by a chooser the tests set.
#include "app/edit_menu_posix.h"

#include <cstdio>
#include <map>

namespace {
std::map<int, NativeMenuItem>& Items() {
  static std::map<int, NativeMenuItem> items;
  return items;
}
bool g_exists = true;
ContextMenuChooser g_chooser = nullptr;
}  // namespace

void SetNativeMainMenu(bool exists) {
  g_exists = exists;
  Items().clear();
}

const NativeMenuItem* FindNativeMenuItem(int id) {
  auto it = Items().find(id);
  return it == Items().end() ? nullptr : &it->second;
}

void SetContextMenuChooser(ContextMenuChooser chooser) { g_chooser = chooser; }

namespace edit_menu_platform {

bool MainMenuExists() { return g_exists; }

void SetItem(int id, const char* label, int greyed) {
  NativeMenuItem& item = Items()[id];
  std::snprintf(item.text, sizeof item.text, "%s", label);
  item.greyed = greyed != 0;
}

void CheckItem(int id, int on) { Items()[id].checked = on != 0; }

int ShowContextMenu(const ContextMenuModel& model, int, int, WindowHandle) {
  return g_chooser ? g_chooser(model) : 0;
}

}  // namespace edit_menu_platform
