// The keyboard window ("QXKEYBOARD"): a captioned tool window owned by the main window, with the
// quantise (or step size) and transpose combos. Its procedure hands presses, releases, keys and
// combo choices to the window's work (keyboard_window.cpp) and paints through the surface.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "app/menu_bar.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/preferences.h"
#include "browser/file_drop.h"
#include "midi/midi_input.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/keyboard_window_paint.h"
#include "sequencer/note_window_platform.h"
#include "sequencer/notes_toolbox_win.h"
#include "ui/gdi_surface_win.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"
#include "ui/window_clamp.h"

namespace {

HWND g_keyboardCombos[KeyboardComboCount] = {};
// Combo ids run on from here in the order of the KeyboardCombo values, 2300 to 2302.
// OnKeyboardCombo subtracts this base to get the index back, so the toolbox's ids have to stay
// clear of the range.
constexpr int KeyboardComboFirstId = 2300;
// The combos' places and list heights: quantise or step size, transpose, sample transpose.
constexpr int kComboX[KeyboardComboCount] = {224, 484, 390};
constexpr int kComboWidth[KeyboardComboCount] = {60, 48, 52};
// For a drop-down list the window height counts the opened list as well. The closed field gets its
// height from the item height set in MakeCombo.
constexpr int kComboHeight[KeyboardComboCount] = {220, 240, 200};

// The Notes Toolbox's combos (NotesToolboxCombo order: root, type, notes, rhythm, length).
HWND g_toolboxCombos[NotesComboCount] = {};
constexpr int ToolboxComboFirstId = 2320;
// A place in client pixels. The height includes the opened list, and itemHeight serves both the
// closed field and the rows of the list.
struct ComboPlace {
  int x, y, width, height, itemHeight;
};
constexpr ComboPlace kToolboxCombos[NotesComboCount] = {
    {244, 4, 44, 220, 13}, {290, 3, 84, 250, 13}, {380, 3, 118, 220, 13}, {51, 3, 90, 220, 13}, {148, 3, 48, 240, 13}};

// The combo is made without WS_VISIBLE and stays hidden until FillKeyboardCombos or
// ShowToolboxCombos shows it. For a child window the menu argument is its id, which comes back in
// the low word of WM_COMMAND's wParam.
HWND MakeCombo(HWND window, int id, const ComboPlace& p) {
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, p.x, p.y, p.width, p.height,
                               window, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                               static_cast<HINSTANCE>(AppInstance), nullptr);
  SendMessageA(combo, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  // Index -1 sets the height of the closed field; index 0 in the next call sets that of the list
  // rows. Both are needed for the two to match.
  SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), p.itemHeight);
  SendMessageA(combo, CB_SETITEMHEIGHT, 0, p.itemHeight);
  return combo;
}

// The toolbox's combos show only in its mode; there the toolbox keeps their visibility.
void ShowToolboxCombos() {
  const bool toolbox = InputTarget.mode == 2;
  // Outside mode 2 all the toolbox's combos are hidden. In mode 2 only root, type and rhythm are
  // shown here; notes and length are left as they are for SyncNotesToolboxCombos.
  for (int i = 0; i < NotesComboCount; ++i)
    if (g_toolboxCombos[i] && (!toolbox || i == NotesComboRoot || i == NotesComboType || i == NotesComboRhythm))
      ShowWindow(g_toolboxCombos[i], toolbox ? SW_SHOWNA : SW_HIDE);
  if (toolbox) SyncNotesToolboxCombos();
}

HWND KeyboardHandle() { return static_cast<HWND>(KeyboardWindowState.window); }

// Rebuilds each combo from KeyboardComboContents instead of updating it, so it can be called after
// any change of mode or setting. A selected index of -1 leaves the combo without a selection.
// SW_SHOWNA shows a combo without activating it.
void FillKeyboardCombos() {
  for (int i = 0; i < KeyboardComboCount; ++i) {
    HWND combo = g_keyboardCombos[i];
    if (!combo) continue;
    KeyboardComboList list;
    KeyboardComboContents(i, &list);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int k = 0; k < list.count; ++k) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.items[k]));
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(list.selected), 0);
    ShowWindow(combo, list.shown ? SW_SHOWNA : SW_HIDE);
  }
  ShowToolboxCombos();
}

void PaintKeyboard(HDC dc, int part) {
  RECT client;
  GetClientRect(KeyboardHandle(), &client);
  GdiSurface s(dc);
  DrawKeyboardWindow(s, client.right, client.bottom, part);
}

// Acts when the list closes, not on each selection change, so moving through an open list chooses
// nothing yet. Id 2301 gives index 1, the transpose combo; an id outside the three is ignored. The
// focus then goes back to the window, because key presses would otherwise go to the combo instead
// of KeyboardWindowKey.
void OnKeyboardCombo(HWND window, int id, int code) {
  const int i = id - KeyboardComboFirstId;
  if (code != CBN_CLOSEUP || i < 0 || i >= KeyboardComboCount || !g_keyboardCombos[i]) return;
  const int entry = static_cast<int>(SendMessageA(g_keyboardCombos[i], CB_GETCURSEL, 0, 0));
  KeyboardComboChosen(i, entry);
  SetFocus(window);
}

LRESULT HandleKeyboardMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The casts keep the sign: while the mouse is captured, a point left of or above the client area
  // is negative, and 0xFFFB must read as -5, not 65531. The values mean a point only for the mouse
  // messages.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_MOVE: {
      RECT r;
      GetWindowRect(window, &r);
      // The outer corner is stored, not the client origin that lParam carries, because
      // LayoutKeyboardWindowPlatform passes KeyboardWindowPos back to SetWindowPos, which takes
      // outer coordinates.
      KeyboardWindowState.x = static_cast<int16_t>(r.left);
      KeyboardWindowState.y = static_cast<int16_t>(r.top);
      KeyboardWindowPos = WindowPosition{KeyboardWindowState.x, KeyboardWindowState.y};
      return 0;
    }
    case WM_SETFOCUS:
      EndValueEdit();
      CheckInputTargetWindow(window);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erase as done: DrawKeyboardWindow fills the background itself for part 0, and
      // erasing first would flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintKeyboard(dc, 0);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      KeyboardWindowKey(static_cast<int>(wParam), 1, lParam);
      return 0;
    case WM_KEYUP:
      KeyboardWindowKey(static_cast<int>(wParam), 0, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      // A press while a pop-up menu is open only closes it.
      if (ClosePopupMenu()) return 0;
      // With the capture, the release arrives here even when the mouse has left the window, so a
      // key pressed here also gets its release.
      SetCapture(window);
      KeyboardMouse(x, y, 1);
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      KeyboardMouse(x, y, 0);
      SetBreadcrumb(BreadcrumbUiThread, 3241);
      return 0;
    case WM_MOUSEMOVE:
      // The capture test leaves out drags that began in another window and presses that only
      // closed a pop-up menu.
      if ((wParam & MK_LBUTTON) && GetCapture() == window) KeyboardMouseDrag(x, y);
      // The panel's buttons name themselves while no take records.
      if (!KeyboardRecordFlag && (InputTarget.mode == 1 || InputTarget.mode == 2 || InputTarget.mode == 6))
        ArmToolTip(window, 7, x, y);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      CloseToolTip();
      KeyboardRightClick(message == WM_RBUTTONDOWN ? 1 : 0);
      return 0;
    case WM_COMMAND:
      // The toolbox gets the command first; only what it does not take is tried as one of the
      // keyboard's own combos.
      if (NotesToolboxCommand(wParam, lParam)) {
        if (HIWORD(wParam) == CBN_CLOSEUP) SetFocus(window);
        return 0;
      }
      OnKeyboardCombo(window, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_DROPFILES: {
      // One file of a path a key can hold, else the drop is refused with its message.
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      char path[256] = "";
      int dropX = 0, dropY = 0;
      const int read = ReadDroppedFile(drop, path, sizeof path, &dropX, &dropY);
      // The path has been copied into the local buffer by now, so the drop handle can be freed
      // before the file is used.
      DragFinish(drop);
      if (read) KeyboardFilesDropped(dropX, dropY, path);
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off: 0xF063 still
      // compares equal to SC_CLOSE, 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // The command is not passed on to DefWindowProc, which would send WM_CLOSE and destroy
          // the window whatever CloseKeyboardTools decides.
          CloseKeyboardTools();
          return 0;
        case SC_MINIMIZE:
        case SC_MAXIMIZE:
          // Swallowed during playback; otherwise the default handling runs.
          if (IsPlaying.load()) return 0;
          break;
        default:
          break;
      }
      break;
    case WM_NCRBUTTONUP:
      CloseKeyboardTools();
      return 0;
    // The combos are children and go with the window, so their handles are dropped here too,
    // whichever way the window is destroyed.
    case WM_DESTROY:
      for (HWND& combo : g_keyboardCombos) combo = nullptr;
      for (HWND& combo : g_toolboxCombos) combo = nullptr;
      BindNotesToolboxCombos(nullptr, nullptr, nullptr, nullptr, nullptr);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Runs the handler under the exception guard. When the guard reports a failure the message is
// answered with 0 and any result is dropped.
LRESULT CALLBACK KeyboardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  auto body = [&] { result = HandleKeyboardMessage(window, message, wParam, lParam); };
  if (RunGuardedCall("during keyboard message handler", 'E', body)) return 0;
  return result;
}

bool CreateKeyboardWindowPlatform() {
  // The size is only a start; LayoutKeyboardWindowPlatform sets the real one. WS_CLIPCHILDREN
  // keeps the panel's background fills from painting over the combos.
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "QXKEYBOARD", "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                                0, 0, 608, 68, static_cast<HWND>(MainWindow), nullptr,
                                static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!window) return false;
  KeyboardWindowState.window = window;
  for (int i = 0; i < KeyboardComboCount; ++i)
    g_keyboardCombos[i] = MakeCombo(window, KeyboardComboFirstId + i, ComboPlace{kComboX[i], 4, kComboWidth[i], kComboHeight[i], 12});
  for (int i = 0; i < NotesComboCount; ++i) g_toolboxCombos[i] = MakeCombo(window, ToolboxComboFirstId + i, kToolboxCombos[i]);
  BindNotesToolboxCombos(g_toolboxCombos[NotesComboRoot], g_toolboxCombos[NotesComboType], g_toolboxCombos[NotesComboNotes],
                         g_toolboxCombos[NotesComboRhythm], g_toolboxCombos[NotesComboLength]);
  return true;
}

void DestroyKeyboardWindowPlatform() {
  HWND window = KeyboardHandle();
  // Cleared before the focus moves and the window goes, so that calls made by the messages these
  // steps send find the keyboard closed and return early.
  KeyboardWindowState.window = nullptr;
  if (window && GetFocus() == window && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
  if (window) DestroyWindow(window);
  for (HWND& combo : g_keyboardCombos) combo = nullptr;
  for (HWND& combo : g_toolboxCombos) combo = nullptr;
  BindNotesToolboxCombos(nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Tests read where the keys lie on the screen from the test folder's "layout.log".
void LogKeyboardLayout(HWND window) {
  // Each layout appends a line, so the last one holds. It gives the white-key width, the key
  // area's top and the client origin on the screen: "keyboard 14 26 at 100 200" puts the top of
  // the keys at screen y 226.
  if (!TestFolder[0]) return;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  char path[300];
  std::snprintf(path, sizeof path, "%s\\layout.log", TestFolder);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "keyboard %d %d at %ld %ld\n", KeyboardWindowState.keyWidth, KeyboardKeyAreaTop(InputTarget.mode),
                 static_cast<long>(origin.x), static_cast<long>(origin.y));
    std::fclose(f);
  }
}

}  // namespace

namespace {

// The window that owns the keyboard window in the input mode: the note window beside which it
// records or stands as the Notes Toolbox, the input target's window in mode 5, else the main
// window.
HWND KeyboardOwnerFor(int mode) {
  HWND owner = nullptr;
  if (mode == 0 || mode == 2) owner = static_cast<HWND>(NoteWindow());
  else if (mode == 5) owner = static_cast<HWND>(InputTarget.window);
  // A missing or already destroyed window falls back to the main window, so a stale handle is
  // never made the owner.
  if (!owner || !IsWindow(owner)) owner = static_cast<HWND>(MainWindow);
  return owner;
}

}  // namespace

void LayoutKeyboardWindowPlatform(const char* caption, int clientWidth, int clientHeight) {
  HWND window = KeyboardHandle();
  if (!window) return;
  HWND owner = KeyboardOwnerFor(InputTarget.mode);
  // For a pop-up window this index sets the owner, not a parent. An owned window stays above its
  // owner, which is why the owner follows the input mode.
  if (owner && owner != window && reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_HWNDPARENT)) != owner)
    SetWindowLongPtrA(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  char shown[400];
  GetWindowTextA(window, shown, sizeof shown);
  // Set only when it differs, which spares the caption a redraw at each layout.
  if (lstrcmpA(shown, caption) != 0) SetWindowTextA(window, caption);
  // The size counts the small caption too, then grows by the tool window's frame.
  RECT r{0, 0, clientWidth, clientHeight + GetSystemMetrics(SM_CYSMCAPTION)};
  AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_TOOLWINDOW);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int x = KeyboardWindowPos.x, y = KeyboardWindowPos.y;
  // Both at -1 mean no place is stored yet. With a work area from 0 to 1920 and a window 608 wide,
  // x becomes (1920 - 608) / 2 = 656.
  if (x == -1 && y == -1) {
    RECT desktop;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    x = (desktop.right - desktop.left - width) / 2;
    y = (desktop.bottom - desktop.top - height) / 2;
  }
  ClampWindowToScreen(&x, &y, width, height, 1);
  // A move made here sends WM_MOVE, which writes the clamped place back to KeyboardWindowPos. The
  // flags leave the stacking order and the active window alone.
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  FillKeyboardCombos();
  LogKeyboardLayout(window);
}

// Part 0 only marks the window for a later WM_PAINT; any other part is drawn at once on the
// window's own device context. The combos are refilled either way.
void RepaintKeyboardWindowPlatform(int part) {
  HWND window = KeyboardHandle();
  if (!window) return;
  if (part == 0) {
    InvalidateRect(window, nullptr, FALSE);
    FillKeyboardCombos();
    return;
  }
  HDC dc = GetDC(window);
  PaintKeyboard(dc, part);
  ReleaseDC(window, dc);
  FillKeyboardCombos();
}

void ShowKeyboardWindowPlatform() {
  HWND window = KeyboardHandle();
  // With an input mode set the window is shown and activated; with a negative mode it appears
  // without taking the activation.
  if (window && InputTarget.mode >= 0) ShowWindow(window, SW_SHOW);
  else if (window) ShowWindow(window, SW_SHOWNA);
}

void AcceptKeyboardDropsPlatform(bool accept) {
  if (HWND window = KeyboardHandle()) DragAcceptFiles(window, accept ? TRUE : FALSE);
}

void FocusKeyboardWindowPlatform() {
  if (HWND window = KeyboardHandle()) SetFocus(window);
}

void FillNotesToolboxCombosPlatform() {
  // The lists are filled first, since ShowToolboxCombos then syncs them in mode 2.
  FillNotesToolboxCombos();
  ShowToolboxCombos();
}

void KeyboardFocusToNoteWindow() {
  HWND window = KeyboardHandle();
  // Moves the focus only when the window itself has it; a combo holding the focus keeps it, as
  // does the keyboard when there is no note window.
  if (!window || GetFocus() != window) return;
  if (HWND note = static_cast<HWND>(NoteWindow())) SetFocus(note);
}

void KeyboardFocusToMainWindow() {
  HWND window = KeyboardHandle();
  if (window && GetFocus() == window && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
}

// Takes a KeyboardCombo value; null for an index out of range or while the window is closed. The
// toolbox's combos are not reached through it.
HWND KeyboardWindowCombo(int i) { return i >= 0 && i < KeyboardComboCount ? g_keyboardCombos[i] : nullptr; }
