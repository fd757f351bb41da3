// The native stand-in of the main menu and the context menus, for tests.
#pragma once

#include "app/edit_menu.h"

struct NativeMenuItem {
  char text[80];
  bool greyed;
  bool checked;
};
// A main menu that exists (or not) with no items set yet.
void SetNativeMainMenu(bool exists);
// The item as the last refresh left it, null when never set.
const NativeMenuItem* FindNativeMenuItem(int id);
// Answers every context menu shown: the chosen id, 0 to dismiss. Null dismisses.
using ContextMenuChooser = int (*)(const ContextMenuModel& model);
void SetContextMenuChooser(ContextMenuChooser chooser);
