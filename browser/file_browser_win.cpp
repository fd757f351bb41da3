// The file browser: the open dialog of kind 52 turned into a panel, docked in the main window
// below the track rows, or floating (Escape in a track's docked browser takes it out of the main
// window; it serves the track there until it is hidden or docked again). Its dialog runs modally inside RunFileDialog for as long as
// the browser is open, so the main window keeps working meanwhile; the hook hands the browser its
// notifications. A selected sound is previewed after a short delay, a double-clicked file is put
// on a new track, a file chosen for a track's sound goes on that track, and a list item dragged
// onto the song window is dropped there by its kind.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "browser/browser_drag_win.h"
#include "browser/browser_pane.h"
#include "browser/browser_selection.h"
#include "browser/file_browser.h"
#include "browser/file_browser_hook.h"
#include "browser/file_dialog.h"
#include "browser/file_list_win.h"
#include "browser/folder_navigation.h"
#include "browser/folder_navigation_win.h"
#include "browser/multisample_mode.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "app/main_timer.h"
#include "app/note_preview.h"
#include "app/menu_bar.h"
#include "app/shortcuts.h"
#include "app/transport.h"
#include "sequencer/note_window.h"
#include "engine/preview_voices.h"
#include "engine/worker_threads.h"
#include "midi/midi_file_preview.h"
#include "midi/midi_input.h"
#include "plugins/preset_audition.h"
#include "samples/track_settings.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/multisample_editor.h"
#include "sequencer/track_windows.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "samples/timestretch_window.h"
#include "songview/song_view.h"
#include "songview/main_surface.h"
#include "songview/track_meters.h"
#include "midi/midi_browser.h"
#include "ui/drawing.h"
#include "ui/colours.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

int16_t BrowserDocked = 0;
WindowHandle FileBrowserDialog = nullptr;
int NewShellDialog = 0;
int32_t BrowserShown = 0;
int16_t BrowserAutoPreview = 1;

namespace {

// Controls of the common dialog.
constexpr int kBrowserNameEdit = 1152;
constexpr int kFileTypeCombo = 1136;
constexpr int kLookInCombo = 1137;
constexpr int kReadOnlyCheck = 1040;
constexpr int kHelpButton = 1038;
constexpr int kLabels[] = {1089, 1090, 1091};
// The dialog's answer is its shell browser (WM_USER + 7; this header set leaves it out).
constexpr UINT kGetShellBrowser = WM_USER + 7;
// The bar's height above the list.
constexpr int kBarHeight = 26;

constexpr uint32_t kShownStage = 3121;
constexpr uint32_t kInitDoneStage = 6008;
constexpr uint32_t kFolderChangeStage = 6009;
constexpr uint32_t kSelChangeStage = 6010;
constexpr uint32_t kGeneralUseStage = 6013;

int16_t g_browserTrack = -1;
// The track the browser served went; the browser is released from it by kOwnerGoneMessage.
bool g_ownerGone = false;
constexpr UINT kOwnerGoneMessage = WM_APP + 56;
HWND g_listView = nullptr;
WNDPROC g_listProc = nullptr;
HWND g_viewWindow = nullptr;
WNDPROC g_viewProc = nullptr;
bool g_firstFolderChange = false;
bool g_leftButtonDown = false;
bool g_rightButtonSelection = false;
bool g_dragActive = false;
// The shell added items to the list since its last upkeep (labels, icons, special folders).
bool g_listDirty = false;
// The image that follows the pointer while a file is dragged (an image list), null none.
void* g_dragImage = nullptr;
char g_dragPath[BrowserPathSize] = "";
// The bar (the hook's template window) of the browser's dialog.
HWND g_bar = nullptr;
// HideFileBrowser ends the dialog: only then does its Cancel pass.
bool g_hiding = false;
WNDPROC g_dialogProc = nullptr;
// When the list's selection last changed to another file.
DWORD g_selectionTime = 0;
// A file typed into the name box to be opened (its OK is the file's, not the list's selection).
char g_typedPath[BrowserPathSize] = "";
// The file selected before a typed type filter: the shell lists the folder anew without a
// selection, and the list's upkeep selects it again once it is listed.
char g_reselectPath[BrowserPathSize] = "";
// The upkeep's own selection is under way (it puts nothing on a track and previews nothing).
bool g_reselecting = false;
// Erases left to find it in: a file the new filter leaves out is given up.
int g_reselectTries = 0;
// The older dialog: the filter kind whose files were deleted from the list the shell shows, 0
// while it holds the folder whole.
int g_filteredFor = 0;

HWND Dialog() { return static_cast<HWND>(FileBrowserDialog); }

void CopyPath(char* out, size_t size, const char* from) { std::snprintf(out, size, "%s", from ? from : ""); }

// ---- The list view --------------------------------------------------------------------------------

struct ListSearch {
  HWND dialog;
  HWND list;
};

BOOL CALLBACK FindListChild(HWND child, LPARAM context) {
  auto* search = reinterpret_cast<ListSearch*>(context);
  char cls[32] = "";
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "SysListView32") == 0) {
    search->list = child;
    return FALSE;
  }
  return TRUE;
}

LRESULT CALLBACK BrowserListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK BrowserViewProc(HWND, UINT, WPARAM, LPARAM);
void UpdateListItems();
void ReselectAfterTypeFilter();
void RemoveHiddenFileKinds();
void KeepFloatingPlace();
void LayoutBrowserDialog();
void RedrawTrack(int track);
void LogBrowserPlace();

void RefreshListColours() {
  if (!g_listView) return;
  SendMessageA(g_listView, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(GetBackgroundColour(6)));
  SendMessageA(g_listView, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(GetBackgroundColour(6)));
  SendMessageA(g_listView, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(GetTextColour(6)));
}

// The shell's list view inside the dialog, found (and subclassed) on demand.
HWND BrowserList() {
  if (g_listView && IsWindow(g_listView)) return g_listView;
  g_listView = nullptr;
  if (!Dialog()) return nullptr;
  ListSearch search{Dialog(), nullptr};
  EnumChildWindows(Dialog(), FindListChild, reinterpret_cast<LPARAM>(&search));
  if (!search.list) return nullptr;
  g_listView = search.list;
  g_listProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(g_listView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BrowserListProc)));
  HWND view = GetParent(g_listView);
  if (view && view != Dialog() && view != g_viewWindow) {
    g_viewWindow = view;
    g_viewProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BrowserViewProc)));
  }
  RefreshListColours();
  return g_listView;
}

int SelectedListItem() {
  HWND list = BrowserList();
  if (!list) return -1;
  return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// The dialog's path of its selection, asked for with a buffer large enough for any answer.
bool DialogFilePath(char* out, size_t size) {
  out[0] = '\0';
  if (!Dialog()) return false;
  char path[1000] = "";
  const LRESULT n = SendMessageA(Dialog(), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
  if (n <= 0 || static_cast<size_t>(n) > sizeof path) return false;
  path[sizeof path - 1] = '\0';
  if (std::strlen(path) >= size) {
    char text[1100];
    std::snprintf(text, sizeof text, "%s\r\n\r\nThis file name exceeds the 255 character available length.", path);
    ShowAppMessage(MainWindow, text, "File Error", MessageOk | MessageIconExclamation);
    return false;
  }
  CopyPath(out, size, path);
  return true;
}

bool IsFilePath(const char* path) {
  const DWORD attributes = path[0] ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file of a list item: its name in the current folder (the list hides known extensions).
bool ItemFilePath(int item, char* out, size_t size) {
  char folder[BrowserPathSize];
  GetBrowserFolder(folder, sizeof folder);
  char name[MAX_PATH];
  if (!folder[0] || !ListItemFileName(BrowserList(), item, folder, name, sizeof name)) return false;
  const int n = std::snprintf(out, size, "%s%s", folder, name);
  return n > 0 && static_cast<size_t>(n) < size && IsFilePath(out);
}

// The path of the list's selected item, or empty when nothing is selected (or it is a folder).
void ListSelectionPath(char* out, size_t size) {
  out[0] = '\0';
  const int item = SelectedListItem();
  if (item < 0) return;
  if (DialogFilePath(out, size) && IsFilePath(out)) return;
  if (!ItemFilePath(item, out, size)) out[0] = '\0';
}

void DeselectList() {
  HWND list = BrowserList();
  if (!list) return;
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = 0;
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

// Types a path (a folder or a filter) into the file-name box and confirms it: the dialog moves
// there. The box is emptied again.
void TypeIntoDialog(const char* text) {
  if (!Dialog() || !text || !text[0]) return;
  SendMessageA(Dialog(), CDM_SETCONTROLTEXT, kBrowserNameEdit, reinterpret_cast<LPARAM>(text));
  SendMessageA(Dialog(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(Dialog(), IDOK)));
  SendMessageA(Dialog(), CDM_SETCONTROLTEXT, kBrowserNameEdit, reinterpret_cast<LPARAM>(""));
}

// The browser's selection goes to the recycle bin.
void DeleteSelectedFile() {
  char path[BrowserPathSize];
  ListSelectionPath(path, sizeof path);
  if (!path[0]) return;
  StopAllPreviews();
  StopPreview();
  char from[BrowserPathSize + 2] = {};
  CopyPath(from, BrowserPathSize, path);
  SHFILEOPSTRUCTA op{};
  op.hwnd = static_cast<HWND>(MainWindow);
  op.wFunc = FO_DELETE;
  op.pFrom = from;
  // To the recycle bin without a question; where the drive has none the shell warns before it
  // deletes the file for good.
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING;
  SHFileOperationA(&op);
  ClearBrowserSelection();
  UpdateInputTarget(0);
}

void SetListLabelEditing(HWND list, bool on) {
  const LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
  const LONG_PTR wanted = on ? style | LVS_EDITLABELS : style & ~static_cast<LONG_PTR>(LVS_EDITLABELS);
  if (wanted != style) SetWindowLongPtrA(list, GWL_STYLE, wanted);
}

LRESULT CALLBACK BrowserListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      g_listView = nullptr;
      break;
    case WM_ERASEBKGND:
      RefreshListColours();
      ReselectAfterTypeFilter();
      if (g_listDirty) UpdateListItems();
      break;
    case WM_NCPAINT:
      RefreshListColours();
      break;
    case WM_KEYUP:
      if (FileDialogMode == FileDialogModeBrowser && HandleCommonKeyDown(MainWindow, static_cast<int>(wParam), 0, lParam))
        return 0;
      break;
    case WM_KEYDOWN:
      if (FileDialogMode == FileDialogModeBrowser) {
        const int key = static_cast<int>(wParam);
        // The shared keys first: notes (the MultiSample Editor selects keys by them) and transport.
        if (HandleCommonKeyDown(MainWindow, key, 1, lParam)) return 0;
        const bool listKey = key == VK_HOME || key == VK_END || key == VK_UP || key == VK_DOWN || key == VK_LEFT ||
                             key == VK_RIGHT || key == VK_PRIOR || key == VK_NEXT;
        if (listKey) break;
        if (key == VK_F1) break;
        if (key == VK_DELETE) {
          if (g_browserTrack < 0) DeleteSelectedFile();
          return 0;
        }
        HandleShortcutKey(key, 0, MainWindow, 0, lParam, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      if (FileDialogMode == FileDialogModeBrowser) return 0;
      break;
    case WM_SETFOCUS:
      // The list takes the keys with a file selected: the notes played go where that file says.
      if (FileDialogMode == FileDialogModeBrowser && SelectedListItem() >= 0) UpdateInputTarget(0);
      break;
    case WM_WINDOWPOSCHANGING: {
      // However the shell restyles its list, the selection stays visible when the list loses
      // the focus, and the browser's names are never edited in place.
      LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
      LONG_PTR wanted = style | LVS_SHOWSELALWAYS;
      if (FileDialogMode == FileDialogModeBrowser) wanted &= ~static_cast<LONG_PTR>(LVS_EDITLABELS);
      if (wanted != style) SetWindowLongPtrA(list, GWL_STYLE, wanted);
      break;
    }
    case WM_MOUSEMOVE:
      // The pointer has left the song window: its highlighted cell and the menu bar's item go.
      ClearHoverHighlight(0);
      if (MainWindow) ClearMenuBarHotItem(MainWindow);
      break;
    case WM_LBUTTONDOWN:
      g_leftButtonDown = true;
      if (FileDialogMode == FileDialogModeBrowser) {
        // The song window's pop-ups and its value edit end with a click elsewhere.
        CloseTrackPopups(-1);
        CloseTrackCellPicker(-1);
        EndValueEdit();
        // A click on the selected file selects it again: it never starts editing its name.
        SetListLabelEditing(list, false);
      }
      break;
    case WM_RBUTTONDOWN:
      // The right button keeps what was auditioned and clears the selection.
      g_rightButtonSelection = true;
      DeselectList();
      UpdateInputTarget(0);
      if (FileDialogMode == FileDialogModeBrowser) {
        CloseTrackPopups(-1);
        // The shell's own right-button menu may rename the file: the list may edit names again.
        SetListLabelEditing(list, true);
      }
      break;
    default:
      break;
  }
  return CallWindowProcA(g_listProc, list, message, wParam, lParam);
}

// ---- Dragging a file out of the list ----------------------------------------------------------------

void BeginFileDrag() {
  char path[BrowserPathSize];
  ListSelectionPath(path, sizeof path);
  if (!g_leftButtonDown || !PathHasThreeLetterExtension(path)) return;
  CopyPath(g_dragPath, sizeof g_dragPath, path);
  g_dragActive = true;
  DelayedPreviewTime = 0;
  SetCapture(static_cast<HWND>(MainWindow));
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  // The item's icon and label follow the pointer.
  g_dragImage = MakeListDragImage(BrowserList(), SelectedListItem());
  POINT p{};
  GetCursorPos(&p);
  if (g_dragImage && ImageList_BeginDrag(static_cast<HIMAGELIST>(g_dragImage), 0, 8, 8))
    ImageList_DragEnter(nullptr, p.x, p.y);
}

void EndDragImage() {
  if (!g_dragImage) return;
  ImageList_DragLeave(nullptr);
  ImageList_EndDrag();
  ImageList_Destroy(static_cast<HIMAGELIST>(g_dragImage));
  g_dragImage = nullptr;
}

LRESULT CALLBACK BrowserViewProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->hwndFrom == g_listView && header->code == LVN_BEGINDRAG) {
      // The browser's own drag, in place of the shell's.
      BeginFileDrag();
      return 0;
    }
    if (header && header->hwndFrom == g_listView && header->code == NM_CUSTOMDRAW) {
      HideListHeaderUnlessShown(g_listView);
      return static_cast<LRESULT>(BrowserListCustomDraw(reinterpret_cast<void*>(lParam)));
    }
    if (header && header->hwndFrom == g_listView && header->code == LVN_INSERTITEM) g_listDirty = true;
  }
  if (message == WM_DESTROY) {
    WNDPROC proc = g_viewProc;
    SetWindowLongPtrA(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    g_viewWindow = nullptr;
    return CallWindowProcA(proc, view, message, wParam, lParam);
  }
  return CallWindowProcA(g_viewProc, view, message, wParam, lParam);
}

// A drop point of the main window's client area over the song window's rows.
bool IsSongWindowTarget(int x, int y, const char* path) {
  if (HasExtension(path, "trk")) return false;
  POINT p{x, y};
  HWND main = static_cast<HWND>(MainWindow);
  ClientToScreen(main, &p);
  if (WindowFromPoint(p) != main) return false;
  return TrackAtY(y, 0) >= 0 || y > GridTop;
}

// The docked browser's dialog is cancelled: the browser is no longer docked, and the option bar's
// "Track Files" shows it (a press docks it again).
void UndockBrowser() {
  if (!BrowserDocked) return;
  BrowserDocked = 0;
  if (TestFolder[0]) AppendTestLog("browser.log", "undocked");
  if (AppRunning && !AppClosing.load()) DrawOptionBar(nullptr, 9);
}

// The browser's dialog becomes the main window's lower pane below the track rows.
void DockDialogInMainWindow(HWND dialog, HWND main) {
  SetWindowLongPtrA(dialog, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  SetWindowLongPtrA(dialog, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT);
  SetParent(dialog, main);
  OpenLowerPane = PaneBrowser;
  LayoutMainWindow(1);
  PlaceDockedBrowser();
}

void LogFloatingPlace() {
  RECT r{};
  if (!TestFolder[0] || !Dialog() || !GetWindowRect(Dialog(), &r)) return;
  char line[64];
  std::snprintf(line, sizeof line, "floating %ld %ld", static_cast<long>(r.left), static_cast<long>(r.top));
  AppendTestLog("browser.log", line);
}

// Cancel in the docked browser of a track: the browser leaves the main window and floats, still
// serving the track, where it floated last (at first where it was docked). The track rows take
// back the pane's place.
void FloatBrowser() {
  HWND dialog = Dialog();
  HWND main = static_cast<HWND>(MainWindow);
  if (!dialog || !main) return;
  RECT docked{};
  GetWindowRect(dialog, &docked);
  UndockBrowser();
  ShowWindow(dialog, SW_HIDE);
  if (OpenLowerPane == PaneBrowser) {
    OpenLowerPane = PaneNone;
    LayoutMainWindow(1);
  }
  SetWindowLongPtrA(dialog, GWL_STYLE, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  SetWindowLongPtrA(dialog, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT);
  SetParent(dialog, nullptr);
  // Owned by the main window: it stays above it and goes with it.
  SetWindowLongPtrA(dialog, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(main));
  const int caption = GetSystemMetrics(SM_CYSMCAPTION) + 2 * GetSystemMetrics(SM_CYSIZEFRAME);
  int width = docked.right - docked.left, height = docked.bottom - docked.top + caption;
  if (width < 400) width = 400;
  if (height < 240) height = 240;
  int left = docked.left, top = docked.top - caption;
  if (BrowserFloatingPosition.left >= 0) left = BrowserFloatingPosition.left, top = BrowserFloatingPosition.top;
  // Its caption stays within reach on the screen.
  RECT work{};
  if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
    if (left > work.right - 100) left = work.right - 100;
    if (left < work.left - width + 100) left = work.left - width + 100;
    if (top > work.bottom - 30) top = work.bottom - 30;
    if (top < work.top) top = work.top;
  }
  SetWindowPos(dialog, HWND_TOP, left, top, width, height, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  KeepFloatingPlace();
  LayoutBrowserDialog();
  LogFloatingPlace();
  LogBrowserPlace();
  RedrawTrack(g_browserTrack);
  UpdateMainWindowNow();
}

// ---- Layout ----------------------------------------------------------------------------------------

BOOL CALLBACK FindToolbarChild(HWND child, LPARAM context) {
  char cls[32] = "";
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "ToolbarWindow32") == 0 && GetParent(child) == Dialog()) {
    *reinterpret_cast<HWND*>(context) = child;
    return FALSE;
  }
  return TRUE;
}

void HideDialogControl(int id) {
  if (HWND c = GetDlgItem(Dialog(), id)) ShowWindow(c, SW_HIDE);
}

// Lays the dialog out: the bar across the top (the folder buttons, the look-in list and the
// dialog's toolbar, the preview and favourites buttons and the favourites list), the list below.
void LayoutBrowserDialog() {
  HWND dialog = Dialog();
  HWND bar = g_bar;
  if (!dialog || !bar) return;
  RECT client{};
  GetClientRect(dialog, &client);
  const int width = client.right, height = client.bottom;
  // The dialog shows its own buttons and boxes again when it lays itself out anew (a typed
  // folder or filter, a new size): the panel keeps them hidden.
  for (int id : {kBrowserNameEdit, kFileTypeCombo, static_cast<int>(IDOK), static_cast<int>(IDCANCEL)})
    if (HWND c = GetDlgItem(dialog, id); c && IsWindowVisible(c)) ShowWindow(c, SW_HIDE);
  SetWindowPos(bar, HWND_BOTTOM, 0, 0, width, kBarHeight, SWP_NOACTIVATE);
  const int centre = (kBarHeight - 16) / 2;
  SetWindowPos(GetDlgItem(bar, BrowserButtonLeft), nullptr, 4, centre, 20, 16, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(GetDlgItem(bar, BrowserButtonRight), nullptr, 28, centre, 20, 16, SWP_NOZORDER | SWP_NOACTIVATE);
  int toolbarRight = 260;
  if (HWND look = GetDlgItem(dialog, kLookInCombo)) {
    SetWindowPos(look, HWND_TOP, 52, 2, 180, 200, SWP_NOACTIVATE);
    toolbarRight = 236;
  }
  HWND toolbar = nullptr;
  EnumChildWindows(dialog, FindToolbarChild, reinterpret_cast<LPARAM>(&toolbar));
  if (toolbar) {
    RECT t{};
    GetWindowRect(toolbar, &t);
    const int tw = t.right - t.left, th = t.bottom - t.top;
    SetWindowPos(toolbar, HWND_TOP, toolbarRight, (kBarHeight - th) / 2 > 0 ? (kBarHeight - th) / 2 : 0, tw, th,
                 SWP_NOACTIVATE);
    toolbarRight += tw;
  }
  if (TestFolder[0]) {
    char line[32];
    std::snprintf(line, sizeof line, "bar %d", toolbarRight);
    AppendTestLog("browser.log", line);
  }
  SetWindowPos(GetDlgItem(bar, BrowserButtonAutoCue), nullptr, toolbarRight + 10, centre, 26, 16,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(GetDlgItem(bar, BrowserButtonFavourite), nullptr, toolbarRight + 41, centre, 18, 16,
               SWP_NOZORDER | SWP_NOACTIVATE);
  int comboWidth = width - toolbarRight - 91;
  if (comboWidth < 60) comboWidth = 60;
  SetWindowPos(GetDlgItem(bar, BrowserFolderCombo), nullptr, toolbarRight + 63, 2, comboWidth, 200,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The shell's view fills the rest.
  if (HWND list = BrowserList()) {
    HWND view = GetParent(list);
    if (view == dialog) view = list;
    const int listHeight = height - kBarHeight > 20 ? height - kBarHeight : 20;
    SetWindowPos(view, nullptr, 0, kBarHeight, width, listHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    if (view != list) SetWindowPos(list, nullptr, 0, 0, width, listHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The browser's dialog: Cancel (Escape in its list) ends it, and the docked browser is undocked
// then; closing it closes the panes.
LRESULT CALLBACK BrowserDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = g_dialogProc;
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && !g_hiding && dialog == Dialog()) {
    if (BrowserDocked && g_browserTrack >= 0 && FileDialogMode == FileDialogModeBrowser && !MultiSampleEditorIsOpen()) {
      // The track's browser goes on floating.
      FloatBrowser();
      return 0;
    }
    // A floating browser of a track ends where it is, and opens there the next time.
    if (!BrowserDocked && g_browserTrack >= 0) KeepFloatingPlace();
    UndockBrowser();
  }
  if (message == WM_COMMAND && ((LOWORD(wParam) == kBrowserNameEdit && HIWORD(wParam) == EN_SETFOCUS) ||
                                (LOWORD(wParam) == kFileTypeCombo && HIWORD(wParam) == CBN_SETFOCUS))) {
    // The hidden name box and type list never keep the keys: the song window takes them.
    const LRESULT result = CallWindowProcA(proc, dialog, message, wParam, lParam);
    if (BrowserDocked && g_browserTrack < 0 && MainWindow) {
      EnableWindow(static_cast<HWND>(MainWindow), TRUE);
      SetFocus(static_cast<HWND>(MainWindow));
    }
    return result;
  }
  if (message == WM_SIZE) {
    // The dialog lays its own controls out again on a new size: the browser's layout follows.
    const LRESULT result = CallWindowProcA(proc, dialog, message, wParam, lParam);
    LayoutBrowserDialog();
    return result;
  }
  if (message == WM_CLOSE && !g_hiding) {
    // The floating browser's close box hides it.
    if (BrowserDocked)
      CloseBrowserPanes();
    else if (dialog == Dialog())
      HideFileBrowser(0);
    return 0;
  }
  if (message == kOwnerGoneMessage) {
    // Unless the browser was given to a track again meanwhile.
    if (g_ownerGone && g_browserTrack < 0 && dialog == Dialog() && BrowserShown) {
      g_ownerGone = false;
      if (BrowserDocked) {
        ShowFileBrowser(-1, 1);
      } else {
        KeepFloatingPlace();
        HideFileBrowser(1);
      }
    }
    return 0;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    g_dialogProc = nullptr;
  }
  return CallWindowProcA(proc, dialog, message, wParam, lParam);
}

// Test runs learn where the list lies (screen coordinates of its top left and its size) and
// which folder the browser shows.
void LogBrowserPlace() {
  HWND list = BrowserList();
  if (!TestFolder[0] || !list) return;
  RECT r{};
  GetWindowRect(list, &r);
  char line[96];
  std::snprintf(line, sizeof line, "list %ld %ld %ld %ld", static_cast<long>(r.left), static_cast<long>(r.top),
                static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
  AppendTestLog("browser.log", line);
}

void LogBrowserFolder(const char* folder) {
  if (!TestFolder[0]) return;
  char line[BrowserPathSize + 16];
  std::snprintf(line, sizeof line, "folder %s", folder);
  AppendTestLog("browser.log", line);
}

void RedrawTrack(int track) {
  if (track >= 0 && track < SongHead.TrackCount) DrawTrackRow(nullptr, track, 1);
}

// The list's labels, Track Tool icons and special folders for the folder it shows.
void UpdateListItems() {
  g_listDirty = false;
  HWND list = BrowserList();
  char folder[BrowserPathSize];
  GetBrowserFolder(folder, sizeof folder);
  if (list) ApplyBrowserListStyles(list, BrowserTipsSetting != 0, BrowserHoverSetting != 0, BrowserSClickSetting != 0);
  // Files the shell added since are filtered too.
  RemoveHiddenFileKinds();
  if (list && folder[0]) UpdateBrowserListItems(list, folder, FileDialogMode, BrowserExtSetting != 0);
}

int OwnerFilterKind() { return g_browserTrack < 0 ? 0 : BrowserFilterKindOfTrack(g_browserTrack); }

// The older dialog's list: the files the owner has no use for are deleted from it (the dialog's
// own filter lists every kind the browser knows).
void RemoveHiddenFileKinds() {
  if (NewShellDialog || !Dialog()) return;
  HWND list = BrowserList();
  char folder[BrowserPathSize];
  GetBrowserFolder(folder, sizeof folder);
  const int kind = OwnerFilterKind();
  if (list && folder[0] && RemoveFilteredFiles(list, folder, kind) > 0) g_filteredFor = kind;
}

// The older dialog's shell view lists its folder anew under the dialog's own filter: the files
// deleted for an earlier owner come back.
void RelistFolder() {
  auto* browser = reinterpret_cast<IShellBrowser*>(SendMessageA(Dialog(), kGetShellBrowser, 0, 0));
  IShellView* view = nullptr;
  if (browser && SUCCEEDED(browser->QueryActiveShellView(&view)) && view) {
    view->Refresh();
    view->Release();
  }
  g_filteredFor = 0;
}

// The older dialog takes no typed filter: the owner's files are deleted from the list, after
// the list has got back what an earlier owner's filter took out of it. The file selected
// before is selected again.
void FilterOlderList() {
  const int kind = OwnerFilterKind();
  char selected[BrowserPathSize];
  ListSelectionPath(selected, sizeof selected);
  if (g_filteredFor != 0 && g_filteredFor != kind) {
    // Listed anew, the folder needs all of the list's upkeep (its labels, icons and special
    // folders are the shell's again).
    RelistFolder();
    UpdateListItems();
  } else {
    RemoveHiddenFileKinds();
  }
  if (selected[0] && SelectedListItem() < 0) {
    CopyPath(g_reselectPath, sizeof g_reselectPath, selected);
    g_reselectTries = 40;
    ReselectAfterTypeFilter();
  }
}

// The filter the list shows for the browser's owner; general use shows the dialog's own. The
// file selected before is selected again once the list shows the filtered folder.
void ApplyTypeFilter() {
  if (!Dialog()) return;
  if (!NewShellDialog) {
    FilterOlderList();
    return;
  }
  if (g_browserTrack < 0) return;
  char selected[BrowserPathSize];
  ListSelectionPath(selected, sizeof selected);
  TypeIntoDialog(BrowserTypeFilter(BrowserFilterKindOfTrack(g_browserTrack)));
  if (selected[0] && SelectedListItem() < 0) {
    CopyPath(g_reselectPath, sizeof g_reselectPath, selected);
    g_reselectTries = 40;
  }
}

// The list's upkeep after a typed type filter: the file selected before it is selected again as
// soon as the list holds it. Another folder, or a selection made meanwhile, ends the wait.
void ReselectAfterTypeFilter() {
  if (!g_reselectPath[0]) return;
  HWND list = BrowserList();
  char folder[BrowserPathSize], current[BrowserPathSize];
  FolderPartOf(g_reselectPath, folder, sizeof folder);
  GetBrowserFolder(current, sizeof current);
  if (!list || lstrcmpiA(folder, current) != 0 || SelectedListItem() >= 0) {
    g_reselectPath[0] = '\0';
    return;
  }
  const char* name = LastPathSeparator(g_reselectPath);
  name = name ? name + 1 : g_reselectPath;
  if (FindListItemByName(list, folder, name) < 0) {
    if (--g_reselectTries <= 0) g_reselectPath[0] = '\0';
    return;  // not listed yet
  }
  char path[BrowserPathSize];
  CopyPath(path, sizeof path, g_reselectPath);
  g_reselectPath[0] = '\0';
  g_reselecting = true;
  SelectFileInList(path, 0);
  g_reselecting = false;
  if (TestFolder[0]) {
    char line[BrowserPathSize + 16];
    std::snprintf(line, sizeof line, "reselected %s", path);
    AppendTestLog("browser.log", line);
  }
}

// ---- Putting the selection on the owning track ----------------------------------------------------

void PutFileOnOwningTrack(const char* path) {
  const int16_t track = g_browserTrack;
  if (track < 0 || track >= SongHead.TrackCount || std::strlen(path) < 5) return;
  TrackRecord& r = Track(track);
  const bool effect = r.Kind == 3;
  if (!TrackTakesBrowserFile(path, effect)) {
    DeselectList();
    return;
  }
  char current[sizeof r.FileName + 1];
  std::memcpy(current, r.FileName, sizeof r.FileName);
  current[sizeof r.FileName] = '\0';
  if (!current[0]) {
    // A track without a file takes it as a file put on a new track would be.
    LoadFileOntoTrack(path, track, 0);
  } else if (HasExtension(path, "wav") || HasExtension(path, "mp3")) {
    if (lstrcmpiA(current, path) != 0) {
      HoldTrackFromMixer(track);
      LockFileThreadForTrack(track);
      BeginUndoableChange(track, 5);
      r.Kind = 0;
      CopyPath(NewSamplePath, sizeof NewSamplePath, path);
      SetTrackSample(track);
      CommitUndoableChange(track);
      UnlockFileThreadForTrack(track);
      ReleaseTrackToMixer(track);
    }
  } else {
    // The other kinds go through the loaders of files put on tracks.
    LoadFileOntoTrack(path, track, 0);
  }
  CopyPath(LastPreviewedPath, sizeof LastPreviewedPath, path);
  RememberFolderForKind(0, path);
  RedrawTrack(track);
  if (TestFolder[0]) {
    char line[BrowserPathSize + 32];
    std::snprintf(line, sizeof line, "track %d sound %.*s", track + 1, static_cast<int>(sizeof r.FileName), r.FileName);
    AppendTestLog("browser.log", line);
  }
  if (BrowserAutoPreview && !IsPlaying.load()) DelayedPreviewTime = TimerNow() + 20;
}

// ---- Notifications -------------------------------------------------------------------------------

// A floating browser serving a track remembers where it is (the user may have moved it).
void KeepFloatingPlace() {
  RECT r{};
  if (Dialog() && GetWindowRect(Dialog(), &r)) StoreBrowserFloatingPosition(r.left, r.top);
}

void OnInitDone() {
  SetBreadcrumb(BreadcrumbUiThread, kInitDoneStage);
  g_rightButtonSelection = false;
  g_firstFolderChange = true;
  HWND dialog = Dialog();
  HWND main = static_cast<HWND>(MainWindow);
  for (int id : {kBrowserNameEdit, kFileTypeCombo, static_cast<int>(IDOK), static_cast<int>(IDCANCEL), kReadOnlyCheck,
                 kHelpButton})
    HideDialogControl(id);
  for (int id : kLabels) HideDialogControl(id);
  if (HWND labelOfType = GetDlgItem(dialog, 1088)) ShowWindow(labelOfType, SW_HIDE);
  if (BrowserDocked && main) {
    DockDialogInMainWindow(dialog, main);
  } else if (BrowserFloatingPosition.left >= 0) {
    // The floating browser opens where it was last.
    SetWindowPos(dialog, nullptr, BrowserFloatingPosition.left, BrowserFloatingPosition.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  BrowserList();
  LayoutBrowserDialog();
  RedrawTrack(g_browserTrack);
  // The preview panel starts from no selection.
  SelectMidiBrowserSound("");
  // The docked panel opens without taking the keys from the song window.
  if (BrowserDocked && main && g_browserTrack < 0) SetFocus(main);
}

void OnFolderChange() {
  SetBreadcrumb(BreadcrumbUiThread, kFolderChangeStage);
  g_reselectPath[0] = '\0';
  // The shell has listed the new folder whole.
  g_filteredFor = 0;
  g_rightButtonSelection = false;
  DelayedPreviewTime = 0;
  RefillFolderCombo(g_bar, true);
  EnableNeighbourButtons(g_bar);
  // The first folder shown leaves the keyboard focus where it is: the song window keeps its keys
  // (and its menus) until the user clicks into the list.
  if (!g_firstFolderChange) {
    SendMessageA(Dialog(), CDM_SETCONTROLTEXT, kBrowserNameEdit, reinterpret_cast<LPARAM>(""));
    LastPreviewedPath[0] = '\0';
    StopPreview();
    if (!g_dragActive) DeselectList();
  }
  if (g_firstFolderChange && g_bar) PostMessageA(g_bar, BrowserFocusBackMessage, 0, 0);
  g_firstFolderChange = false;
  // The file the browser was opened to select, once its folder is shown.
  if (PendingBrowserSelectionSet && PendingBrowserSelection[0]) {
    char folder[BrowserPathSize];
    GetBrowserFolder(folder, sizeof folder);
    char wanted[BrowserPathSize * 2];
    const bool relative = !std::strchr(PendingBrowserSelection, ':') && PendingBrowserSelection[0] != '\\';
    std::snprintf(wanted, sizeof wanted, "%s%s", relative ? folder : "", PendingBrowserSelection);
    char wantedFolder[BrowserPathSize];
    FolderPartOf(wanted, wantedFolder, sizeof wantedFolder);
    if (lstrcmpiA(wantedFolder, folder) == 0 && FileExists(wanted)) SelectFileInList(wanted, 0);
    PendingBrowserSelectionSet = 0;
  }
  char folder[BrowserPathSize];
  GetBrowserFolder(folder, sizeof folder);
  if (folder[0]) {
    CopyPath(BrowserStartFolder, sizeof BrowserStartFolder, folder);
    RememberFolderForKind(0, folder);
    LogBrowserFolder(folder);
  }
  ApplyTypeFilter();
  UpdateListItems();
  LayoutBrowserDialog();
  LogBrowserPlace();
  SetUiPriorityForPlayback(0);
}

void OnSelectionChange() {
  SetBreadcrumb(BreadcrumbUiThread, kSelChangeStage);
  const bool right = GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_LBUTTON : VK_RBUTTON) < 0;
  g_rightButtonSelection = right;
  DelayedPreviewTime = 0;
  char path[BrowserPathSize];
  ListSelectionPath(path, sizeof path);
  char folder[BrowserPathSize];
  GetBrowserFolder(folder, sizeof folder);
  if (folder[0]) CopyPath(BrowserStartFolder, sizeof BrowserStartFolder, folder);
  // Choosing a track's sound in the docked browser leaves only that track's windows open.
  if (BrowserDocked && FileDialogMode == FileDialogModeBrowser && g_browserTrack >= 0)
    CloseOtherTrackWindows(g_browserTrack);
  // The preview panel and the Midi Browser follow the selection.
  if (!right) SelectMidiBrowserSound(path);
  if (!path[0]) {
    // Nothing selected any more: what was auditioned stops.
    if (LastPreviewedPath[0]) {
      StopPreview();
      LastPreviewedPath[0] = '\0';
    }
    if (g_browserTrack < 0) UpdateInputTarget(0);
    return;
  }
  const DWORD now = GetTickCount();
  if (g_reselecting) {
    // The file selected again after a type filter is what the list showed before it.
    CopyPath(LastPreviewedPath, sizeof LastPreviewedPath, path);
    return;
  }
  g_reselectPath[0] = '\0';
  if (LastPreviewedPath[0] && lstrcmpiA(path, LastPreviewedPath) == 0) {
    // The second click of a double-click selects the file again: it stays selected, for the
    // double-click's CDN_FILEOK to open it.
    if (now - g_selectionTime <= GetDoubleClickTime()) return;
    // A second click on the same file stops it.
    StopPreview();
    ClearBrowserSelection();
    return;
  }
  g_selectionTime = now;
  if (right) return;
  if (TestFolder[0]) {
    char line[BrowserPathSize + 16];
    std::snprintf(line, sizeof line, "select %s", path);
    AppendTestLog("browser.log", line);
  }
  if (MultiSampleEditorIsOpen()) {
    BrowserMultiSampleSelection(path, TimerNow(), GetDoubleClickTime());
    return;
  }
  if (g_browserTrack >= 0) {
    PutFileOnOwningTrack(path);
    return;
  }
  SetBreadcrumb(BreadcrumbUiThread, kGeneralUseStage);
  CancelPreview();
  const uint32_t delay = BrowserPreviewDelay(path, LastPreviewedPath, GetDoubleClickTime(), IsPlaying.load() != 0, right);
  CopyPath(LastPreviewedPath, sizeof LastPreviewedPath, path);
  if (delay && BrowserAutoPreview) DelayedPreviewTime = TimerNow() + delay;
  if (!delay) UpdateInputTarget(0);
}

// A double-click or Enter on a file: opened by its kind onto a new track; the browser stays.
void OnFileOk() {
  if (!BrowserDocked) return;
  char path[BrowserPathSize];
  if (g_typedPath[0])
    CopyPath(path, sizeof path, g_typedPath);
  else
    ListSelectionPath(path, sizeof path);
  if (path[0] && MultiSampleEditorIsOpen()) {
    BrowserMultiSampleFileOk(path);
  } else if (path[0]) {
    if (g_browserTrack < 0) {
      StopPreview();
      const int track = LoadFileOntoTrack(path, -1, 0);
      if (TestFolder[0]) {
        char line[BrowserPathSize + 32];
        std::snprintf(line, sizeof line, "open %s track %d", path, track);
        AppendTestLog("browser.log", line);
      }
    } else {
      ShowFileBrowser(-1, 0);
    }
  }
  ClearBrowserSelection();
  // Nothing is selected any more: the panel and the Midi Browser follow (an open list closes).
  SelectMidiBrowserSound("");
}

HBRUSH BarBrush() {
  static HBRUSH brush = nullptr;
  static ColourValue colour = 0xFFFFFFFFu;
  const ColourValue wanted = GetBackgroundColour(14);
  if (!brush || colour != wanted) {
    if (brush) DeleteObject(brush);
    brush = CreateSolidBrush(static_cast<COLORREF>(wanted));
    colour = wanted;
  }
  return brush;
}

}  // namespace

// ---- The hook's share -------------------------------------------------------------------------------

void BrowserHookInit(WindowHandle hook) {
  HWND dialog = GetParent(static_cast<HWND>(hook));
  FileBrowserDialog = dialog;
  BrowserShown = 1;
  g_listView = nullptr;
  if (MainWindow) EnableWindow(static_cast<HWND>(MainWindow), TRUE);
  HWND bar = static_cast<HWND>(hook);
  g_bar = bar;
  g_hiding = false;
  // The track the dialog was asked for (also when a track ran the browser's dialog itself).
  g_browserTrack = PendingDialogValue >= 0 ? PendingDialogValue : -1;
  g_ownerGone = false;
  g_filteredFor = 0;
  if (!g_dialogProc)
    g_dialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BrowserDialogProc)));
  for (int id = BrowserButtonAutoCue; id <= BrowserButtonRight; ++id) {
    HWND b = GetDlgItem(bar, id);
    if (b) SetWindowLongPtrA(b, GWL_STYLE, (GetWindowLongPtrA(b, GWL_STYLE) & ~0xFL) | BS_OWNERDRAW);
  }
  LastPreviewedPath[0] = '\0';
  // Once the dialog has set its own first focus, the keys go back to the song window.
  PostMessageA(bar, BrowserFocusBackMessage, 0, 0);
}

void BrowserHookFocusBack() {
  HWND dialog = Dialog();
  HWND main = static_cast<HWND>(MainWindow);
  if (!dialog || !main || !BrowserDocked || g_browserTrack >= 0) return;
  // The dialog disabled its owner while it was made: the song window works on beside the browser.
  EnableWindow(main, TRUE);
  HWND focus = GetFocus();
  if (focus && (focus == dialog || IsChild(dialog, focus))) SetFocus(main);
  if (TestFolder[0]) AppendTestLog("browser.log", "ready");
}

bool BrowserHookNotify(WindowHandle, const void* note) {
  const auto* n = static_cast<const OFNOTIFYA*>(note);
  switch (n->hdr.code) {
    case CDN_INITDONE:
      OnInitDone();
      break;
    case CDN_FOLDERCHANGE:
      OnFolderChange();
      break;
    case CDN_SELCHANGE:
      OnSelectionChange();
      break;
    case CDN_FILEOK:
      OnFileOk();
      if (KeepsFloatingPosition(BrowserDocked != 0, g_browserTrack, FileDialogMode)) KeepFloatingPlace();
      return true;  // the browser stays open
    default:
      break;
  }
  if (KeepsFloatingPosition(BrowserDocked != 0, g_browserTrack, FileDialogMode)) KeepFloatingPlace();
  DrawOptionBar(nullptr, 9);
  return false;
}

void BrowserHookCommand(WindowHandle hook, int id, int code) { BrowserBarCommand(hook, id, code); }

bool BrowserHookDrawItem(WindowHandle hook, const void* drawItem) { return DrawBrowserBarButton(hook, drawItem); }

intptr_t BrowserHookColour(WindowHandle, unsigned message, uintptr_t dc) {
  if (message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
    SetBkColor(reinterpret_cast<HDC>(dc), static_cast<COLORREF>(GetBackgroundColour(14)));
    SetTextColor(reinterpret_cast<HDC>(dc), static_cast<COLORREF>(GetTextColour(14)));
    return reinterpret_cast<intptr_t>(BarBrush());
  }
  return 0;
}

void RedrawBrowserBarButton(int id) {
  if (g_bar && Dialog())
    if (HWND button = GetDlgItem(g_bar, id)) InvalidateRect(button, nullptr, FALSE);
}

void PlaceDockedBrowser() {
  HWND dialog = Dialog();
  HWND main = static_cast<HWND>(MainWindow);
  if (!dialog || !main || !BrowserDocked || OpenLowerPane != PaneBrowser) return;
  RECT client{};
  GetClientRect(main, &client);
  const int rows = LowerPaneHeight(PaneBrowser);
  const int rh = SongSettings.RowHeight;
  // Below the pane's title line (its close button and the Midi Browser's), which the song window
  // draws from 9 to 30 pixels under the rows.
  const int top = GridTop + rows * rh + 31;
  int height = (RowsAbovePanes - rows) * rh - 35;
  if (height < 60) height = 60;
  SetWindowPos(dialog, HWND_TOP, 10, top, client.right - 24, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  LayoutBrowserDialog();
  LogBrowserPlace();
}

// ---- Services of the browser ------------------------------------------------------------------------

bool BrowserDialogCanRun() {
  HWND main = static_cast<HWND>(MainWindow);
  char cls[64] = "";
  return main && IsWindow(main) && GetClassNameA(main, cls, sizeof cls) && lstrcmpiA(cls, ProductName) == 0;
}

void OpenStartupBrowser() {
  // Test runs wait for the start-up browser before they act ("startup", then "ready").
  if (TestFolder[0]) AppendTestLog("browser.log", "startup");
  if (Dialog() || FileDialogRunning || AppClosing.load() || !BrowserDialogCanRun()) return;
  g_browserTrack = -1;
  SetMainWindowAcceptsDrops(true);
  SetBreadcrumb(BreadcrumbUiThread, kShownStage);
  RunFileDialog(FileDialogBrowser, -1, MainWindow, 0);
}

void ShowFileBrowser(int track, int force) {
  // Only a running browser is shown for another owner: its dialog is started by the start-up
  // and by a track's activation (RunFileDialog of the browser's kind).
  if (!Dialog()) return;
  if (track == g_browserTrack && !force) return;
  const int16_t old = g_browserTrack;
  g_browserTrack = static_cast<int16_t>(track);
  g_ownerGone = false;
  if (track < 0) {
    // General use: the Midi Browser closes and the preview panel starts from no selection.
    CloseMidiBrowser();
    SelectMidiBrowserSound("");
  }
  StopPreview();
  SetMainWindowAcceptsDrops(track < 0);
  RedrawTrack(old);
  RedrawTrack(track);
  DrawOptionBar(nullptr, 9);
  char sound[BrowserPathSize] = "";
  if (track >= 0 && track < SongHead.TrackCount) {
    std::memcpy(sound, Track(track).FileName, sizeof sound - 1 < sizeof Track(track).FileName
                                                  ? sizeof sound - 1
                                                  : sizeof Track(track).FileName);
    sound[sizeof sound - 1] = '\0';
  }
  if (!sound[0]) {
    ClearBrowserSelection();
    if (!NewShellDialog)
      ApplyTypeFilter();
    else if (track < 0)
      TypeIntoDialog(BrowserTypeFilter(0));
  } else if (NewShellDialog) {
    ShowBrowserFolderFile(sound, 0);
    ApplyTypeFilter();
  } else {
    // The list holds the owner's files before its sound is looked for in it (another folder is
    // filtered as it is shown).
    ApplyTypeFilter();
    ShowBrowserFolderFile(sound, 0);
  }
  if (track < 0) UpdateInputTarget(0);
  SetBreadcrumb(BreadcrumbUiThread, kShownStage);
}

void HideFileBrowser(int force) {
  if (!force && BrowserDocked) {
    if (g_browserTrack >= 0)
      ShowFileBrowser(-1, 0);
    else
      CloseBrowserPanes();
    return;
  }
  HWND dialog = Dialog();
  if (!dialog || !BrowserShown) return;
  if (!BrowserDocked && g_browserTrack >= 0) KeepFloatingPlace();
  // The Cancel sent below is the docked browser's: it is undocked now, before anything docks a
  // new one (the message arrives later).
  UndockBrowser();
  ClosePreviewToolbox();
  CloseTimestretchWindow(-1);
  ShowWindow(dialog, SW_HIDE);
  if (OpenLowerPane == PaneBrowser) {
    OpenLowerPane = PaneNone;
    LayoutMainWindow(1);
  }
  UpdateMainWindowNow();
  BrowserShown = 0;
  const int16_t owner = g_browserTrack;
  g_browserTrack = -1;
  FileBrowserDialog = nullptr;
  g_listView = nullptr;
  g_hiding = true;
  if (TestFolder[0]) AppendTestLog("browser.log", "hidden");
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  UpdateInputTarget(0);
  RedrawTrack(owner);
}

void CloseBrowserPanes() {
  if (BrowserDocked) HideFileBrowser(1);
}

void BrowserDialogEnded() {
  const int16_t owner = g_browserTrack;
  // However its dialog ended, the browser is docked no more: the next request docks it again.
  UndockBrowser();
  FileBrowserDialog = nullptr;
  BrowserShown = 0;
  g_browserTrack = -1;
  g_listView = nullptr;
  g_dragActive = false;
  EndDragImage();
  g_hiding = false;
  if (OpenLowerPane == PaneBrowser) {
    OpenLowerPane = PaneNone;
    LayoutMainWindow(1);
  }
  // The keys go back to the song window, unless the window that made the browser close (an
  // editor, a dialog) is the active one now; with none active (a dialog that ended with the
  // browser), the main window comes to the front.
  HWND main = static_cast<HWND>(MainWindow);
  HWND active = GetActiveWindow();
  if (main && !active && IsWindowVisible(main) && !IsIconic(main)) SetForegroundWindow(main);
  if (main && (!active || active == main)) SetFocus(main);
  RedrawTrack(owner);
}

bool DockFloatingBrowser(int track) {
  HWND dialog = Dialog();
  HWND main = static_cast<HWND>(MainWindow);
  if (!dialog || !main || BrowserDocked || !BrowserShown || FileDialogMode != FileDialogModeBrowser) return false;
  if (g_browserTrack >= 0) KeepFloatingPlace();
  BrowserDocked = 1;
  DockDialogInMainWindow(dialog, main);
  SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
  if (TestFolder[0]) AppendTestLog("browser.log", "docked");
  LogBrowserPlace();
  DrawOptionBar(nullptr, 9);
  ShowFileBrowser(track, 1);
  if (track < 0) SetFocus(main);
  return true;
}

int16_t BrowserOwningTrack() {
  return Dialog() && BrowserShown && FileDialogMode == FileDialogModeBrowser ? g_browserTrack : -1;
}

void MoveBrowserTrack(int16_t from, int16_t to) {
  // A record cleared in place (a new kind chosen for the row, a load that failed) is still the
  // row the browser was opened for.
  if (from < 0) return;
  const int16_t track = TrackNumberAfterMove(g_browserTrack, from, to);
  if (track == g_browserTrack) return;
  g_browserTrack = track;
  // Nothing chosen from now on lands on the track that took the old number; the release itself
  // waits for the edit to end.
  if (track < 0 && Dialog()) {
    g_ownerGone = true;
    PostMessageA(Dialog(), kOwnerGoneMessage, 0, 0);
  }
}

void ReleaseBrowserFromTrack(int track) {
  if (track < 0 || track != g_browserTrack || !Dialog()) return;
  if (BrowserDocked)
    ShowFileBrowser(-1, 0);
  else
    HideFileBrowser(1);
}

int16_t BrowserTargetTrack() {
  return BrowserDocked && BrowserShown && FileDialogMode == FileDialogModeBrowser ? g_browserTrack : -1;
}

void ClearBrowserSelection() {
  DeselectList();
  if (Dialog()) SendMessageA(Dialog(), CDM_SETCONTROLTEXT, kBrowserNameEdit, reinterpret_cast<LPARAM>(""));
  LastPreviewedPath[0] = '\0';
}

void GetBrowserFolder(char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!Dialog()) return;
  char folder[1000] = "";
  const LRESULT n = SendMessageA(Dialog(), CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
  if (n <= 0 || static_cast<size_t>(n) > sizeof folder) return;
  folder[sizeof folder - 1] = '\0';
  size_t len = std::strlen(folder);
  if (len > 3 && folder[len - 1] != '\\' && len + 1 < sizeof folder) folder[len++] = '\\', folder[len] = '\0';
  if (len < size) CopyPath(out, size, folder);
}

int GetBrowserSelection(char* out, size_t size) {
  if (!out || size == 0) return 0;
  ListSelectionPath(out, size);
  return std::strlen(out) > 3 ? 1 : 0;
}

void SelectFileInList(const char* path, int) {
  HWND list = BrowserList();
  if (!list || !path) return;
  const char* name = LastPathSeparator(path);
  name = name ? name + 1 : path;
  char bare[BrowserPathSize];
  CopyPath(bare, sizeof bare, name);
  if (char* dot = std::strrchr(bare, '.')) *dot = '\0';
  // The item of the file itself (two files may share a label when their extensions are hidden),
  // else one labelled with its name.
  char folder[BrowserPathSize];
  FolderPartOf(path, folder, sizeof folder);
  const int own = FindListItemByName(list, folder, name);
  for (const char* label : {name, static_cast<const char*>(bare)}) {
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = label;
    const LRESULT item =
        own >= 0 ? own : SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
    if (item >= 0) {
      LVITEMA state{};
      state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      state.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
      SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
      return;
    }
  }
}

void ShowBrowserFolderFile(const char* path, int typed) {
  if (!path || !path[0] || !Dialog()) return;
  if (typed) {
    // Typed into the name box and confirmed: the dialog's OK opens the file.
    if (std::strlen(path) >= sizeof g_typedPath || !FileExists(path)) return;
    CopyPath(g_typedPath, sizeof g_typedPath, path);
    TypeIntoDialog(path);
    g_typedPath[0] = '\0';
    return;
  }
  char folder[BrowserPathSize], current[BrowserPathSize];
  FolderPartOf(path, folder, sizeof folder);
  GetBrowserFolder(current, sizeof current);
  if (folder[0] && lstrcmpiA(folder, current) != 0) {
    CopyPath(PendingBrowserSelection, sizeof PendingBrowserSelection, path);
    PendingBrowserSelectionSet = 1;
    TypeIntoDialog(folder);
  } else {
    // A file selected already stays so (selected again it would stop its preview and deselect).
    char selected[BrowserPathSize];
    ListSelectionPath(selected, sizeof selected);
    if (lstrcmpiA(selected, path) != 0) SelectFileInList(path, 0);
  }
}

// ---- What the previews ask of the browser -------------------------------------------------------

void SelectBrowserSoundForTrack() {
  if (!Dialog() || !LastPreviewedPath[0]) return;
  if (g_browserTrack >= 0) return;  // the track's own sound is previewed
  if (HasExtension(LastPreviewedPath, "wav") || HasExtension(LastPreviewedPath, "mp3"))
    LoadPreviewSound(LastPreviewedPath, -2, 0);
  // A plug-in instrument preset is auditioned on its plug-in (the keyboard window, when open,
  // auditions a ".qxs" file as its own sound).
  else if (HasExtension(LastPreviewedPath, "qxx") ||
           (HasExtension(LastPreviewedPath, "qxs") && !KeyboardWindowExists()))
    StartPresetAudition(LastPreviewedPath, -1, 0, 1);
  // The velocity kept for the instrument or plug-in now auditioned.
  if (ReadDefaultVelocity() && BrowserDocked) {
    MainSurface s;
    if (s) DrawPreviewSliderB(*s);
  }
}

bool PreviewSoundsOnSelection() { return Dialog() && BrowserAutoPreview && PreviewType != 0; }

bool BrowserSelectionIsMidiFile() { return Dialog() && HasExtension(LastPreviewedPath, "mid"); }

void PreviewBrowserMidiFile() {
  if (BrowserSelectionIsMidiFile()) PreviewMidiFile(LastPreviewedPath);
}

// The title line offers the Midi Browser while the selection has equivalents to show.
bool BrowserSelectionHasMidiSound() { return Dialog() && MidiBrowserCanBrowse; }

void ArmBrowserToolTip() {
  HWND dialog = Dialog();
  if (!dialog || !IsWindowVisible(dialog)) return;
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return;
  HWND under = WindowFromPoint(cursor);
  if (!under || (under != dialog && !IsChild(dialog, under))) return;
  ScreenToClient(dialog, &cursor);
  ArmToolTip(dialog, 9, cursor.x, cursor.y);
}

// ---- Dragging a file from the list -------------------------------------------------------------

// The screen point of a point of the main window's client area.
POINT MainScreenPoint(int x, int y) {
  POINT p{x, y};
  ClientToScreen(static_cast<HWND>(MainWindow), &p);
  return p;
}

bool BrowserDragMove(int x, int y) {
  if (!g_dragActive) return false;
  const POINT p = MainScreenPoint(x, y);
  if (g_dragImage) ImageList_DragMove(p.x, p.y);
  const bool onStrip = BrowserMixerStripAt(p.x, p.y, nullptr, nullptr) &&
                       BrowserDragTargetTakes(DragTargetSongWindow, g_dragPath);
  const bool target =
      onStrip || IsSongWindowTarget(x, y, g_dragPath) || BrowserDropWindowAt(p.x, p.y, g_dragPath, nullptr);
  SetCursor(LoadCursor(nullptr, target ? IDC_ARROW : IDC_NO));
  return true;
}

void EndBrowserDrag(int x, int y) {
  if (!g_dragActive) return;
  g_dragActive = false;
  g_leftButtonDown = false;
  EndDragImage();
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  char path[BrowserPathSize];
  CopyPath(path, sizeof path, g_dragPath);
  g_dragPath[0] = '\0';
  if (IsSongWindowTarget(x, y, path)) {
    DropPathOnGrid(path, -1, x, y);
    return;
  }
  const POINT p = MainScreenPoint(x, y);
  // A mixer strip takes it onto its track as the song grid would.
  int slot = -1, track = -1;
  if (BrowserMixerStripAt(p.x, p.y, &slot, &track)) {
    if (BrowserDragTargetTakes(DragTargetSongWindow, path)) DropPathOnGrid(path, track, x, y, slot + 1);
    return;
  }
  // Another window of the program takes it as a file dropped from the shell.
  if (WindowHandle window = BrowserDropWindowAt(p.x, p.y, path, nullptr)) SendFileDrop(window, path, p.x, p.y);
}
