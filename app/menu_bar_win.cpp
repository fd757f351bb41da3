// The menu bar's windows: the menu resource loaded and pruned, the bar painted along the top of the
// main window, the "QXMENU" popups with their painting and modal loop, and the mouse and keyboard
// driving both.
#include <windows.h>

#include <cctype>
#include <cstring>

#include "browser/file_browser.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "app/menu_state.h"
#include "app/note_preview.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "base/shell_services.h"
#include "app/shortcuts.h"
#include "engine/worker_threads.h"
#include "resources/resource_ids.h"
#include "songview/song_view.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"
#include "sequencer/note_recording.h"

namespace {

// The colour element of the bar and its popups.
constexpr int kMenuElement = 5;
constexpr uint32_t kPopupBreadcrumb = 3135;
constexpr COLORREF kGreyText = RGB(0x80, 0x80, 0x80);

// A switch from one bar popup to another, asked for while the first one's loop runs: the loop
// ends and the bar opens the asked item next.
int PendingBarItem = -1;
// Handed to the next pass of RunBarPopups, so that a popup reached with the arrow keys opens with
// an item already hot.
bool PendingFromKeyboard = false;
// The owner of the open popup.
HWND PopupOwner = nullptr;
// The last point a mouse event on the bar came from.
POINT LastBarPoint{-10000, -10000};
// The last key down the bar took (its key up is taken too).
bool LastKeyTaken = false;

HWND Handle(WindowHandle w) { return static_cast<HWND>(w); }
HWND Main() { return Handle(MainWindow); }

int MeasureWithDc(const char* text, void* context) {
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT widens the rectangle and draws nothing. Without DT_NOPREFIX a mnemonic's "&" takes
  // no width, so "&File" measures as "File", which is also how the painting code draws it.
  DrawTextA(static_cast<HDC>(context), text, -1, &r, DT_SINGLELINE | DT_CALCRECT);
  return r.right - r.left;
}

// Runs a measurement with the menu font selected into a screen device context.
template <class F>
void WithMenuFontDc(F body) {
  HDC dc = GetDC(nullptr);
  // The painting code selects the same font; a different one here would make the measured widths
  // disagree with the drawn text.
  HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(GetMenuFont()));
  body(dc);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

int ClientWidth(HWND window) {
  RECT r{0, 0, 0, 0};
  if (window) GetClientRect(window, &r);
  return r.right;
}

// Deletes the item with an id from a menu, and with before set the separator in front of it.
void DeleteItemById(HMENU menu, UINT id, bool before) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // GetMenuItemID gives -1 for an entry that opens a submenu, so such entries do not match the
    // command ids passed in. The search ends at the first match.
    if (GetMenuItemID(menu, i) != id) continue;
    DeleteMenu(menu, i, MF_BYPOSITION);
    // Deleting position i leaves the entries before it in place, so the separator is still found
    // at i - 1.
    if (before && i > 0 && (GetMenuState(menu, i - 1, MF_BYPOSITION) & MF_SEPARATOR))
      DeleteMenu(menu, i - 1, MF_BYPOSITION);
    return;
  }
}

// ---- Painting ------------------------------------------------------------------------------

void PaintBarItem(HDC dc, int item) {
  if (item < 0 || item >= MenuBarItemCount) return;
  const MenuBarItem& bar = MenuBarItems[item];
  FillElementRect(dc, bar.x, 0, bar.x + bar.width, ToolbarHeight + 2, kMenuElement);
  RECT r{bar.x, 0, bar.x + bar.width, ToolbarHeight};
  if (item == MenuBarHotItem) {
    // The title looks pressed only while a bar popup is really open; a mere hover or keyboard
    // highlight is drawn raised. The text moves one pixel with the pressed edge.
    bool sunken = MenuLoopActive && PopupWindow;
    DrawBevelEdge(dc, UiRect{r.left, r.top, r.right, r.bottom}, 1, sunken ? 1 : 2, -1);
    if (sunken) OffsetRect(&r, 1, 1);
  }
  HGDIOBJ oldFont = SelectObject(dc, static_cast<HGDIOBJ>(GetMenuFont()));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldText = SetTextColor(dc, GetTextColour(kMenuElement));
  DrawTextA(dc, bar.text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

// Paints through its own device context instead of waiting for WM_PAINT, so a changed highlight
// shows at once. An item of -1 is accepted and paints nothing.
void PaintBarItemNow(int item) {
  HWND window = Main();
  if (!window || item < 0) return;
  HDC dc = GetDC(window);
  PaintBarItem(dc, item);
  ReleaseDC(window, dc);
}

int MenuCheckWidth() { return GetSystemMetrics(SM_CXMENUCHECK); }

// The tick of a ticked item: two short strokes down and six longer ones up, 3 pixels each.
void DrawTick(HDC dc, int left, int middle, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  for (int i = 0; i < 8; ++i) {
    // With middle 10 the eight strokes start at 9, 10, 10, 9, 8, 7, 6 and 5. LineTo leaves out its
    // end point, so top + 3 gives three pixels.
    int top = i < 2 ? middle - 1 + i : middle + 2 - i;
    MoveToEx(dc, left + i, top, nullptr);
    LineTo(dc, left + i, top + 3);
  }
  // The pen has to leave the device context before DeleteObject, which must not be used on a
  // selected pen.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void PaintPopupItem(HDC dc, int index) {
  if (index < 0 || index >= PopupItemCount) return;
  const PopupItem& item = PopupItems[index];
  RECT r{2, item.top, PopupWidth + 2, item.top + item.height};
  if (item.separator) {
    FillElementRect(dc, r.left, r.top, r.right, r.bottom + 1, kMenuElement);
    // A separator at top 40 with height 9 gets its line rectangle from 43 to 45, about the middle
    // of the row.
    RECT line{r.left + 1, r.top + item.height / 2 - 1, r.right - 1, r.top + item.height / 2 + 1};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  // A greyed item can be the hot one for the keyboard, but it is painted without the highlight.
  bool hot = index == PopupHotItem && !item.greyed;
  COLORREF text = GetTextColour(kMenuElement);
  if (hot) {
    HBRUSH brush = CreateSolidBrush(GetHighlightColour(kMenuElement));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    text = GetHighlightTextColour(kMenuElement);
  } else {
    FillElementRect(dc, r.left, r.top, r.right, r.bottom + 1, kMenuElement);
  }
  int check = MenuCheckWidth();
  if (item.tick) DrawTick(dc, r.left + 4, (r.top + r.bottom) / 2 - 2, text);
  HGDIOBJ oldFont = SelectObject(dc, static_cast<HGDIOBJ>(GetMenuFont()));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // Takes check + 8 off both sides, matching the 2 x checkWidth + 16 that LayoutPopupItems adds.
  // What remains holds the widest label, an 8 pixel gap and the widest accelerator, so the two
  // columns do not meet. Changing one place requires changing the other.
  RECT label{r.left + check + 8, r.top, r.right - check - 8, r.bottom};
  auto draw = [&](int dx, int dy, COLORREF colour) {
    RECT l = label;
    OffsetRect(&l, dx, dy);
    SetTextColor(dc, colour);
    DrawTextA(dc, item.text, -1, &l, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (item.accelerator[0])
      DrawTextA(dc, item.accelerator, -1, &l, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  };
  if (item.greyed) {
    // The white copy, one pixel down and right, must come first: the grey text then covers it and
    // leaves an embossed edge.
    draw(1, 1, RGB(255, 255, 255));
    draw(0, 0, kGreyText);
  } else {
    draw(0, 0, text);
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

void PaintPopupItemNow(int index) {
  HWND popup = Handle(PopupWindow);
  if (!popup || index < 0) return;
  HDC dc = GetDC(popup);
  PaintPopupItem(dc, index);
  ReleaseDC(popup, dc);
}

void SetPopupHot(int index) {
  if (index == PopupHotItem) return;
  int old = PopupHotItem;
  // The new index is stored before painting, because PaintPopupItem compares with it: the old row
  // then loses its highlight and the new one gains it. Either index may be -1.
  PopupHotItem = index;
  PaintPopupItemNow(old);
  PaintPopupItemNow(index);
}

// Chooses an item of the open popup: separators and greyed items are not chosen.
bool ChoosePopupItem(int index) {
  if (index < 0 || index >= PopupItemCount) return false;
  const PopupItem& item = PopupItems[index];
  if (item.separator || item.greyed) return false;
  int id = item.id;
  // ClosePopupMenu sets PopupResult to 0, so the id is stored after it. In the other order the
  // modal loop would report that nothing was chosen.
  ClosePopupMenu();
  PopupResult = id;
  return true;
}

// Skips separators only, so a greyed item can be returned; ChoosePopupItem refuses that one later.
int FirstChoosableItem() {
  for (int i = 0; i < PopupItemCount; ++i)
    if (!PopupItems[i].separator) return i;
  return -1;
}

// ---- The bar's popups ----------------------------------------------------------------------

// Opens the popups of top-level items, one after the other while the user moves along the bar,
// and sends the chosen command to the window.
void RunBarPopups(HWND window, HMENU menu, int item, bool fromKeyboard) {
  int chosen = 0;
  // Each pass runs one popup to its end. If the user moved to another title meanwhile,
  // PendingBarItem names it and the loop goes round again; otherwise it is -1 and the loop ends
  // with the last popup's result.
  while (item >= 0 && item < MenuBarItemCount) {
    PendingBarItem = -1;
    MenuLoopActive = 1;
    int old = MenuBarHotItem;
    MenuBarHotItem = item;
    PaintBarItemNow(old);
    PopupFromKeyboard = fromKeyboard ? 1 : 0;
    chosen = OpenPopupMenu(GetSubMenu(menu, item), MenuBarItems[item].x, ToolbarHeight, window, 1, 1);
    item = PendingBarItem;
    fromKeyboard = PendingFromKeyboard;
    PendingBarItem = -1;
  }
  MenuLoopActive = 0;
  MenuBarHotItem = -1;
  MenuBarKeyboardMode = 0;
  PopupFromKeyboard = 0;
  RepaintMenuBar();
  // The command goes out only after the loop flag, highlight and keyboard mode are reset, so its
  // handler finds the bar at rest and can open a menu or dialog itself.
  if (chosen > 0) SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(chosen), 0);
}

// Opens an item's popup: in place of the one whose loop runs, else with a loop of its own.
void OpenBarItem(HWND window, HMENU menu, int item, bool fromKeyboard) {
  // Modal loops are not nested here: the wish is noted and the open popup closed. Once control is
  // back in the running loop, OpenPopupMenu returns 0 and RunBarPopups takes the noted item.
  if (MenuLoopActive) {
    PendingBarItem = item;
    PendingFromKeyboard = fromKeyboard;
    ClosePopupMenu();
    return;
  }
  RunBarPopups(window, menu, item, fromKeyboard);
}

void SetBarHot(int item) {
  if (item == MenuBarHotItem) return;
  int old = MenuBarHotItem;
  MenuBarHotItem = item;
  PaintBarItemNow(old);
  PaintBarItemNow(item);
}

void LeaveKeyboardMode() {
  MenuBarKeyboardMode = 0;
  SetBarHot(-1);
}

// ---- The popup window ----------------------------------------------------------------------

struct MenuCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The cast to short keeps the sign: a low word of 0xFFFF becomes -1, not 65535, and PopupItemAt
// then rejects it as left of the popup.
int X(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int Y(LPARAM l) { return static_cast<short>(HIWORD(l)); }

void HandleMenuMessage(MenuCall* c) {
  switch (c->message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(c->window, &ps);
      for (int i = 0; i < PopupItemCount; ++i) PaintPopupItem(dc, i);
      EndPaint(c->window, &ps);
      return;
    }
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(c->wParam);
      RECT r;
      GetClientRect(c->window, &r);
      FillElementRect(dc, 0, 0, r.right, r.bottom + 1, kMenuElement);
      DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
      return;
    }
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
      ClearHoverHighlight(0);
      CloseToolTip();
      // WM_NCMOUSEMOVE carries screen coordinates, not client ones, so it only clears hover and
      // tooltip and does not reach the hit test.
      if (c->message == WM_MOUSEMOVE) PopupMouse(X(c->lParam), Y(c->lParam), 0, 0);
      return;
    case WM_LBUTTONDOWN: {
      PopupPressed = 1;
      // Copied first because a press outside the items closes the popup, and ClosePopupMenu sets
      // PopupOwner to null.
      HWND owner = PopupOwner;
      PopupMouse(X(c->lParam), Y(c->lParam), 1, 1);
      if (owner && owner != Main()) SetFocus(owner);
      return;
    }
    case WM_LBUTTONUP:
      // Without a press inside the popup a release is dropped. The release of the click that
      // opened the menu therefore cannot choose an item.
      if (PopupPressed) PopupMouse(X(c->lParam), Y(c->lParam), 1, 0);
      return;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      PopupMouse(X(c->lParam), Y(c->lParam), 2, c->message == WM_RBUTTONDOWN);
      return;
    default:
      return;
  }
}

}  // namespace

LRESULT CALLBACK MenuPopupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The popup never takes the activation: the keys stay with the window that owns the menu.
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  // RunGuarded hands its callback a single pointer, so the four arguments travel in one record on
  // the stack.
  MenuCall call{window, message, wParam, lParam};
  RunGuarded("in Menu handler", 'E', [](void* p) { HandleMenuMessage(static_cast<MenuCall*>(p)); },
             &call);
  // Both messages are finished here. WM_ERASEBKGND answers 1, telling Windows that the background
  // is done; DefWindowProcA would erase it again with the class brush.
  if (message == WM_PAINT || message == WM_ERASEBKGND) return message == WM_ERASEBKGND;
  return DefWindowProcA(window, message, wParam, lParam);
}

FontHandle GetMenuFont() { return MenuBold ? GetBoldFont() : GetNormalFont(); }

void* BuildMenuBar() {
  char value[16];
  ReadProfileText(SettingsFilePath, "Audio", "SongWindows", "0", value, sizeof value);
  // Only the first character counts: "3" gives mode 3, while "0", an empty value or a letter gives
  // 0.
  SongWindowsMode = (value[0] >= '1' && value[0] <= '9') ? value[0] - '0' : 0;
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(IDM_MAIN_MENU));
  if (!menu) return nullptr;
  // A fresh menu carries the resource's labels: the next refresh relabels it whole.
  MenuRefreshForced = 1;
  if (!SongWindowsMode) {
    // The positions belong to the unpruned resource. Removing position 4 leaves the File menu at
    // 0, and the title after it moves down to 4, which MenuBarHelpTopic allows for through
    // MenuBarWindowMenuShown.
    DeleteMenu(menu, 4, MF_BYPOSITION);  // the Window menu
    HMENU file = GetSubMenu(menu, 0);
    DeleteItemById(file, 41328, true);   // Close All
    DeleteItemById(file, 30101, true);   // Playlist
    DeleteItemById(file, 41327, false);  // Close
  }
  MenuBarWindowMenuShown = SongWindowsMode ? 1 : 0;

  int count = GetMenuItemCount(menu);
  if (count > MenuBarItemCapacity) count = MenuBarItemCapacity;
  static char texts[MenuBarItemCapacity][MenuTextSize];
  const char* pointers[MenuBarItemCapacity];
  for (int i = 0; i < count; ++i) {
    // If the text cannot be read, the title stays empty and the item is just its 8 pixels of
    // padding wide.
    texts[i][0] = '\0';
    GetMenuStringA(menu, i, texts[i], MenuTextSize, MF_BYPOSITION);
    pointers[i] = texts[i];
  }
  WithMenuFontDc([&](HDC dc) { LayoutMenuBarItems(pointers, count, MeasureWithDc, dc); });
  MenuBarHotItem = -1;
  MenuBarKeyboardMode = 0;
  return menu;
}

void PaintMenuBar(DrawContext context, int item) {
  HDC dc = static_cast<HDC>(context);
  if (!dc) return;
  if (item >= 0) {
    PaintBarItem(dc, item);
    return;
  }
  int width = ClientWidth(Main());
  if (width > 4) FillElementRect(dc, 2, 0, width - 2, ToolbarHeight + 2, kMenuElement);
  for (int i = 0; i < MenuBarItemCount; ++i) PaintBarItem(dc, i);
}

void RepaintMenuBar() {
  HWND window = Main();
  if (!window) return;
  HDC dc = GetDC(window);
  PaintMenuBar(dc, -1);
  ReleaseDC(window, dc);
}

// While a bar popup's loop runs, the highlighted title belongs to the open popup and has to stay.
void ClearMenuBarHotItem(WindowHandle) {
  if (MenuLoopActive) return;
  SetBarHot(-1);
}

int MenuBarMouse(void* menu, int x, int y, int action, WindowHandle window, int) {
  // Windows also sends mouse moves when the pointer has not moved. Such a repeat must not reach
  // the lines below, where it would end keyboard mode or pull the highlight back to the pointer.
  if (action == 0 && x == LastBarPoint.x && y == LastBarPoint.y) return MenuBarItemAt(x, y) >= 0;
  LastBarPoint = POINT{x, y};
  MenuBarKeyboardMode = 0;
  bool onBar = y >= 0 && y <= ToolbarHeight - 2;
  if (!onBar) {
    if (MenuBarHotItem >= 0 && !MenuLoopActive) SetBarHot(-1);
    return 0;
  }
  int item = MenuBarItemAt(x, y);
  if (action == 2) return item >= 0;
  if (item < 0) {
    // A popup opened from the keyboard survives the pointer crossing the empty part of the bar;
    // one opened with the mouse is closed.
    if (PopupWindow && !PopupFromKeyboard) ClosePopupMenu();
    if (!MenuLoopActive) SetBarHot(-1);
    return 0;
  }
  HWND owner = Handle(window);
  HMENU bar = static_cast<HMENU>(menu);
  switch (action) {
    case 1:
      if (PopupWindow && MenuLoopActive && item == MenuBarHotItem) {
        ClosePopupMenu();  // a press on the open item's title closes its popup
        return 1;
      }
      OpenBarItem(owner, bar, item, false);
      return 1;
    case 0:
    case 3:
      if (item == MenuBarHotItem) return 1;
      if (PopupWindow && MenuLoopActive) {
        // With a popup open, moving onto another title switches to that menu without a click and
        // keeps the way the first was opened. Without one, only a plain move changes the
        // highlight.
        OpenBarItem(owner, bar, item, PopupFromKeyboard != 0);
      } else if (action == 0) {
        SetBarHot(item);
      }
      return 1;
    default:
      return 1;
  }
}

int MenuBarKey(void* menu, WindowHandle window, int key, int down) {
  // A key up follows the verdict on the last key down, so the window does not see half of a
  // keystroke that the bar used.
  if (!down) return LastKeyTaken ? 1 : 0;
  LastKeyTaken = false;
  if (!PopupWindow && !MenuBarKeyboardMode) return 0;
  HWND owner = Handle(window);
  HMENU bar = static_cast<HMENU>(menu);
  bool popupOpen = PopupWindow != nullptr;
  LastKeyTaken = true;
  switch (key) {
    case VirtualKeyF1: {
      uint16_t topic = MenuBarHelpTopic(MenuBarHotItem, MenuBarWindowMenuShown != 0);
      // A popup without the bar's loop is a context menu with no title to look up; F1 then shows
      // the Edit menu's topic.
      if (!topic && popupOpen && !MenuLoopActive) topic = HelpTopicEditMenu;
      if (topic) ShowHelpTopic(topic, 0, NoteRecordingActive != 0);
      return 1;
    }
    case VirtualKeyEscape:
      // Closing leaves result 0 and no pending item, so a waiting RunBarPopups ends without
      // sending a command. With no popup open the call does nothing, and only the bar's highlight
      // is cleared.
      ClosePopupMenu();
      LeaveKeyboardMode();
      return 1;
    case VirtualKeyReturn:
      if (popupOpen) {
        if (PopupHotItem < 0) {
          ClosePopupMenu();
          LeaveKeyboardMode();
        } else {
          // On a separator or a greyed item nothing is chosen and the popup stays open; the key
          // counts as taken all the same.
          ChoosePopupItem(PopupHotItem);
        }
        return 1;
      }
      if (MenuBarHotItem >= 0) OpenBarItem(owner, bar, MenuBarHotItem, true);
      return 1;
    case VirtualKeyDown:
    case VirtualKeyUp:
      if (popupOpen) {
        SetPopupHot(StepPopupItem(PopupHotItem, key == VirtualKeyUp ? -1 : 1));
        return 1;
      }
      if (key == VirtualKeyDown && MenuBarHotItem >= 0) OpenBarItem(owner, bar, MenuBarHotItem, true);
      return 1;
    case VirtualKeyLeft:
    case VirtualKeyRight: {
      if (popupOpen && !MenuLoopActive) return 1;  // a context menu has no bar to move along
      int next = StepMenuBarItem(MenuBarHotItem, key == VirtualKeyLeft ? -1 : 1);
      if (popupOpen)
        OpenBarItem(owner, bar, next, true);
      else
        SetBarHot(next);
      return 1;
    }
    default:
      break;
  }
  if (key >= 'A' && key <= 'Z') {
    if (popupOpen) {
      // A letter without a match passes -1, which ChoosePopupItem refuses, so the popup stays
      // open.
      ChoosePopupItem(FindPopupMnemonic(key));
      return 1;
    }
    int item = FindMenuBarMnemonic(std::tolower(key));
    if (item >= 0) {
      OpenBarItem(owner, bar, item, true);
      return 1;
    }
  }
  if (popupOpen) return 1;  // an open menu keeps the keys
  LeaveKeyboardMode();
  // The key ended keyboard mode but was not used, so both its down and its up go on to the window.
  LastKeyTaken = false;
  return 0;
}

int MenuBarSysKey(void* menu, WindowHandle window, int character) {
  // A popup opened with the mouse gives way to the keyboard first. Its loop may still be
  // unwinding, in which case OpenBarItem below only notes the new item and RunBarPopups opens it
  // next.
  if (PopupWindow && !PopupFromKeyboard) ClosePopupMenu();
  HWND owner = Handle(window);
  HMENU bar = static_cast<HMENU>(menu);
  if (character) {
    if (PopupWindow) {
      ChoosePopupItem(FindPopupMnemonic(character));
      return 1;
    }
    int item = FindMenuBarMnemonic(character);
    if (item < 0) return 0;
    MenuBarKeyboardMode = 1;
    if (owner) SetFocus(owner);
    OpenBarItem(owner, bar, item, true);
    return 1;
  }
  // Alt or F10 alone works as a switch: with no hot title the first one lights up, otherwise any
  // popup is closed and the highlight removed.
  if (MenuBarHotItem < 0) {
    MenuBarKeyboardMode = 1;
    if (owner) SetFocus(owner);
    SetBarHot(MenuBarItemCount > 0 ? 0 : -1);
    return 1;
  }
  ClosePopupMenu();
  LeaveKeyboardMode();
  return 1;
}

int OpenPopupMenu(void* menu, int x, int y, WindowHandle owner, int fromBar, int modal) {
  CloseToolTip();
  HideFileBrowser(0);
  ClearBrowserSelection();
  CloseTrackPopups(-1);
  EndValueEdit();
  // Runs before the entries are read below, so changes it makes to this menu's texts or states
  // still appear in the popup.
  UpdateMainMenu();
  StopPreview();
  SetBreadcrumb(BreadcrumbUiThread, kPopupBreadcrumb);
  bool keyboard = PopupFromKeyboard != 0;
  if (PopupWindow) {
    ClosePopupMenu();
    PopupFromKeyboard = keyboard ? 1 : 0;
  }

  HMENU source = static_cast<HMENU>(menu);
  int count = source ? GetMenuItemCount(source) : 0;
  if (count < 0) count = 0;
  if (count > PopupItemCapacity) count = PopupItemCapacity;
  static char texts[PopupItemCapacity][MenuTextSize];
  MenuSourceEntry entries[PopupItemCapacity];
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = texts[i];
    info.cch = MenuTextSize - 1;
    texts[i][0] = '\0';
    // An entry that cannot be read becomes a separator: it takes a row but cannot be chosen.
    if (!GetMenuItemInfoA(source, static_cast<UINT>(i), TRUE, &info)) info.fType = MFT_SEPARATOR;
    entries[i].id = static_cast<int>(info.wID);
    entries[i].text = texts[i];
    entries[i].state = info.fState;
    entries[i].separator = (info.fType & MFT_SEPARATOR) != 0;
  }
  int height = 0;
  WithMenuFontDc([&](HDC dc) {
    height = LayoutPopupItems(entries, count, MenuCheckWidth(), MeasureWithDc, dc);
  });

  HWND ownerWindow = Handle(owner);
  POINT at{x, y};
  if (ownerWindow) ClientToScreen(ownerWindow, &at);
  // Adds the 2 pixels on each side of the rows, which PaintPopupItem draws from 2 to PopupWidth +
  // 2.
  int width = PopupWidth + 4;
  int total = height + 8;
  if (!fromBar) {
    RECT screen;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    // Right and bottom are corrected before left and top, so a popup larger than the work area
    // keeps its top left corner visible. With width 200 and right edge 1920, x 1850 becomes 1720.
    if (at.x + width > screen.right) at.x = screen.right - width;
    if (at.y + total > screen.bottom) at.y = screen.bottom - total;
    if (at.x < screen.left) at.x = screen.left;
    if (at.y < screen.top) at.y = screen.top;
  }
  PopupMenu = menu;
  PopupOwner = ownerWindow;
  PopupHotItem = keyboard ? FirstChoosableItem() : -1;
  PopupIgnoreMove = 1;
  PopupPressed = 0;
  PopupResult = -1;
  SetUiPriorityForPlayback(1);
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HWND popup = CreateWindowExA(0, "QXMENU", "", WS_POPUP, at.x, at.y, width, total, ownerWindow,
                               nullptr, instance, nullptr);
  SetUiPriorityForPlayback(0);
  if (!popup) {
    PopupResult = 0;
    return 0;
  }
  PopupWindow = popup;
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  UpdateWindow(popup);
  // Only now is PopupWindow set, so this repaint draws the open title pressed.
  if (fromBar) RepaintMenuBar();
  if (!modal) return 0;

  MSG message;
  // A release on an item is handled inside DispatchMessageA: it closes the popup and stores the
  // id, and this test then ends the loop. A popup opened in place of this one ends it too.
  while (PopupWindow == popup && PopupResult == -1) {
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageA has taken WM_QUIT off the queue; posting it again lets the outer message loop
      // see it and end the program.
      PostQuitMessage(static_cast<int>(message.wParam));
      ClosePopupMenu();
      break;
    }
    if (got == -1) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  int chosen = PopupResult > 0 ? PopupResult : 0;
  if (PopupWindow == popup) ClosePopupMenu();
  return chosen;
}

int ClosePopupMenu() {
  HWND popup = Handle(PopupWindow);
  if (!popup) return 0;
  // Cleared before DestroyWindow, so messages sent during the destruction find no open popup and
  // cannot close it a second time.
  PopupWindow = nullptr;
  DestroyWindow(popup);
  PopupResult = 0;
  HWND owner = PopupOwner;
  PopupOwner = nullptr;
  // Lets the owner paint the area the popup covered at once, before a chosen command starts its
  // work.
  if (owner) RedrawWindow(owner, nullptr, nullptr, RDW_UPDATENOW);
  if (owner == Main()) RepaintMenuBar();
  return 1;
}

void PopupMouse(int x, int y, int button, int down) {
  if (!PopupWindow) return;
  int item = PopupItemAt(x, y);
  if (item < 0 && down && button == 1) {
    ClosePopupMenu();
    return;
  }
  // Right clicks have no effect. In keyboard mode a pointer outside the items does not take the
  // highlight away from the keys.
  if (button == 2 || (item < 0 && MenuBarKeyboardMode)) return;
  if (button == 1) {
    // The press alone does nothing on an item; the release chooses the one under the pointer, so
    // the user can still slide to another.
    if (!down) ChoosePopupItem(item);
    return;
  }
  // A window appearing under the pointer gets a mouse move without any motion. Dropping the first
  // one keeps the item that the keyboard made hot.
  if (PopupIgnoreMove) {
    PopupIgnoreMove = 0;
    return;
  }
  SetPopupHot(item);
}
