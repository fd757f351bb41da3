// The menu bar's real windows under Wine: the menu resource pruned by the song-windows setting,
// the popups' modal loop driven by the keys and presses a person gives, and the message filters
// and shortcut host that lead keys to the bar and commands to the main window.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "app/main_window.h"
#include "app/main_window_win.h"
#include "app/menu_bar.h"
#include "app/menu_state.h"
#include "base/profile_store.h"
#include "app/shortcuts.h"
#include "app/transport.h"
#include "songview/song_view.h"

namespace {

std::vector<int> Commands;

int X(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int Y(LPARAM l) { return static_cast<short>(HIWORD(l)); }

// The owner stands in for the main window: it passes keys and presses to the bar as the main
// window does and records the commands it receives.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (MenuBarKey(MainMenuHandle, window, static_cast<int>(wParam), message == WM_KEYDOWN))
        return 0;
      break;
    case WM_LBUTTONDOWN:
      if (MenuBarMouse(MainMenuHandle, X(lParam), Y(lParam), 1, window, 0)) return 0;
      break;
    case WM_COMMAND:
      Commands.push_back(LOWORD(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A popup loop that a test failed to end is closed, so that the test fails instead of hanging;
// the test then sees that the safety net, not the keys, closed it.
bool SafetyClosedAPopup = false;
void CALLBACK SafetyTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (!PopupWindow) return;
  SafetyClosedAPopup = true;
  ClosePopupMenu();
}

void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSA popup{};
  popup.style = CS_SAVEBITS;
  popup.lpfnWndProc = MenuPopupWindowProc;
  popup.hInstance = GetModuleHandleA(nullptr);
  popup.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  popup.lpszClassName = "QXMENU";
  RegisterClassA(&popup);
  WNDCLASSA owner{};
  owner.lpfnWndProc = OwnerProc;
  owner.hInstance = GetModuleHandleA(nullptr);
  owner.lpszClassName = "MenuBarTestOwner";
  RegisterClassA(&owner);
}

class MenuBarWindows : public testing::Test {
 protected:
  void SetUp() override { Build(0); }
  void TearDown() override {
    ClosePopupMenu();
    Drain();
    SetShortcutHost(nullptr);
    IsPlaying.store(0);
    if (MainMenuHandle) DestroyMenu(static_cast<HMENU>(MainMenuHandle));
    MainMenuHandle = nullptr;
    if (owner_) {
      KillTimer(owner_, 1);
      DestroyWindow(owner_);
    }
    owner_ = nullptr;
    MainWindow = nullptr;
    SetProfileStore(nullptr);
    ClearMemoryProfileStore();
    ResetMenuBarState();
  }

  // A fresh owner and menu bar for a song-windows setting. The owner lies at the top left, away
  // from the pointer, so that no pointer move lands in a popup.
  void Build(int songWindows) {
    if (owner_) TearDown();
    RegisterClasses();
    ClearMemoryProfileStore();
    SetProfileStore(MemoryProfileStore());
    std::snprintf(SettingsFilePath, sizeof SettingsFilePath, "Corvina.ini");
    WriteProfileText(SettingsFilePath, "Audio", "SongWindows", songWindows ? "1" : "0");
    ResetMenuBarState();
    owner_ = CreateWindowExA(0, "MenuBarTestOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner_, nullptr);
    MainWindow = owner_;
    MainMenuHandle = BuildMenuBar();
    ASSERT_NE(MainMenuHandle, nullptr);
    ArmSafetyTimer();
    Commands.clear();
  }

  // (Re)starts the safety net's time for the next popup.
  void ArmSafetyTimer() {
    SafetyClosedAPopup = false;
    SetTimer(owner_, 1, 15000, SafetyTimer);
  }

  static void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }

  // Queues the keys (down and up) for the popup loop that opens next.
  void Queue(std::initializer_list<int> keys) {
    for (int key : keys) {
      PostMessageA(owner_, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
      PostMessageA(owner_, WM_KEYUP, static_cast<WPARAM>(key), static_cast<LPARAM>(0xC0000001u));
    }
  }

  // The command the owner received last, 0 when none.
  static int LastCommand() { return Commands.empty() ? 0 : Commands.back(); }

  HMENU Menu() const { return static_cast<HMENU>(MainMenuHandle); }

  HWND owner_ = nullptr;
};

std::vector<std::string> BarTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < MenuBarItemCount; ++i) texts.push_back(MenuBarItems[i].text);
  return texts;
}

std::vector<int> ItemIds(HMENU menu) {
  std::vector<int> ids;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(static_cast<int>(GetMenuItemID(menu, i)));
  return ids;
}

TEST_F(MenuBarWindows, SongWindowsDecideTheBarAndTheFileMenu) {
  constexpr int sep = 0;
  struct {
    int songWindows;
    std::vector<std::string> bar;
    std::vector<int> file;
  } cases[] = {
      {0,
       {"&File", "&Edit", "&Settings", "&Utilities", "&Help"},
       {40001, 40002, 40003, 40004, sep, 40011, sep, 40006}},
      {1,
       {"&File", "&Edit", "&Settings", "&Utilities", "&Window", "&Help"},
       {40001, 40002, 40003, 40004, 41327, sep, 40011, sep, 30101, sep, 41328, sep, 40006}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.songWindows);
    Build(c.songWindows);
    EXPECT_EQ(SongWindowsMode != 0, c.songWindows != 0);
    EXPECT_EQ(BarTexts(), c.bar);
    EXPECT_EQ(ItemIds(GetSubMenu(Menu(), 0)), c.file);
    // The items lie side by side from x 2, each as wide as its text and 8 more.
    EXPECT_EQ(MenuBarItems[0].x, 2);
    for (int i = 1; i < MenuBarItemCount; ++i) {
      EXPECT_EQ(MenuBarItems[i].x, MenuBarItems[i - 1].x + MenuBarItems[i - 1].width);
      EXPECT_GT(MenuBarItems[i].width, 8);
    }
  }
}

TEST_F(MenuBarWindows, KeysChooseFromThePopups) {
  struct {
    const char* what;
    int mnemonic;
    std::initializer_list<int> keys;
    int command;
  } cases[] = {
      {"Enter on the first item", 'f', {VK_RETURN}, 40001},
      {"Down to the next item", 'f', {VK_DOWN, VK_RETURN}, 40002},
      {"Up from the first item wraps to the last", 'f', {VK_UP, VK_RETURN}, 40006},
      {"Down from the last item wraps to the first", 'f', {VK_UP, VK_DOWN, VK_RETURN}, 40001},
      {"Down steps over a separator", 'f', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 40011},
      // (The Edit items are greyed while nothing is selected; Utilities keeps its items offered,
      // except "MP3 &Emulator..." without the encoder.)
      {"Up wraps and steps over a separator", 'u', {VK_UP, VK_UP, VK_RETURN}, 40196},
      {"an item's mnemonic", 'u', {'L'}, 40095},
      {"a greyed item is not chosen", 'e', {VK_RETURN, VK_ESCAPE}, 0},
      {"Right opens the next menu", 's', {VK_RIGHT, VK_RETURN}, 40113},
      {"Left from the first menu wraps to Help", 'f', {VK_LEFT, VK_RETURN}, 40012},
      {"Right from Help wraps to File", 'h', {VK_RIGHT, VK_DOWN, VK_RETURN}, 40002},
      {"Escape chooses nothing", 'u', {VK_DOWN, VK_ESCAPE}, 0},
      // Enter after the letter still reaches the popup: the letter left it open.
      {"a letter no item has keeps the popup open", 'u', {'Q', VK_RETURN}, 40113},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Commands.clear();
    ArmSafetyTimer();
    Queue(c.keys);
    EXPECT_EQ(MenuBarSysKey(MainMenuHandle, owner_, c.mnemonic), 1);
    EXPECT_FALSE(SafetyClosedAPopup) << "the keys left the popup open";
    Drain();
    EXPECT_EQ(LastCommand(), c.command);
    EXPECT_LE(Commands.size(), 1u);
    EXPECT_EQ(PopupWindow, nullptr);
    EXPECT_EQ(MenuLoopActive, 0);
    EXPECT_EQ(MenuBarHotItem, -1);
  }
  EXPECT_EQ(MenuBarSysKey(MainMenuHandle, owner_, 'q'), 0) << "no menu has the mnemonic";
}

TEST_F(MenuBarWindows, AltAloneEntersAndLeavesTheBar) {
  EXPECT_EQ(MenuBarSysKey(MainMenuHandle, owner_, 0), 1);
  EXPECT_EQ(MenuBarHotItem, 0);
  EXPECT_EQ(MenuBarKeyboardMode, 1);
  // Right and Left move along the bar without opening anything, wrapping at the ends.
  EXPECT_EQ(MenuBarKey(MainMenuHandle, owner_, VK_LEFT, 1), 1);
  EXPECT_EQ(MenuBarHotItem, MenuBarItemCount - 1);
  EXPECT_EQ(MenuBarKey(MainMenuHandle, owner_, VK_LEFT, 0), 1) << "its key up is taken too";
  EXPECT_EQ(MenuBarKey(MainMenuHandle, owner_, VK_RIGHT, 1), 1);
  EXPECT_EQ(MenuBarHotItem, 0);
  EXPECT_EQ(PopupWindow, nullptr);
  // Down opens the hot menu with its first item hot; Up then wraps to Exit.
  Queue({VK_UP, VK_RETURN});
  EXPECT_EQ(MenuBarKey(MainMenuHandle, owner_, VK_DOWN, 1), 1);
  Drain();
  EXPECT_EQ(LastCommand(), 40006);
  EXPECT_EQ(MenuBarKeyboardMode, 0);

  // Alt twice: in, then out again.
  MenuBarSysKey(MainMenuHandle, owner_, 0);
  EXPECT_EQ(MenuBarSysKey(MainMenuHandle, owner_, 0), 1);
  EXPECT_EQ(MenuBarHotItem, -1);
  EXPECT_EQ(MenuBarKeyboardMode, 0);
  // Outside the bar's keyboard mode the keys are the window's own.
  EXPECT_EQ(MenuBarKey(MainMenuHandle, owner_, VK_DOWN, 1), 0);
  EXPECT_EQ(MenuBarKey(MainMenuHandle, owner_, VK_DOWN, 0), 0);
}

TEST_F(MenuBarWindows, GreyedItemsAreShownButNotChosen) {
  // The refresh labels the Edit items first (every popup runs it; with nothing changed it leaves
  // them); the states these rules need are set after it.
  UpdateMainMenu();
  EnableMenuItem(GetSubMenu(Menu(), 1), 40008, MF_BYCOMMAND | MF_ENABLED);
  EnableMenuItem(GetSubMenu(Menu(), 1), 40007, MF_BYCOMMAND | MF_GRAYED);
  CheckMenuItem(GetSubMenu(Menu(), 1), 40008, MF_BYCOMMAND | MF_CHECKED);
  // Undo, Redo, over the separator to the greyed Cut: Enter leaves the popup open.
  ArmSafetyTimer();
  Queue({VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE});
  MenuBarSysKey(MainMenuHandle, owner_, 'e');
  EXPECT_FALSE(SafetyClosedAPopup) << "Escape did not close the popup";
  Drain();
  EXPECT_EQ(LastCommand(), 0);
  EXPECT_EQ(PopupItems[3].id, 40007);
  EXPECT_EQ(PopupItems[3].greyed, 1);
  EXPECT_EQ(PopupItems[4].tick, 1);
  EXPECT_EQ(PopupItems[2].separator, 1);
}

TEST_F(MenuBarWindows, APressOnTheOpenTitleClosesItWithoutACommand) {
  int x = MenuBarItems[0].x + 4;
  int y = 5;
  PostMessageA(owner_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  EXPECT_EQ(MenuBarMouse(MainMenuHandle, x, y, 1, owner_, 0), 1);
  Drain();
  EXPECT_TRUE(Commands.empty());
  EXPECT_EQ(PopupWindow, nullptr);
  EXPECT_EQ(MenuBarHotItem, -1);
  // Below the bar the press is not the bar's.
  EXPECT_EQ(MenuBarMouse(MainMenuHandle, x, 60, 1, owner_, 0), 0);
}

TEST_F(MenuBarWindows, PopupMouseRules) {
  HMENU edit = GetSubMenu(Menu(), 1);
  // The refresh labels the Edit items first (every popup runs it; with nothing changed it leaves
  // them); the states these rules need are set after it.
  UpdateMainMenu();
  EnableMenuItem(GetSubMenu(Menu(), 1), 40008, MF_BYCOMMAND | MF_ENABLED);
  EnableMenuItem(edit, 40007, MF_BYCOMMAND | MF_GRAYED);
  auto at = [](int item) { return PopupItems[item].top + 5; };
  OpenPopupMenu(edit, 10, 30, owner_, 0, 0);
  ASSERT_NE(PopupWindow, nullptr);
  EXPECT_EQ(PopupResult, -1);
  // The first move after opening is ignored; the next makes its item hot.
  PopupMouse(10, at(0), 0, 0);
  EXPECT_EQ(PopupHotItem, -1);
  PopupMouse(10, at(1), 0, 0);
  EXPECT_EQ(PopupHotItem, 1);
  // Releases on a separator or a greyed item, and right-button events, change nothing.
  PopupMouse(10, at(2), 1, 0);
  PopupMouse(10, at(3), 1, 0);
  PopupMouse(10, at(4), 2, 1);
  PopupMouse(10, at(4), 2, 0);
  EXPECT_NE(PopupWindow, nullptr);
  EXPECT_EQ(PopupResult, -1);
  // A release on an item chooses it and closes the popup.
  PopupMouse(10, at(4), 1, 0);
  EXPECT_EQ(PopupWindow, nullptr);
  EXPECT_EQ(PopupResult, 40008);
  // A press outside every item closes the popup without a choice.
  OpenPopupMenu(edit, 10, 30, owner_, 0, 0);
  ASSERT_NE(PopupWindow, nullptr);
  PopupMouse(PopupWidth + 10, at(0), 1, 1);
  EXPECT_EQ(PopupWindow, nullptr);
  EXPECT_EQ(PopupResult, 0);
  EXPECT_EQ(ClosePopupMenu(), 0) << "nothing is open any more";
}

TEST_F(MenuBarWindows, FiltersAnswerAutoPlayScreenSaverAndTheMenuKey) {
  QueryCancelAutoPlayMessage = RegisterWindowMessageA("QueryCancelAutoPlay");
  struct {
    const char* what;
    UINT message;
    WPARAM wParam;
    int playing;
    int handlerRuns;
    intptr_t result;
  } cases[] = {
      {"AutoPlay is cancelled", QueryCancelAutoPlayMessage, 0, 0, 0, 1},
      {"no screen saver while playing", WM_SYSCOMMAND, SC_SCREENSAVE, 1, 0, 0},
      {"no monitor power-off while playing", WM_SYSCOMMAND, SC_MONITORPOWER, 1, 0, 0},
      {"the screen saver when stopped", WM_SYSCOMMAND, SC_SCREENSAVE, 0, 1, 0},
      {"other commands", WM_SYSCOMMAND, SC_MINIMIZE, 1, 1, 0},
      {"other messages", WM_PAINT, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IsPlaying.store(static_cast<int16_t>(c.playing));
    StageBreadcrumbs[BreadcrumbUiThread].store(0);
    intptr_t result = -7;
    EXPECT_EQ(PreFilterWindowMessage(owner_, c.message, c.wParam, 0, &result), c.handlerRuns);
    EXPECT_EQ(result, c.result);
    // A message that reaches its handler is recorded first.
    EXPECT_EQ(StageBreadcrumbs[BreadcrumbUiThread].load(), c.handlerRuns ? c.message : 0u);
  }
  IsPlaying.store(0);
  // Alt+U from any window opens the bar's Utilities menu; a letter no menu has goes on.
  intptr_t result = 0;
  Queue({'U'});
  EXPECT_EQ(PreFilterWindowMessage(owner_, WM_SYSCOMMAND, SC_KEYMENU, 'u', &result), 0);
  Drain();
  EXPECT_EQ(LastCommand(), 40113);
  EXPECT_EQ(PreFilterWindowMessage(owner_, WM_SYSCOMMAND, SC_KEYMENU, 'q', &result), 1);
  EXPECT_EQ(PostFilterWindowMessage(owner_, WM_PAINT, 0, 0, 42), 42);
}

TEST_F(MenuBarWindows, ShortcutHostReadsTheMenuAndPostsToTheMainWindow) {
  InstallWindowsShortcutHost();
  HMENU edit = GetSubMenu(Menu(), 1);
  struct {
    const char* what;
    int key;
    bool greyCopy;
    int16_t taken;
    int command;
  } cases[] = {
      {"Ctrl+C while Copy is offered", 'C', false, 1, 40008},
      {"Ctrl+C while Copy is greyed", 'C', true, 0, 0},
      {"Ctrl+N needs nothing", 'N', true, 1, 40001},
      {"Ctrl+P with song windows off", 'P', false, 0, 0},
      {"Ctrl+Z without an undo step", 'Z', false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnableMenuItem(edit, 40008, MF_BYCOMMAND | (c.greyCopy ? MF_GRAYED : MF_ENABLED));
    Commands.clear();
    // As the toolbar passes a key: Ctrl implied and the mouse buttons not asked.
    EXPECT_EQ(HandleShortcutKey(c.key, 1, owner_, ShortcutMainWindow, 0, 1), c.taken);
    Drain();
    EXPECT_EQ(LastCommand(), c.command);
  }
}

// The bar paints every item's text over the menu colour; the hot item gets a raised frame, or a
// sunken one while its popup is open.
TEST_F(MenuBarWindows, BarPaintsItsItemsAndTheHotFrame) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 30);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  auto paint = [&](int hot, bool popupOpen) {
    RECT all{0, 0, 400, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    MenuBarHotItem = hot;
    MenuLoopActive = popupOpen ? 1 : 0;
    PopupWindow = popupOpen ? owner_ : nullptr;  // only its presence is read while painting
    PaintMenuBar(dc, -1);
    PopupWindow = nullptr;
    MenuLoopActive = 0;
    MenuBarHotItem = -1;
  };
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const MenuBarItem& file = MenuBarItems[0];
  const MenuBarItem& edit = MenuBarItems[1];
  auto textPixels = [&](const MenuBarItem& item) {
    int n = 0;
    for (int x = item.x + 2; x < item.x + item.width - 2; ++x)
      for (int y = 3; y < ToolbarHeight - 3; ++y)
        if (GetPixel(dc, x, y) != face) ++n;
    return n;
  };

  RECT client;
  GetClientRect(owner_, &client);
  const int width = client.right;
  ASSERT_LT(width, 400);
  paint(-1, false);
  EXPECT_EQ(GetPixel(dc, 1, 5), RGB(0, 0, 0)) << "the bar starts at x 2";
  EXPECT_EQ(GetPixel(dc, 2, 0), face);
  EXPECT_EQ(GetPixel(dc, width - 3, ToolbarHeight), face) << "the strip ends 2 short of the width";
  EXPECT_EQ(GetPixel(dc, width - 2, 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 10, ToolbarHeight + 1), RGB(0, 0, 0)) << "the strip is the bar's height + 1";
  EXPECT_GT(textPixels(file), 10);
  EXPECT_GT(textPixels(edit), 10);
  EXPECT_EQ(GetPixel(dc, edit.x, 0), face) << "no frame without a hot item";

  paint(1, false);
  COLORREF raisedTopLeft = GetPixel(dc, edit.x, 0);
  COLORREF raisedBottomRight = GetPixel(dc, edit.x + edit.width - 1, ToolbarHeight - 1);
  EXPECT_NE(raisedTopLeft, face);
  EXPECT_NE(raisedBottomRight, face);
  EXPECT_EQ(GetPixel(dc, file.x, 0), face) << "only the hot item is framed";

  paint(1, true);
  EXPECT_EQ(GetPixel(dc, edit.x, 0), raisedBottomRight) << "sunken: the light and dark edges swap";
  EXPECT_EQ(GetPixel(dc, edit.x + edit.width - 1, ToolbarHeight - 1), raisedTopLeft);

  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// A popup draws its hot item in the highlight colours, a greyed item in grey over a white
// shadow, and a tick before a ticked item.
TEST_F(MenuBarWindows, PopupPaintsHotGreyedAndTickedItems) {
  HMENU edit = GetSubMenu(Menu(), 1);
  // The refresh labels the Edit items first (every popup runs it; with nothing changed it leaves
  // them); the states these rules need are set after it.
  UpdateMainMenu();
  EnableMenuItem(GetSubMenu(Menu(), 1), 40008, MF_BYCOMMAND | MF_ENABLED);
  EnableMenuItem(edit, 40009, MF_BYCOMMAND | MF_ENABLED);  // Paste, row 5: the hot row
  EnableMenuItem(edit, 40007, MF_BYCOMMAND | MF_GRAYED);   // Cut, row 3
  CheckMenuItem(edit, 40008, MF_BYCOMMAND | MF_CHECKED);   // Copy, row 4
  OpenPopupMenu(edit, 10, 30, owner_, 0, 0);
  ASSERT_NE(PopupWindow, nullptr);
  HWND popup = static_cast<HWND>(PopupWindow);
  PopupMouse(10, PopupItems[0].top + 5, 0, 0);  // the first move is ignored
  PopupMouse(10, PopupItems[5].top + 5, 0, 0);  // Paste, row 5, hot
  ASSERT_EQ(PopupHotItem, 5);
  RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  HDC dc = GetDC(popup);
  // Counts the pixels of a colour in a row's band, within x from..to.
  auto count = [&](int row, COLORREF colour, int from, int to) {
    int n = 0;
    for (int y = PopupItems[row].top; y < PopupItems[row].top + PopupItems[row].height; ++y)
      for (int x = from; x < to; ++x)
        if (GetPixel(dc, x, y) == colour) ++n;
    return n;
  };
  const int right = PopupWidth + 2;
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_GT(count(5, highlight, 2, right), 10 * PopupItems[5].height) << "the hot row is filled";
  EXPECT_EQ(count(4, highlight, 2, right), 0) << "only the hot row";
  EXPECT_GT(count(3, RGB(0x80, 0x80, 0x80), 2, right), 10) << "greyed text";
  EXPECT_GT(count(3, RGB(255, 255, 255), 2, right), 10) << "its white shadow";
  EXPECT_EQ(count(4, RGB(0x80, 0x80, 0x80), 2, right), 0);
  EXPECT_GT(count(4, text, 2, check + 8), 8) << "the tick before Copy";
  EXPECT_EQ(count(7, text, 2, check + 8), 0) << "no tick before Insert";
  ReleaseDC(popup, dc);
  ClosePopupMenu();
}

}  // namespace
