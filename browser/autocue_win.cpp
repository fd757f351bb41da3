// The preview toolbox (window class "QXCUE"), opened by the browser's "AutoCue" button: the
// preview length, the note sounds are auditioned at, whether the autocue moves on to the next
// folder, and the check box that starts and stops the autocue; and the autocue's step, which
// selects the next file of the browser's list (the selection previews it).
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "browser/autocue.h"
#include "browser/autocue_win.h"
#include "browser/file_list_win.h"
#include "browser/browser_selection.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "browser/folder_navigation_win.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "base/shell_services.h"
#include "app/main_timer.h"
#include "app/note_preview.h"
#include "app/shortcuts.h"
#include "app/transport.h"
#include "midi/midi_file_preview.h"
#include "sequencer/note_view.h"
#include "song/undo_history.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/gdi_surface_win.h"

namespace {

// Runs the toolbox window and carries out the autocue's steps on the browser's list. Opening it
// creates three drop-down lists, and each time one closes, their selected indices are copied into
// the shared settings that AutoCueTick reads. Releasing the mouse on the check box starts or stops
// the autocue. While it runs, AutoCueStep selects the next suitable list item, moves on a folder
// if allowed, and otherwise calls StopAutoCue. PreviewToolboxWindow doubles as the "open" flag, so
// it is set before the lists are made and cleared before the window is destroyed.
constexpr int kLengthList = 201, kPitchList = 202, kFoldersList = 203;
constexpr int kCheckX = 94, kCheckY = 8, kCheckSize = 14;
// The undo action of the sounds the autocue puts on a track.
constexpr int16_t kAutoCueUndoAction = 213;

HWND g_lists[3] = {};

HWND Toolbox() { return static_cast<HWND>(PreviewToolboxWindow); }

// The id goes in as the menu handle, which for a child window is its control id; WM_COMMAND later
// returns it in the low word of wParam. The height of 200 includes the dropped-down part.
HWND MakeToolboxList(HWND parent, int id, int y) {
  HWND list = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 96, y, 60,
                              200, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              static_cast<HINSTANCE>(AppInstance), nullptr);
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetUiFont(UiFont::Small)), 0);
  // Index 0 sets the height of the rows in the drop-down part; the closed field keeps its own
  // height.
  SendMessageA(list, CB_SETITEMHEIGHT, 0, 12);
  return list;
}

// The order of the entries is the meaning of the settings: the row index is stored as it is, so "4
// Bars" in row 3 becomes PreviewLength 3. Reordering a list changes what AutoCueWaitMs and
// PreviewToolboxNote receive.
void FillToolboxLists() {
  static const char* const kLengths[] = {"Auto", "1 Bar", "2 Bars", "4 Bars", "8 Bars"};
  for (const char* t : kLengths) SendMessageA(g_lists[0], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  for (int i = 0; i < 7; ++i) {
    const int note = PreviewToolboxNote(i);
    char name[16] = "";
    FormatNoteName(note, name, sizeof name, 2);
    // One leading space is skipped so that the star stands directly before the name.
    const char* shown = name[0] == ' ' ? name + 1 : name;
    char text[20];
    // The star marks the default pitch: row 3 gives 72 - 12 * 3 = 36, the row OpenPreviewToolbox
    // selects.
    std::snprintf(text, sizeof text, "%s%s", note == 36 ? "*" : "", shown);
    SendMessageA(g_lists[1], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  for (const char* t : {"Off", "On"}) SendMessageA(g_lists[2], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessageA(g_lists[0], CB_SETCURSEL, static_cast<WPARAM>(PreviewLength), 0);
  SendMessageA(g_lists[1], CB_SETCURSEL, static_cast<WPARAM>(PreviewNotePitch), 0);
  SendMessageA(g_lists[2], CB_SETCURSEL, static_cast<WPARAM>(AutoCueChangeFolders), 0);
}

// The pointers stand in the same order as g_lists. A list without a selection returns CB_ERR and
// leaves its setting as it was.
void TakeToolboxSelections() {
  int16_t* const values[3] = {&PreviewLength, &PreviewNotePitch, &AutoCueChangeFolders};
  for (int i = 0; i < 3; ++i) {
    const LRESULT s = SendMessageA(g_lists[i], CB_GETCURSEL, 0, 0);
    if (s != CB_ERR) *values[i] = static_cast<int16_t>(s);
  }
}

// Fills the whole client area itself, which is why WM_ERASEBKGND can report the background as
// done. The inner block ends the surface's life before EndPaint releases the device context it
// draws on.
void PaintPreviewToolbox(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  {
    GdiSurface s(dc);
    s.FillRect(UiRect{0, 0, client.right, client.bottom}, GetBackgroundColour(6));
    static const char* const kLabels[] = {"AutoCue On/Off", "Preview Length", "Note Pitch", "Change Folders"};
    static const int kTops[] = {10, 36, 62, 88};
    for (int i = 0; i < 4; ++i)
      s.Text(kLabels[i], UiRect{10, kTops[i], 94, kTops[i] + 20}, TextSingleLine | TextNoPrefix, UiFont::Small,
             GetTextColour(6));
    // The box looks checked as soon as it is pressed, before the autocue has started. Pressing it
    // while the autocue runs changes nothing until the button is released.
    DrawCheckBox(s, kCheckX, kCheckY, AutoCueOn || ToolboxPressed == 9 ? 1 : 0, 6);
  }
  EndPaint(window, &ps);
}

// The casts to short keep the sign, since a captured mouse can report negative coordinates left of
// or above the window. The accepted area is x 94 to 108 and y 3 to 21.
bool InCheckBox(LPARAM lParam) {
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  return y >= 3 && y <= 21 && x >= kCheckX && x <= kCheckX + kCheckSize;
}

// The autocue starts: the owning track's sound is kept for undo and the selection sounds at once.
void StartAutoCue() {
  const int16_t owner = BrowserTargetTrack();
  // The undo snapshot has to be opened before the preview below puts a sound on the track. A
  // negative owner means no track, so there is nothing to keep.
  if (owner >= 0) BeginUndoableChange(owner, kAutoCueUndoAction);
  AutoCueOn = 1;
  if (BrowserSelectionIsMidiFile()) {
    PreviewBrowserMidiFile();
  } else if (LastPreviewedPath[0]) {
    SelectBrowserSoundForTrack();
    PreviewDefaultNote(0, 1);
  }
  // The first wait is counted from here, after the preview calls have returned.
  AutoCueLastStep = TimerNow();
  // With no step posted yet, stopping now commits no undo step.
  AutoCueStepped = 0;
}

// Any sounding audition is cancelled whichever way the switch goes. Stopping commits the snapshot
// only if a step was posted and a track owns the browser, the same condition StopAutoCue uses.
void ToggleAutoCue() {
  CancelAutoCueAudition();
  if (AutoCueOn) {
    AutoCueOn = 0;
    const int16_t owner = BrowserTargetTrack();
    if (AutoCueStepped && owner >= 0) CommitUndoableChange(owner);
    AutoCueStepped = 0;
  } else {
    StartAutoCue();
  }
  RedrawAutoCueCheck();
}

// The file of list item i (its label may lack the file's extension).
bool ListItemPath(HWND list, int item, char* out, size_t size) {
  char folder[BrowserPathSize];
  GetBrowserFolder(folder, sizeof folder);
  char name[BrowserPathSize];
  if (!folder[0] || !ListItemFileName(list, item, folder, name, sizeof name)) return false;
  // Folder and name are joined without a separator, so the folder text must already end in one.
  const int n = std::snprintf(out, size, "%s%s", folder, name);
  // A path that does not fit is refused, because the shortened text could name a different file.
  if (n <= 0 || static_cast<size_t>(n) >= size) return false;
  const DWORD attributes = GetFileAttributesA(out);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Returning TRUE continues the enumeration and FALSE ends it, so the first list view found is the
// one used; context points to the caller's handle.
BOOL CALLBACK FindAutoCueList(HWND child, LPARAM context) {
  char cls[32] = "";
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "SysListView32") != 0) return TRUE;
  *reinterpret_cast<HWND*>(context) = child;
  return FALSE;
}

HWND FindBrowserList() {
  HWND dialog = static_cast<HWND>(FileBrowserDialog);
  if (!dialog) return nullptr;
  HWND found = nullptr;
  EnumChildWindows(dialog, FindAutoCueList, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Selects the next file the autocue takes after the selected item; false at the end of the list.
bool SelectNextAutoCueFile() {
  HWND list = FindBrowserList();
  if (!list) return false;
  const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  // Without a selection this returns -1 and the search starts at item 0. With item 4 of 10
  // selected, items 5 to 9 are tried.
  const int selected = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  const bool generalUse = BrowserTargetTrack() < 0;
  const bool playing = IsPlaying.load() != 0;
  for (int i = selected + 1; i < count; ++i) {
    char path[BrowserPathSize];
    if (!ListItemPath(list, i, path, sizeof path) || !AutoCueTakesFile(path, generalUse, playing)) continue;
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = 0;
    // Item -1 addresses every item, so the old selection and focus are cleared before the new item
    // receives them.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&state));
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(i), FALSE);
    AutoCueSelectTime = TimerNow();
    SetFocus(list);
    return true;
  }
  return false;
}

}  // namespace

void CancelAutoCueAudition() { CancelPreview(); }

void RedrawAutoCueCheck() {
  if (!Toolbox()) return;
  // With the margins this covers x 92 to 112 and y 6 to 26. No erase is requested because painting
  // fills the background.
  RECT r{kCheckX - 2, kCheckY - 2, kCheckX + kCheckSize + 4, kCheckY + kCheckSize + 4};
  InvalidateRect(Toolbox(), &r, FALSE);
}

// Works as a toggle: calling it with the toolbox open closes it.
void OpenPreviewToolbox() {
  if (Toolbox()) {
    ClosePreviewToolbox();
    return;
  }
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  const DWORD exStyle = WS_EX_TOOLWINDOW;
  RECT frame = {0, 0, 168, GetSystemMetrics(SM_CYSMCAPTION) + 112};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int x = PreviewToolboxPos.x, y = PreviewToolboxPos.y;
  // Only a position with both coordinates at zero or below is replaced by the screen centre; x -50
  // with y 20 is kept.
  if (x <= 0 && y <= 0) {
    x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  HWND window = CreateWindowExA(exStyle, "QXCUE", " Preview Toolbox", style, x, y, width, height,
                                static_cast<HWND>(MainWindow), nullptr, static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!window) return;
  PreviewToolboxWindow = window;
  // Must be set before FillToolboxLists, which selects the rows from these values. The length and
  // folder settings are not reset here and carry over from the last use.
  PreviewNotePitch = 3;
  AutoCueOn = 0;
  g_lists[0] = MakeToolboxList(window, kLengthList, 32);
  g_lists[1] = MakeToolboxList(window, kPitchList, 58);
  g_lists[2] = MakeToolboxList(window, kFoldersList, 84);
  FillToolboxLists();
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  AutoCueButtonLit = 1;
  RedrawBrowserBarButton(BrowserButtonAutoCue);
}

void ClosePreviewToolbox() {
  HWND window = Toolbox();
  if (!window) return;
  if (GetForegroundWindow() == window || GetActiveWindow() == window) SetActiveWindow(static_cast<HWND>(MainWindow));
  // Closing stops the autocue without committing the track's snapshot.
  PreviewToolboxWindow = nullptr;
  // The shared state is reset before DestroyWindow, so messages sent during destruction and later
  // ticks or steps find the toolbox closed.
  AutoCueOn = 0;
  AutoCueButtonLit = 0;
  ToolboxPressed = -1;
  // The lists are child windows and are destroyed with the toolbox; only their handles need
  // clearing.
  g_lists[0] = g_lists[1] = g_lists[2] = nullptr;
  DestroyWindow(window);
  RedrawBrowserBarButton(BrowserButtonAutoCue);
}

void AutoCueStep() {
  // The step arrives as a posted message, so the toolbox may have closed or the autocue stopped
  // since the tick posted it.
  if (!Toolbox() || !AutoCueOn) return;
  if (SelectNextAutoCueFile()) return;
  if (AutoCueChangeFolders) {
    // With the selection cleared, the search in the new folder starts at its first item. Just one
    // folder change is tried per step; if nothing there is taken, the autocue stops.
    ClearBrowserSelection();
    if (GoToNeighbourFolder(1, 0, nullptr, 0) && SelectNextAutoCueFile()) return;
  }
  StopAutoCue();
}

LRESULT CALLBACK PreviewToolboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintPreviewToolbox(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOVE: {
      RECT r{};
      GetWindowRect(window, &r);
      // OpenPreviewToolbox reads this position, so the toolbox reopens where it was left.
      PreviewToolboxPos.x = static_cast<int16_t>(r.left);
      PreviewToolboxPos.y = static_cast<int16_t>(r.top);
      break;
    }
    case WM_NCACTIVATE:
      // The title bar is always drawn active.
      return DefWindowProcA(window, message, TRUE, lParam);
    case WM_NCLBUTTONDOWN:
      // The audition is cancelled first because the default handling then stays in its move loop
      // until the button is released.
      if (wParam == HTCAPTION) CancelAutoCueAudition();
      break;
    case WM_NCRBUTTONDOWN:
      if (wParam == HTCAPTION) CancelAutoCueAudition();
      return 0;
    case WM_NCRBUTTONUP:
      if (wParam == HTCAPTION) ClosePreviewToolbox();
      return 0;
    case WM_LBUTTONDOWN:
      // A click silences an ordinary preview, but a running autocue keeps sounding until the check
      // box is released.
      if (!AutoCueOn) StopPreview();
      if (InCheckBox(lParam)) {
        // Capture brings the button release here even when the mouse has left the window, so
        // ToolboxPressed cannot stay at 9.
        SetCapture(window);
        ToolboxPressed = 9;
        RedrawAutoCueCheck();
      }
      return 0;
    case WM_LBUTTONUP: {
      // Read before ToolboxPressed is reset below. Toggling needs both press and release inside
      // the box, so dragging off it cancels the click.
      const bool pressed = ToolboxPressed == 9;
      if (GetCapture() == window) ReleaseCapture();
      ToolboxPressed = -1;
      if (pressed && InCheckBox(lParam)) ToggleAutoCue();
      RedrawAutoCueCheck();
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        ShowHelpTopic(static_cast<uint16_t>(DialogHelpTopic), 0, false);
        return 0;
      }
      if (HandleShortcutKey(static_cast<int>(wParam), 0, window, 0, lParam, 0)) return 0;
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_DROPDOWN) {
        StopPreview();
        return 0;
      }
      if (HIWORD(wParam) == CBN_CLOSEUP) {
        // Focus leaves the drop-down list so that later keys reach WM_KEYDOWN here.
        SetFocus(window);
        TakeToolboxSelections();
        // A new pitch is heard at once on the selected sound.
        if (LOWORD(wParam) == kPitchList && IsBrowserSoundFile(LastPreviewedPath)) PreviewDefaultNote(0, 1);
        return 0;
      }
      break;
    case WM_CLOSE:
      // The default handling would destroy the window without clearing PreviewToolboxWindow and
      // the list handles.
      ClosePreviewToolbox();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
