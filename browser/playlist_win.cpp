// The playlist window on Windows: the "QXPLAYLIST" window with its owner-drawn list box of the
// open songs, its buttons, keys and dropped songs; the media player's lookup in the registry and
// the files' last-write times.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "app/shortcuts.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/file_io.h"
#include "base/preferences.h"
#include "base/shell_services.h"
#include "browser/file_browser.h"
#include "browser/playlist.h"
#include "browser/playlist_win.h"
#include "engine/preview_voices.h"
#include "sequencer/note_window.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/gdi_surface_win.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"
#include "ui/window_clamp.h"

// Runs the playlist window: it creates and destroys the window and its list box, fills the rows,
// paints the buttons and turns input into playlist actions. Messages enter through
// PlaylistClassProc, pass the shared filters and reach HandlePlaylistMessage, which hands clicks,
// keys and dropped files to the functions of playlist.h. PlaylistWindowHandle and g_playlistList
// are set by OpenPlaylistWindow and cleared by ClosePlaylistWindow; the refresh functions return
// early while they are null. Changes of the songs come back through RefillPlaylist, which updates
// the rows, the selection, the buttons and the caption. The last part reads file times and looks
// up the media player in the registry.
void* PlaylistWindowHandle = nullptr;

namespace {

constexpr int kPlaylistListId = 100;
constexpr int kPlaylistListElement = 6;
constexpr int kPlaylistClientWidth = 284, kPlaylistClientHeight = 337;
bool g_playlistCentred = false;  // the first opening centres the window on the desktop
HWND g_playlistList = nullptr;
// The brush lent to the list box and the colour it was made with; both outlive the window, so a
// later opening can use them again.
HBRUSH g_playlistListBrush = nullptr;
COLORREF g_playlistBrushColour = 0;

HWND PlaylistHwnd() { return static_cast<HWND>(PlaylistWindowHandle); }

// Makes a new brush only when the background colour has changed since the last call. The system
// does not delete a brush returned for WM_CTLCOLORLISTBOX, so this cache owns it and frees the old
// one before replacing it.
HBRUSH PlaylistListBrush() {
  const COLORREF colour = GetBackgroundColour(kPlaylistListElement);
  if (!g_playlistListBrush || colour != g_playlistBrushColour) {
    if (g_playlistListBrush) DeleteObject(g_playlistListBrush);
    g_playlistListBrush = CreateSolidBrush(colour);
    g_playlistBrushColour = colour;
  }
  return g_playlistListBrush;
}

void SetPlaylistCaption() {
  char caption[PlaylistNameSize + 32];
  PlaylistCaptionText(caption, sizeof caption);
  SetWindowTextA(PlaylistHwnd(), caption);
}

// Draws one row from the string kept in the list box. An itemID of -1 means the list is empty and
// has no row to draw.
void DrawPlaylistItem(const DRAWITEMSTRUCT* item) {
  if (item->itemID == static_cast<UINT>(-1)) return;
  char text[400] = "";
  // The length excludes the terminator, so up to 399 characters fit the buffer. An error or a
  // longer string leaves the text empty, and the row is drawn blank.
  const LRESULT n = SendMessageA(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0);
  if (n >= 0 && n < static_cast<LRESULT>(sizeof text))
    SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // A selected row swaps the two colours of the element, so it needs no highlight colour of its
  // own.
  const COLORREF back = selected ? GetTextColour(kPlaylistListElement) : GetBackgroundColour(kPlaylistListElement);
  const COLORREF fore = selected ? GetBackgroundColour(kPlaylistListElement) : GetTextColour(kPlaylistListElement);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(item->hDC, &item->rcItem, brush);
  DeleteObject(brush);
  SetBkMode(item->hDC, TRANSPARENT);
  SetTextColor(item->hDC, fore);
  HGDIOBJ old = SelectObject(item->hDC, static_cast<HFONT>(GetUiFont(UiFont::Small)));
  RECT r = item->rcItem;
  r.left += 2;
  // DT_NOPREFIX keeps an "&" in a song's name visible instead of underlining the next letter; a
  // text that is too wide ends in an ellipsis.
  DrawTextA(item->hDC, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(item->hDC, old);
}

// Shared by WM_PAINT and WM_PRINTCLIENT. It fills the whole client area before drawing the
// buttons, which is why WM_ERASEBKGND can claim the background is already done.
void PaintPlaylistInto(HWND window, HDC dc) {
  RECT client;
  GetClientRect(window, &client);
  FillElementArea(dc, 0, 0, client.right, client.bottom + 1, kPlaylistListElement, 0, 0);
  GdiSurface s(dc);
  PaintPlaylistButtons(s);
}

void PaintPlaylistWindow(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  PaintPlaylistInto(window, dc);
  EndPaint(window, &ps);
}

// Invalidates only the strips above and below the list, which covers y 26 to 312, so a button
// change does not redraw the rows. These bounds must follow the list's position in
// OpenPlaylistWindow.
void RepaintPlaylistButtons() {
  if (!PlaylistHwnd()) return;
  RECT top{0, 0, kPlaylistClientWidth, 26}, bottom{0, 310, kPlaylistClientWidth, kPlaylistClientHeight};
  InvalidateRect(PlaylistHwnd(), &top, FALSE);
  InvalidateRect(PlaylistHwnd(), &bottom, FALSE);
}

// Keys of the window and of its list: true when taken.
bool PlaylistKeyDown(HWND window, int key, LPARAM keyData) {
  // The playlist's own keys come first, then the keys common to the windows, then the shortcuts.
  // Escape destroys the window, so it must return here and not pass the dead handle on.
  switch (key) {
    case VK_ESCAPE:
      ClosePlaylistWindow();
      return true;
    case VK_SPACE:
      TogglePlayAll();
      return true;
    case VK_F1:
      ShowHelpTopic(197, 0, false);
      return true;
    case VK_UP:
      StepPlaylist(-1);
      return true;
    case VK_DOWN:
      StepPlaylist(1);
      return true;
    default:
      break;
  }
  if (HandleCommonKeyDown(window, key, 1, keyData)) return true;
  return HandleShortcutKey(key, 0, window, 0, keyData, 0) != 0;
}

// Index 0xFFFFFFFF asks for the number of files. Each name's length is queried first, without its
// terminator, so at most 1039 characters are accepted. DragFinish frees the drop handle, so it
// comes after the last query.
void DropFilesOnPlaylist(HDROP drop) {
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char path[MAX_PATH * 4];
    const UINT n = DragQueryFileA(drop, i, nullptr, 0);
    if (n == 0 || n >= sizeof path) continue;  // a longer name is refused, never cut
    DragQueryFileA(drop, i, path, sizeof path);
    DropSongOnPlaylist(path);
  }
  DragFinish(drop);
}

LRESULT HandlePlaylistMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
    case WM_NCRBUTTONUP:
      // A right click on the caption closes the window like WM_CLOSE; anywhere else on the frame
      // it gets the default handling.
      if (message == WM_NCRBUTTONUP && wParam != HTCAPTION) break;
      ClosePlaylistWindow();
      return 0;
    case WM_SYSCOMMAND: {
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing.
      const WPARAM command = wParam & 0xFFF0;
      if (command == SC_CLOSE) {
        ClosePlaylistWindow();
        return 0;
      }
      // Answering 0 without the default handling keeps the screen saver and monitor power-down
      // from starting during playback.
      if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) && IsPlaying) return 0;
      break;
    }
    // Remembers the outer frame's screen position, not the client position in lParam, because
    // OpenPlaylistWindow passes it back to CreateWindowExA.
    case WM_MOVE: {
      RECT r;
      GetWindowRect(window, &r);
      PlaylistWindowPos.x = static_cast<int16_t>(r.left);
      PlaylistWindowPos.y = static_cast<int16_t>(r.top);
      return 0;
    }
    case WM_SETFOCUS:
      EndValueEdit();
      return 0;
    case WM_PAINT:
      PaintPlaylistWindow(window);
      return 0;
    case WM_PRINTCLIENT:
      PaintPlaylistInto(window, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN: {
      StopAllPreviews();
      CloseToolTip();
      const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
      const int button = PlaylistButtonAt(x, y);
      // A click that ends a value edit only ends it.
      const bool editing = ValueEditOpen.load() != 0;
      if (editing) EndValueEdit();
      if (!editing && button != PlaylistButtonNone && PlaylistButtonEnabled(button)) {
        // With the capture the button release arrives here even when the mouse has left the
        // window. The action itself waits for WM_LBUTTONUP.
        SetCapture(window);
        PlaylistPressedButton = static_cast<int16_t>(button);
        RepaintPlaylistButtons();
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (GetCapture() == window) ReleaseCapture();
      // The pressed state is taken and cleared before the action runs, since the action may change
      // the window or its songs. Releasing outside the pressed button cancels the click.
      const int pressed = PlaylistPressedButton;
      PlaylistPressedButton = PlaylistButtonNone;
      RepaintPlaylistButtons();
      // The casts through short keep the sign: with the capture, a release left of or above the
      // client area gives negative coordinates.
      const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
      if (pressed != PlaylistButtonNone && PlaylistButtonAt(x, y) == pressed) RunPlaylistButton(pressed);
      return 0;
    }
    case WM_RBUTTONUP:
      StopAllPreviews();
      EndValueEdit();
      return 0;
    case WM_MOUSEMOVE:
      CloseToolTip();
      return 0;
    case WM_KEYDOWN:
      PlaylistKeyDown(window, static_cast<int>(wParam), lParam);
      return 0;
    case WM_VKEYTOITEM:
      // The list box asks its parent about each key: -2 means the key was handled and the list
      // does nothing more, -1 lets the list act on it. Up and Down thus go through StepPlaylist.
      // lParam holds the list's handle here, so 0 is passed as key data.
      return PlaylistKeyDown(window, LOWORD(wParam), 0) ? -2 : -1;
    case WM_COMMAND:
      if (LOWORD(wParam) == kPlaylistListId && HIWORD(wParam) == LBN_SELCHANGE) {
        const LRESULT row = SendMessageA(g_playlistList, LB_GETCURSEL, 0, 0);
        // LBN_SELCHANGE reports only the user's selections, not LB_SETCURSEL, so RefillPlaylist
        // and SelectListEntry do not start a song through this path.
        if (row != LB_ERR) PlaySelectedSong(static_cast<int>(row));
      }
      return 0;
    case WM_DROPFILES:
      DropFilesOnPlaylist(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // The same row height is set again in RefillPlaylist after a reset; change both together.
      measure->itemHeight = 14;
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawPlaylistItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORLISTBOX:
      SetTextColor(reinterpret_cast<HDC>(wParam), GetTextColour(kPlaylistListElement));
      SetBkColor(reinterpret_cast<HDC>(wParam), GetBackgroundColour(kPlaylistListElement));
      return reinterpret_cast<LRESULT>(PlaylistListBrush());
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK PlaylistClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  intptr_t result = 0;
  // A false result means the filter has fully answered the message, and its result is returned
  // without further handling.
  if (!PreFilterWindowMessage(window, message, wParam, lParam, &result)) return result;
  LRESULT handled = 0;
  auto body = [&] { handled = HandlePlaylistMessage(window, message, wParam, lParam); };
  // An exception is reported and the message answered 0.
  if (RunGuardedCall("during playlist message handler", 'J', body)) handled = 0;
  return PostFilterWindowMessage(window, message, wParam, lParam, handled);
}

bool IsPlaylistWindowOpen() { return PlaylistHwnd() != nullptr; }

void OpenPlaylistWindow() {
  if (PlaylistHwnd()) {
    ClosePlaylistWindow();
    return;
  }
  UpdateSongLength();
  RECT frame{0, 0, kPlaylistClientWidth, kPlaylistClientHeight};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  // The constants give the client size; this widens the frame by the caption and borders so that
  // the buttons' coordinates fit.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_TOOLWINDOW);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int x = PlaylistWindowPos.x, y = PlaylistWindowPos.y;
  // The first opening in a run is centred even when a position is stored; later ones reuse the
  // position unless x is -1. With a work area from 0 to 1920 and a width of 290, x becomes 815.
  if (!g_playlistCentred || x == -1) {
    RECT desktop;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    x = desktop.left + (desktop.right - desktop.left - width) / 2;
    y = desktop.top + (desktop.bottom - desktop.top - height) / 2;
    g_playlistCentred = true;
  }
  ClampWindowToScreen(&x, &y, width, height, 1);
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "QXPLAYLIST", "", style, x, y, width, height,
                                static_cast<HWND>(MainWindow), nullptr, instance, nullptr);
  if (!window) return;
  PlaylistWindowHandle = window;
  PlaylistPressedButton = PlaylistButtonNone;
  ShowWindow(window, SW_SHOW);
  DragAcceptFiles(window, TRUE);
  // LBS_HASSTRINGS makes the owner-drawn list keep its texts, which drawing and refilling read
  // back. LBS_WANTKEYBOARDINPUT makes it send WM_VKEYTOITEM.
  g_playlistList = CreateWindowExA(0, "LISTBOX", "",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                               LBS_HASSTRINGS | LBS_WANTKEYBOARDINPUT | LBS_NOINTEGRALHEIGHT,
                           3, 26, 272, 286, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPlaylistListId)),
                           instance, nullptr);
  SendMessageA(g_playlistList, WM_SETFONT, reinterpret_cast<WPARAM>(GetUiFont(UiFont::Small)), FALSE);
  RefillPlaylist(1);
  ClearUndoHistory();
}

// The focus moves while the window still exists. The handles are cleared before DestroyWindow, so
// code reached by messages during destruction sees the playlist as closed. The list box, a child,
// is destroyed along with it.
void ClosePlaylistWindow() {
  HWND window = PlaylistHwnd();
  if (!window) return;
  if (GetFocus() == window || IsChild(window, GetFocus())) SetFocus(static_cast<HWND>(MainWindow));
  PlaylistWindowHandle = nullptr;
  g_playlistList = nullptr;
  DestroyWindow(window);
  PlaylistPlayAll = 0;
}

// Brings the rows in line with the open songs while touching as few as possible. Without rebuild,
// surplus rows are not removed.
void RefillPlaylist(int rebuild) {
  if (!PlaylistHwnd() || !g_playlistList) return;
  const int count = OpenSongTable ? OpenSongCount : 0;
  int rows = static_cast<int>(SendMessageA(g_playlistList, LB_GETCOUNT, 0, 0));
  SendMessageA(g_playlistList, WM_SETREDRAW, FALSE, 0);
  if (rebuild) {
    // One song fewer drops the last row, and the loop below rewrites the rows whose text moved up.
    // Any other difference empties the list: with 5 rows and 3 songs, rows becomes 0 and all 3 are
    // added anew.
    if (rows == count + 1) {
      SendMessageA(g_playlistList, LB_DELETESTRING, static_cast<WPARAM>(count), 0);
      rows = count;
    } else if (rows != count) {
      SendMessageA(g_playlistList, LB_RESETCONTENT, 0, 0);
      SendMessageA(g_playlistList, LB_SETITEMHEIGHT, 0, 14);
      rows = 0;
    }
  }
  for (int i = 0; i < count; ++i) {
    char text[400];
    PlaylistEntryText(i, text, sizeof text);
    if (i >= rows) {
      SendMessageA(g_playlistList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      continue;
    }
    char old[400] = "";
    const LRESULT n = SendMessageA(g_playlistList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n >= 0 && n < static_cast<LRESULT>(sizeof old))
      SendMessageA(g_playlistList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(old));
    // An unchanged row stays; a list box cannot change a string in place, so a changed one is
    // deleted and inserted at the same index.
    if (std::strcmp(old, text) == 0) continue;
    SendMessageA(g_playlistList, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    SendMessageA(g_playlistList, LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  }
  // Replacing the selected row loses the selection, so it is set again after the loop.
  SendMessageA(g_playlistList, LB_SETCURSEL, static_cast<WPARAM>(CurrentSongIndex), 0);
  SendMessageA(g_playlistList, WM_SETREDRAW, TRUE, 0);
  // Turning redraw back on does not repaint what changed meanwhile, hence the explicit
  // invalidation.
  InvalidateRect(g_playlistList, nullptr, TRUE);
  RepaintPlaylistButtons();
  UpdateWindow(PlaylistHwnd());
  SetPlaylistCaption();
}

void RepaintPlaylistWindow() { RepaintPlaylistButtons(); }

void* PlaylistListHandle() { return g_playlistList; }

int32_t GetFileModTime(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? -1 : 0;
  }
  // The file time comes as two 32-bit halves. For example, 116444736010000000 divided by 10000000
  // is 11644473601, which gives 1 second after the start of 1970.
  ULARGE_INTEGER t;
  t.LowPart = data.ftLastWriteTime.dwLowDateTime;
  t.HighPart = data.ftLastWriteTime.dwHighDateTime;
  // 100 ns steps since 1601 to seconds since 1970.
  const int64_t seconds = static_cast<int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL;
  if (seconds < 0) return 0;
  return seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds);
}

namespace playlist_platform {

bool FindMediaPlayer(char* path, size_t pathSize, char* friendlyName, size_t nameSize) {
  path[0] = 0;
  friendlyName[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  char value[MAX_PATH * 2] = "";
  // One byte is held back because a registry string may lack its terminator; the zero is written
  // after the read. A value too long for the buffer makes the query fail, and no player is
  // reported.
  DWORD size = sizeof value - 1, type = 0;
  const LONG read = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  value[size < sizeof value ? size : sizeof value - 1] = 0;
  char expanded[MAX_PATH * 2];
  if (type == REG_EXPAND_SZ && ExpandEnvironmentStringsA(value, expanded, sizeof expanded) > 0)
    std::snprintf(value, sizeof value, "%s", expanded);
  // The value may carry quotes around the path.
  char* start = value;
  // Only the text between the quotes is kept, so anything after the closing quote is dropped.
  if (*start == '"') {
    ++start;
    char* end = std::strchr(start, '"');
    if (end) *end = 0;
  }
  // Only an existing program is started.
  if (!HasExtension(start, "exe") || !FileExists(start)) return false;
  const int n = std::snprintf(path, pathSize, "%s", start);
  // A path cut short could name another file, so it is cleared and refused.
  if (n < 0 || static_cast<size_t>(n) >= pathSize) {
    path[0] = 0;
    return false;
  }
  const char* file = LastPathSeparator(start);
  file = file ? file + 1 : start;
  // The friendly name is optional: when the key or value is missing, it stays empty and the player
  // still counts as found.
  char keyName[MAX_PATH + 32];
  std::snprintf(keyName, sizeof keyName, "Applications\\%s\\shell", file);
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char name[256] = "";
    DWORD nameBytes = sizeof name - 1;
    if (RegQueryValueExA(key, "FriendlyCache", nullptr, &type, reinterpret_cast<BYTE*>(name), &nameBytes) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      name[nameBytes < sizeof name ? nameBytes : sizeof name - 1] = 0;
      std::snprintf(friendlyName, nameSize, "%s", name);
    }
    RegCloseKey(key);
  }
  return true;
}

void SelectListEntry(int index) {
  if (g_playlistList) SendMessageA(g_playlistList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Posting returns at once; the main window runs the command later from its message loop.
void PostCommand(int command) {
  if (MainWindow) PostMessageA(static_cast<HWND>(MainWindow), WM_COMMAND, static_cast<WPARAM>(command), 0);
}

}  // namespace playlist_platform
