// The scan's Windows side: the parent starts the "-pluginsetup" child and waits for it while the
// main window keeps painting; the child shows the folder picker and the "Plugins" dialog.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/file_browser.h"
#include "base/message_dialog.h"
#include "plugins/crash_guard.h"
#include "plugins/folder_picker.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_scan.h"
#include "plugins/plugin_setup.h"

namespace {

// Runs plug-in set-up in a second process started from the program's own executable, and supplies
// the windows that process shows. On the parent's side the menu command disables the other
// windows, starts the child, serves messages until it ends and then acts on its exit code. On the
// child's side the folder choice comes from the shell's picker or the tests' hook, and the
// "Plugins" dialog edits PluginScanList in place. The dialog writes the list file when it closes.
// The two processes share no memory, so the parent learns the outcome from the exit code and the
// files on disk.
std::atomic<int> g_childRunning{0};

// These ids tie the in-memory template to its procedure: ShowPluginSetupDialog gives them to the
// controls, and GetDlgItem and WM_COMMAND find the controls by them.
enum : int {
  kDialogPlugins = 1018,
  kList = 1069,
  kTabs = 1080,
  kEnabled = 1135,
  kBrowserPresets = 1137,
  kHelp = 9,
};

}  // namespace

// ---- The parent ---------------------------------------------------------------------------------

void PumpWhileSetupRuns() {
  // The null window takes messages for all windows of this thread. The loop ends as soon as the
  // queue is empty, which lets the caller go back to waiting on the child.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The ranges below include both ends. A message inside them has already been removed from the
    // queue, so skipping it here discards it for good rather than delaying it.
    const UINT m = msg.message;
    // The user's input is dropped while the child runs; painting and timers go on.
    if ((m >= 0x200 && m <= 0x20A) || (m >= 0x100 && m <= 0x108) || (m >= 0xA1 && m <= 0xA8)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Blocks until the child has ended and returns its exit code; 0 also stands for a child that could
// not be started or whose code could not be read.
int LaunchPluginSetupChild() {
  char exe[MAX_PATH] = "";
  if (!GetModuleFileNameA(nullptr, exe, sizeof exe)) return 0;
  // A path longer than the buffer is cut, and older Windows leaves the cut copy without a
  // terminator.
  exe[MAX_PATH - 1] = '\0';
  // The program's path is quoted (it may hold blanks) and also named as the application, so that
  // no other program along a cut path can be started in its place.
  char commandLine[MAX_PATH + 64];
  // The child gets the main window as eight hex digits, so handle 0x50A2C is passed as 00050a2c.
  // Windows handles have 32 significant bits, so the cast loses nothing. A path of 259 characters
  // gives a line of 285, which fits the buffer.
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" -pluginsetup %08x %d", exe,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(MainWindow)), 0);
  PaintMainWindowNow();
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  // Windows reads wShowWindow only when this flag is set.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  if (!CreateProcessA(exe, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process))
    return 0;
  g_childRunning.store(1);
  while (WaitForSingleObject(process.hThread, 10) == WAIT_TIMEOUT) PumpWhileSetupRuns();
  // The main thread has ended; the process follows at once.
  WaitForSingleObject(process.hProcess, 5000);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.hProcess, &code)) code = 0;
  g_childRunning.store(0);
  // Both handles belong to this process once CreateProcessA succeeds and must be closed on their
  // own; closing them does not affect the child.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// Two exit codes are singled out: a failed set-up checks the crash marker and keeps the present
// table, and a set-up that found nothing just tells the user. Other codes, 0 included unless it is
// one of those two, go on to reload the table.
void RunPluginSetupFromMenu() {
  CloseBrowserPanes();
  DisableOtherWindows(0, 6);
  const int code = LaunchPluginSetupChild();
  // Pairs with the call before the launch. It comes before the code is judged, so that all three
  // ways out below have passed it.
  DisableOtherWindows(1, 6);
  if (code == PluginSetupFailed) {
    CheckPluginCrashMarker();
    return;
  }
  if (code == PluginSetupNoneFound) {
    ShowAppMessage(MainWindow, "There were no plugins found on your system.", "Audio Plugins",
                   MessageOk | MessageIconInformation);
    return;
  }
  CheckPluginCrashMarker();
  // The child changed its own copy of the scan list, so this process sees the new choices only by
  // loading them again.
  ReloadPluginTable();
}

// ---- The child ----------------------------------------------------------------------------------

WindowHandle CheckedOwnerWindow(WindowHandle given) {
  HWND window = static_cast<HWND>(given);
  return window && IsWindow(window) ? given : nullptr;
}

// Returns 1 once a folder has been taken and 0 when the choice was given up; in that case
// TakeChosenVstFolder is not called.
int ChooseVstFolder(WindowHandle owner) {
  char shown[PluginPathSize];
  PrepareVstFolderChoice(shown, sizeof shown);
  char chosen[PluginPathSize] = "";
  if (VstFolderChoiceHook hook = GetVstFolderChoiceHook()) {
    if (!hook(shown, chosen, sizeof chosen)) return 0;
    TakeChosenVstFolder(chosen);
    return 1;
  }
  // The fixed words take 59 characters, so 80 extra bytes hold them and the terminator without
  // cutting the folder.
  char text[PluginPathSize + 80];
  std::snprintf(text, sizeof text, "The currently selected folder for your plugin dll files is %s", shown);
  char path[MAX_PATH] = "";
  if (!PickFolderWithShell(owner, "VST Plugins Folder", text, VstPluginFolder, path, sizeof path)) return 0;
  TakeChosenVstFolder(path);
  return 1;
}

// ---- The "Plugins" dialog -----------------------------------------------------------------------

namespace {

// A dialog template built in memory: header, then each item, every part DWORD-aligned.
class TemplateBuilder {
 public:
  // The parts must follow in this order: structure, menu, class, title, then point size and
  // typeface. Windows expects the last two only if style holds DS_SETFONT, and items must equal
  // the number of Item calls that follow.
  void Header(const char* title, short x, short y, short cx, short cy, DWORD style, WORD items) {
    DLGTEMPLATE t{};
    t.style = style;
    t.cdit = items;
    t.x = x;
    t.y = y;
    t.cx = cx;
    t.cy = cy;
    Put(&t, sizeof t);
    Word(0);  // no menu
    Word(0);  // the default class
    Text(title);
    Word(8);
    Text("MS Sans Serif");
  }
  void Item(const char* cls, const char* text, WORD id, short x, short y, short cx, short cy, DWORD style) {
    // Each item must start on a multiple of four. The header for "Plugins" ends at byte 68, which
    // needs no padding; the tab control then ends at 122, so two zero bytes put the next item at
    // 124.
    Align();
    DLGITEMTEMPLATE t{};
    t.style = style | WS_CHILD | WS_VISIBLE;
    t.x = x;
    t.y = y;
    t.cx = cx;
    t.cy = cy;
    t.id = id;
    Put(&t, sizeof t);
    Text(cls);
    Text(text);
    // No creation data follows the item.
    Word(0);
  }
  // The pointer leads into bytes_, so it holds only until the next Header or Item call and no
  // longer than the builder lives.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void Put(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void Word(WORD w) { Put(&w, sizeof w); }
  // The length of -1 makes the count include the terminator, which the template needs: "OK" adds
  // three units, six bytes, and an empty text adds one.
  void Text(const char* s) {
    wchar_t wide[128];
    const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, wide, 128);
    Put(wide, static_cast<size_t>(n > 0 ? n : 1) * sizeof(wchar_t));
  }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<uint8_t> bytes_;
};

// The order must match the tab numbers in RecordInTab.
const char* const kTabNames[] = {"DX Effects", "VST Instruments", "VST Effects"};

// A DirectX soft synth belongs to none of the tabs, so it stays in the scan list without being
// shown.
bool RecordInTab(const PluginListRecord& r, int tab) {
  switch (tab) {
    case 0: return r.Kind == PluginKindDirectX && !r.SoftSynth;
    case 1: return r.Kind == PluginKindVstInstrument;
    default: return r.Kind == PluginKindVstEffect;
  }
}

// Returns an index into PluginScanList, not a row: a tab shows just part of the list, so the index
// is kept as the row's item data. The result is -1 when no row is selected.
int SelectedRecord(HWND dialog) {
  HWND list = GetDlgItem(dialog, kList);
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) return -1;
  const LRESULT index = SendMessageA(list, LB_GETITEMDATA, at, 0);
  return index >= 0 && index < PluginScanCount ? static_cast<int>(index) : -1;
}

// The records store the opposite of what the boxes show: Disabled 1 leaves "Enabled" unchecked.
// Without a selection both boxes are greyed and cleared, and the test of any keeps index -1 from
// being used.
void ShowFlags(HWND dialog) {
  const int index = SelectedRecord(dialog);
  const bool any = index >= 0;
  EnableWindow(GetDlgItem(dialog, kEnabled), any);
  EnableWindow(GetDlgItem(dialog, kBrowserPresets), any);
  CheckDlgButton(dialog, kEnabled, any && !PluginScanList[index].Disabled ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kBrowserPresets,
                 any && !PluginScanList[index].NoBrowserPresets ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

// Rebuilds the rows for one tab. A VST whose file name differs from its effect name shows both:
// "Super Synth" in C:\VST\synth1.dll becomes "Super Synth   (SYNTH1.DLL)".
void FillPluginSetupList(HWND dialog, int tab) {
  HWND list = GetDlgItem(dialog, kList);
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < PluginScanCount; ++i) {
    const PluginListRecord& r = PluginScanList[i];
    if (!RecordInTab(r, tab)) continue;
    char entry[PluginNameSize + PluginPathSize + 16];
    CopyText(entry, sizeof entry, r.EffectName);
    if (r.Kind != PluginKindDirectX) {
      char stem[PluginPathSize];
      const char* name = r.DllPath;
      for (const char* p = r.DllPath; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
      CopyText(stem, sizeof stem, name);
      // Only the last dot is cut, so "a.b.dll" gives "a.b".
      if (char* dot = std::strrchr(stem, '.')) *dot = '\0';
      if (CompareNoCase(stem, r.EffectName) != 0) {
        CharUpperA(stem);
        const size_t used = std::strlen(entry);
        std::snprintf(entry + used, sizeof entry - used, "   (%s.DLL)", stem);
      }
    }
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, at, i);
  }
  // Selecting by message sends no LBN_SELCHANGE, which is why ShowFlags is called below. On an
  // empty list nothing becomes selected and the boxes are greyed.
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  ShowFlags(dialog);
}

namespace {

// Every way of closing the dialog ends here, Cancel included. The boxes change the records as they
// are clicked, so the list is written with those changes whichever button is used.
void EndSetupDialog(HWND dialog) {
  WritePluginList();
  PluginSetupDialog = nullptr;
  EndDialog(dialog, 1);
}

INT_PTR CALLBACK PluginSetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Messages that name no owner belong to the dialog while it is open.
      PluginSetupDialog = dialog;
      VstPluginsChanged = 0;
      DxPluginsChanged = 0;
      HWND tabs = GetDlgItem(dialog, kTabs);
      for (int i = 0; i < 3; ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(kTabNames[i]);
        SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
      }
      SendMessageA(tabs, TCM_SETCURSEL, 0, 0);
      // TCM_SETCURSEL sends no TCN_SELCHANGE, so the first tab must be filled by hand.
      FillPluginSetupList(dialog, 0);
      return TRUE;
    }
    case WM_NOTIFY: {
      const NMHDR* note = reinterpret_cast<const NMHDR*>(lParam);
      if (note && note->idFrom == kTabs && note->code == TCN_SELCHANGE) {
        LockWindowUpdate(dialog);
        FillPluginSetupList(dialog, static_cast<int>(SendMessageA(note->hwndFrom, TCM_GETCURSEL, 0, 0)));
        LockWindowUpdate(nullptr);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Looked up before the command is known; -1 makes both check box branches below do nothing.
      const int index = SelectedRecord(dialog);
      if (id == kList && HIWORD(wParam) == LBN_SELCHANGE) {
        ShowFlags(dialog);
      } else if (id == kEnabled && index >= 0) {
        PluginListRecord& r = PluginScanList[index];
        const bool on = IsDlgButtonChecked(dialog, kEnabled) == BST_CHECKED;
        r.Disabled = on ? 0 : 1;
        // Turning a plug-in on marks its kind as changed, while turning it off does not. The
        // presets box below marks the kind either way.
        if (on) (r.Kind == PluginKindDirectX ? DxPluginsChanged : VstPluginsChanged) = 1;
      } else if (id == kBrowserPresets && index >= 0) {
        PluginListRecord& r = PluginScanList[index];
        r.NoBrowserPresets = IsDlgButtonChecked(dialog, kBrowserPresets) == BST_CHECKED ? 0 : 1;
        (r.Kind == PluginKindDirectX ? DxPluginsChanged : VstPluginsChanged) = 1;
      } else if (id == IDOK || id == IDCANCEL) {
        EndSetupDialog(dialog);
      }
      return TRUE;
    }
    case WM_RBUTTONUP:
    case WM_CLOSE:
      EndSetupDialog(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowPluginSetupDialog(WindowHandle owner) {
  // Tests answer the program's messages through their hook; the dialog then closes at once, as
  // if its OK were pressed.
  if (GetMessageAnswerHook()) {
    VstPluginsChanged = 0;
    DxPluginsChanged = 0;
    WritePluginList();
    return;
  }
  // The tab control's class must be registered before the dialog is created, or creation fails.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  TemplateBuilder t;
  // The last argument, 7, counts the Item calls below; their order is also the order in which the
  // Tab key visits the controls.
  t.Header("Plugins", 0, 0, 260, 190,
           DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 7);
  t.Item("SysTabControl32", "", kTabs, 6, 6, 248, 14, WS_TABSTOP);
  // LBS_NOTIFY is what makes the list send LBN_SELCHANGE. Without LBS_SORT the rows keep the order
  // of the scan list.
  t.Item("LISTBOX", "", kList, 6, 22, 248, 120, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP);
  t.Item("BUTTON", "Enabled", kEnabled, 6, 148, 110, 12, BS_AUTOCHECKBOX | WS_TABSTOP);
  t.Item("BUTTON", "Default Browser Presets", kBrowserPresets, 120, 148, 134, 12, BS_AUTOCHECKBOX | WS_TABSTOP);
  t.Item("BUTTON", "OK", IDOK, 96, 168, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
  t.Item("BUTTON", "Cancel", IDCANCEL, 150, 168, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
  t.Item("BUTTON", "Help", kHelp, 204, 168, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
  // Returns only after EndDialog, so the template in t outlives its use.
  DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.Get(), static_cast<HWND>(owner), PluginSetupDialogProc, 0);
}
