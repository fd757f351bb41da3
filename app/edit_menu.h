// The Edit items of the main menu kept in step with the program's state, and the context menus
// of the bar header, the note window, the pattern editor, the note-length button and the
// plug-in windows.
#pragma once

#include <cstdint>

#include "base/app_state.h"
#include "app/menu_state.h"
// The context menu's type + 1 while it is shown, 0 otherwise.
extern int16_t ContextMenuShown;

// A main menu item: the letter's base text, then text, then the letter's shortcut text;
// flags 0 enabled, 1 greyed.
void SetMenuItemWithShortcut(int id, const char* text, int flags, char letter);
// A context menu item: the letter's base text with suffix in the solo modes (never for A).
void SetEditMenuItemLabel(int id, const char* suffix, int flags, char letter);
void CheckMainMenuItem(int id, int on);

// The label of a main menu item (withShortcut) or a context menu item, into out (80 bytes).
void ComposeMenuLabel(char* out, char letter, const char* text, bool withShortcut);

// One item of a context menu.
struct ContextMenuItem {
  int id;          // 0 for a separator
  char text[80];
  uint8_t greyed;
  uint8_t checked;
};
constexpr int ContextMenuCapacity = 32;
struct ContextMenuModel {
  ContextMenuItem items[ContextMenuCapacity];
  int count;
  bool playing;  // built while playback ran: a bar-header menu of the live commands only
};
// Builds the items of a context menu type (0 the track menu, 1 bar header, 2 note window,
// 3 pattern editor, 5 note length, 6 plug-in presets) for the owner window.
void BuildEditContextMenu(int type, ContextMenuModel* model, WindowHandle owner);
// Carries out a choice of that menu (0: dismissed, nothing happens), as the menu offered it: a
// bar-header menu built while playing runs its live commands even when playback stopped meanwhile.
void CarryOutContextChoice(const ContextMenuModel& model, int type, int choice, WindowHandle owner);
// Builds, shows at point + (8, 16) and carries out the context menu of a type.
void RunEditContextMenu(int type, int x, int y, WindowHandle owner);
// The index of the last note-length choice (for its check mark), -1 none.
extern int16_t NoteLengthChoice;

// ---- Platform side (edit_menu_win.cpp, edit_menu_posix.cpp) ------------------------------------
namespace edit_menu_platform {
bool MainMenuExists();
// Sets a main menu item's full label and greyed state.
void SetItem(int id, const char* label, int greyed);
void CheckItem(int id, int on);
// Shows the built menu at a client point of owner; the chosen id, 0 when dismissed.
int ShowContextMenu(const ContextMenuModel& model, int x, int y, WindowHandle owner);
}  // namespace edit_menu_platform
