// The menu bar's records and the rules that need no window: measuring, hit tests, mnemonics and
// the keyboard's stepping through items.
#include "app/menu_bar.h"

#include <cctype>
#include <cstring>

#include "songview/song_view.h"

// Keeps the records of the menu bar and of its popup, and works on them without touching a window.
// The two layout functions fill the item arrays, measuring text through a callback. Hit tests,
// mnemonic searches and keyboard stepping then read those arrays and answer with an index, or -1
// for nothing, so they find nothing until a layout has run. The records are plain globals shared
// with the window code and have no lock. A new popup layout overwrites the previous popup's items.
MenuBarItem MenuBarItems[MenuBarItemCapacity];
int MenuBarItemCount = 0;
int MenuBarHotItem = -1;
int MenuBarKeyboardMode = 0;
int MenuLoopActive = 0;
int MenuBarBuilt = 0;
int MenuBarWindowMenuShown = 0;

WindowHandle PopupWindow = nullptr;
void* PopupMenu = nullptr;
PopupItem PopupItems[PopupItemCapacity];
int PopupItemCount = 0;
int PopupWidth = 0;
int PopupHotItem = -1;
int PopupResult = 0;
int PopupPressed = 0;
int PopupIgnoreMove = 0;
int PopupFromKeyboard = 0;

namespace {

// Cuts text that does not fit and still terminates it: with outSize 256 and n 300, 255 characters
// are copied. A buffer of size 0 is left untouched.
void CopyText(char* out, size_t outSize, const char* from, size_t n) {
  if (outSize == 0) return;
  if (n > outSize - 1) n = outSize - 1;
  if (n) std::memcpy(out, from, n);
  out[n] = '\0';
}

}  // namespace

int MenuBarWidth() {
  if (MenuBarItemCount <= 0) return 0;
  const MenuBarItem& last = MenuBarItems[MenuBarItemCount - 1];
  return last.x + last.width;
}

int MenuMnemonic(const char* text) {
  if (!text) return 0;
  // Stopping at the tab keeps an "&" in the accelerator text from counting. "R&&D &Export\tCtrl+E"
  // passes over the pair and gives 'E'.
  for (const char* p = text; *p && *p != '\t'; ++p) {
    if (*p != '&') continue;
    if (p[1] == '&') {
      ++p;  // "&&" is a plain ampersand
      continue;
    }
    if (p[1] == '\0' || p[1] == '\t') return 0;
    return std::toupper(static_cast<unsigned char>(p[1]));
  }
  return 0;
}

void SplitMenuText(const char* full, char* label, size_t labelSize, char* accelerator,
                   size_t acceleratorSize) {
  if (!full) full = "";
  const char* tab = std::strchr(full, '\t');
  size_t n = tab ? static_cast<size_t>(tab - full) : std::strlen(full);
  CopyText(label, labelSize, full, n);
  // The accelerator is written in both cases, so a caller's buffer never keeps the text of an
  // earlier call.
  if (tab)
    CopyText(accelerator, acceleratorSize, tab + 1, std::strlen(tab + 1));
  else if (acceleratorSize)
    accelerator[0] = '\0';
}

void LayoutMenuBarItems(const char* const* texts, int count, MenuTextWidth measure, void* context) {
  if (count > MenuBarItemCapacity) count = MenuBarItemCapacity;
  if (count < 0) count = 0;
  int x = MenuBarFirstX;
  for (int i = 0; i < count; ++i) {
    MenuBarItem& item = MenuBarItems[i];
    const char* text = texts[i] ? texts[i] : "";
    CopyText(item.text, sizeof item.text, text, std::strlen(text));
    item.x = x;
    // Items adjoin without a gap: text widths of 20 and 30 give x 2, width 28, then x 30, width
    // 38. The stored text is measured, after any cut.
    item.width = (measure ? measure(item.text, context) : 0) + 8;
    x += item.width;
  }
  MenuBarItemCount = count;
  MenuBarBuilt = 1;
}

int LayoutPopupItems(const MenuSourceEntry* entries, int count, int checkWidth,
                     MenuTextWidth measure, void* context) {
  if (count > PopupItemCapacity) count = PopupItemCapacity;
  if (count < 0) count = 0;
  // A separator at the end closes nothing: it is not shown.
  while (count > 0 && entries[count - 1].separator) --count;
  int top = 2;
  int widest = 0;
  int widestAccelerator = 0;
  bool anyAccelerator = false;
  for (int i = 0; i < count; ++i) {
    const MenuSourceEntry& e = entries[i];
    PopupItem& item = PopupItems[i];
    // The array is reused from popup to popup; without the clearing, a tick or separator flag of
    // an earlier menu would remain.
    std::memset(&item, 0, sizeof item);
    item.id = e.id;
    item.top = top;
    if (e.separator) {
      item.separator = 1;
      item.height = PopupSeparatorHeight;
    } else {
      item.height = PopupItemHeight;
      SplitMenuText(e.text, item.text, sizeof item.text, item.accelerator, sizeof item.accelerator);
      int width = (measure ? measure(item.text, context) : 0) + 2 * checkWidth + 16;
      if (width > widest) widest = width;
      if (item.accelerator[0]) {
        anyAccelerator = true;
        int a = measure ? measure(item.accelerator, context) : 0;
        if (a > widestAccelerator) widestAccelerator = a;
      }
      item.greyed = (e.state & (MenuStateGreyed | MenuStateDisabled)) != 0;
      item.tick = (e.state & MenuStateTicked) != 0;
    }
    // For item, separator, item the tops are 2, 21 and 30; top ends at 49 and the function returns
    // 47.
    top += item.height;
  }
  PopupItemCount = count;
  PopupWidth = widest + (anyAccelerator ? widestAccelerator + 8 : 0);
  return top - 2;
}

int MenuBarItemAt(int x, int y) {
  if (y < 0 || y > ToolbarHeight - 2) return -1;
  for (int i = 0; i < MenuBarItemCount; ++i) {
    const MenuBarItem& item = MenuBarItems[i];
    // The right edge belongs to the next item, so a point on a shared border matches one item
    // only.
    if (x >= item.x && x < item.x + item.width) return i;
  }
  return -1;
}

int PopupItemAt(int x, int y) {
  if (x < 0 || x > PopupWidth) return -1;
  for (int i = 0; i < PopupItemCount; ++i) {
    const PopupItem& item = PopupItems[i];
    if (y >= item.top && y < item.top + item.height) return i;
  }
  return -1;
}

int StepPopupItem(int hot, int direction) {
  int count = PopupItemCount;
  if (count <= 0) return -1;
  // With nothing hot, -1 works as a start: down gives 0, up gives -2, which wraps to the last
  // item.
  int next = hot + (direction < 0 ? -1 : 1);
  if (next < 0) next = count - 1;
  if (next >= count) next = 0;
  if (PopupItems[next].separator) {
    int further = next + (direction < 0 ? -1 : 1);
    // When the step beyond the separator would leave the list, the separator itself stays the
    // result.
    if (further >= 0 && further < count) next = further;
  }
  return next;
}

int StepMenuBarItem(int hot, int direction) {
  int count = MenuBarItemCount;
  if (count <= 0) return -1;
  if (hot < 0) return direction < 0 ? count - 1 : 0;
  int next = hot + (direction < 0 ? -1 : 1);
  if (next < 0) next = count - 1;
  if (next >= count) next = 0;
  return next;
}

int FindPopupMnemonic(int letter) {
  int wanted = std::toupper(static_cast<unsigned char>(letter));
  // MenuMnemonic answers 0 for a text without a mnemonic, so a wanted 0 would match the first such
  // item.
  if (wanted == 0) return -1;
  for (int i = 0; i < PopupItemCount; ++i) {
    if (PopupItems[i].separator) continue;
    if (MenuMnemonic(PopupItems[i].text) == wanted) return i;
  }
  return -1;
}

int FindMenuBarMnemonic(int character) {
  int wanted = std::tolower(static_cast<unsigned char>(character));
  if (wanted == 0) return -1;
  for (int i = 0; i < MenuBarItemCount; ++i)
    if (std::tolower(MenuMnemonic(MenuBarItems[i].text)) == wanted) return i;
  return -1;
}

uint16_t MenuBarHelpTopic(int hot, bool windowMenuShown) {
  switch (hot) {
    case 0: return HelpTopicFileMenu;
    case 1: return HelpTopicEditMenu;
    case 2: return HelpTopicSettingsMenu;
    case 3: return HelpTopicUtilitiesMenu;
    case 4: return windowMenuShown ? HelpTopicWindowMenu : HelpTopicHelpMenu;
    case 5: return windowMenuShown ? HelpTopicHelpMenu : 0;
    default: return 0;
  }
}

// Only the records are cleared: an open popup window is not destroyed, and its handle is
// forgotten. The hot items become -1 because 0 is a valid index.
void ResetMenuBarState() {
  std::memset(MenuBarItems, 0, sizeof MenuBarItems);
  MenuBarItemCount = 0;
  MenuBarHotItem = -1;
  MenuBarKeyboardMode = 0;
  MenuLoopActive = 0;
  MenuBarBuilt = 0;
  MenuBarWindowMenuShown = 0;
  PopupWindow = nullptr;
  PopupMenu = nullptr;
  std::memset(PopupItems, 0, sizeof PopupItems);
  PopupItemCount = 0;
  PopupWidth = 0;
  PopupHotItem = -1;
  PopupResult = 0;
  PopupPressed = 0;
  PopupIgnoreMove = 0;
  PopupFromKeyboard = 0;
}
