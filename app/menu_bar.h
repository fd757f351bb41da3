// The owner-drawn menu bar of the main window and its popups. The main window has no Windows
// menu bar: the menu resource is drawn along the top of its client area in the colour scheme, and
// its drop-down menus are popup windows of the class "QXMENU" with their own modal loop. The same
// popups serve the song window's context menu.
//
// The layout, hit tests, mnemonic search and keyboard stepping are plain work on the records
// below (menu_bar.cpp); the windows, painting and the modal loop are Windows-facing
// (menu_bar_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"
#include "ui/drawing.h"

constexpr int MenuBarItemCapacity = 16;
constexpr int MenuTextSize = 256;
constexpr int MenuAcceleratorSize = 64;
constexpr int PopupItemCapacity = 63;

// Fixed sizes of the popups, in pixels.
constexpr int PopupItemHeight = 19;
constexpr int PopupSeparatorHeight = 9;  // half of an item
constexpr int MenuBarFirstX = 2;

// Menu bar (plain globals of the user-interface thread).
struct MenuBarItem {
  char text[MenuTextSize];
  int x;
  int width;
};
extern MenuBarItem MenuBarItems[MenuBarItemCapacity];  // the top-level items as measured
extern int MenuBarItemCount;
extern int MenuBarHotItem;       // the highlighted top-level item, -1 none
extern int MenuBarKeyboardMode;  // the bar was entered with Alt, F10 or a mnemonic
extern int MenuLoopActive;       // a popup's modal loop runs
extern int MenuBarBuilt;         // set once the bar is built
extern int MenuBarWindowMenuShown;  // the bar has the Window menu (song windows on)

// Popup (one at a time).
struct PopupItem {
  int id;
  char text[MenuTextSize];
  char accelerator[MenuAcceleratorSize];  // the text after "\t", right-aligned
  int top;
  int height;
  uint8_t separator;
  uint8_t greyed;
  uint8_t tick;
};
extern WindowHandle PopupWindow;  // the open "QXMENU" window, null when closed
extern void* PopupMenu;           // the menu it shows (an HMENU)
extern PopupItem PopupItems[PopupItemCapacity];
extern int PopupItemCount;
extern int PopupWidth;       // the widest item (with the accelerator column)
extern int PopupHotItem;     // -1 none
extern int PopupResult;      // the chosen id, -1 while open, 0 when closed without a choice
extern int PopupPressed;     // the left button went down inside the popup
extern int PopupIgnoreMove;  // the first mouse move after opening is ignored
extern int PopupFromKeyboard;  // the open popup was opened from the keyboard

// Help topics of F1 on the bar's items.
enum : uint16_t {
  HelpTopicFileMenu = 198,
  HelpTopicEditMenu = 199,
  HelpTopicSettingsMenu = 200,
  HelpTopicUtilitiesMenu = 201,
  HelpTopicHelpMenu = 202,
  HelpTopicWindowMenu = 126,
};

// ---- Windows-facing interface (menu_bar_win.cpp) -------------------------------------------

// Loads menu resource 2, prunes it for the song-windows mode and measures the bar; returns the
// menu (an HMENU).
void* BuildMenuBar();
// Paints the whole bar (item -1) or one item.
void PaintMenuBar(DrawContext dc, int item);
// Paints the whole bar through a fresh device context.
void RepaintMenuBar();
// A mouse event on the main window: action 0 move, 1 press, 2 returns at once when on an item,
// 3 hover while a popup is open; 1 when the bar took the event.
int MenuBarMouse(void* menu, int x, int y, int action, WindowHandle window, int value);
// Key down (1) or up (0) of the main window; 1 when the bar took it.
int MenuBarKey(void* menu, WindowHandle window, int key, int down);
// SC_KEYMENU from any window: a character opens the menu with that mnemonic, 0 (Alt or F10
// alone) enters or leaves keyboard mode; 1 when taken.
int MenuBarSysKey(void* menu, WindowHandle window, int character);
// Removes the bar's highlight unless a popup loop runs.
void ClearMenuBarHotItem(WindowHandle window);
// Opens a popup of a menu at a point of the owner's client area; modal: returns the chosen id
// (0 none) when the popup closes; non-modal: returns 0 at once.
int OpenPopupMenu(void* menu, int x, int y, WindowHandle owner, int fromBar, int modal);
// Closes the open popup; 1 when one was open.
int ClosePopupMenu();
// Hover (button 0), left (1) and right (2) presses (down 1) and releases (down 0) in the popup.
void PopupMouse(int x, int y, int button, int down);
// The menu font: bold when [Defaults] "MenuBold" is on, else the normal font.
FontHandle GetMenuFont();

// ---- Layout and keyboard rules (menu_bar.cpp) ----------------------------------------------

// x + width of the last top-level item, 0 without items.
int MenuBarWidth();

// The mnemonic of a menu text: the letter after "&" ("&&" is a plain "&") in upper case, 0 when
// the text has none.
int MenuMnemonic(const char* text);

// Splits a menu text at its "\t" into the label and the accelerator text (empty when none).
void SplitMenuText(const char* full, char* label, size_t labelSize, char* accelerator,
                   size_t acceleratorSize);

// Measures a text drawn in the menu font, in pixels.
using MenuTextWidth = int (*)(const char* text, void* context);

// Measures the top-level items: x starts at 2, each is its text's width + 8 wide.
void LayoutMenuBarItems(const char* const* texts, int count, MenuTextWidth measure, void* context);

// One entry of a menu as read from the menu: its id, its text and its state bits (1 greyed,
// 2 disabled, 8 ticked).
struct MenuSourceEntry {
  int id;
  const char* text;  // null or empty with separator set
  unsigned state;
  bool separator;
};
enum : unsigned {
  MenuStateGreyed = 1,
  MenuStateDisabled = 2,
  MenuStateTicked = 8,
};

// Fills the popup items from a menu's entries: at most 63, a trailing separator dropped, items
// 19 pixels high and separators 9, each item's top the sum of the heights before it + 2; sets
// PopupItemCount and PopupWidth (the widest item, text + 2 x checkWidth + 16, plus the widest
// accelerator text + 8 when any item has one). Returns the sum of the heights.
int LayoutPopupItems(const MenuSourceEntry* entries, int count, int checkWidth,
                     MenuTextWidth measure, void* context);

// The top-level item whose x range holds the point on the bar (y up to the bar height - 2), -1
// when none.
int MenuBarItemAt(int x, int y);
// The popup item under a point of the popup's client area, -1 when none (beyond PopupWidth or
// left of 0, above the first or below the last item).
int PopupItemAt(int x, int y);

// The hot item one up (-1) or down (+1) from hot, wrapping at the ends, one further over a
// separator but never past the first or last item. -1 when the popup has no items.
int StepPopupItem(int hot, int direction);
// The top-level item one left (-1) or right (+1), wrapping. -1 when the bar has no items.
int StepMenuBarItem(int hot, int direction);

// The first popup item whose mnemonic is the letter (compared in upper case), -1 when none.
int FindPopupMnemonic(int letter);
// The top-level item whose mnemonic is the character (compared in lower case), -1 when none.
int FindMenuBarMnemonic(int character);

// The help topic of F1 with a hot top-level item: File 198, Edit 199, Settings 200, Utilities
// 201, Window 126, Help 202 (the fifth item is Help when the Window menu is absent); 0 when none.
uint16_t MenuBarHelpTopic(int hot, bool windowMenuShown);

// Clears the bar's and the popup's records (nothing is open, nothing hot).
void ResetMenuBarState();
