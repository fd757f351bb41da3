// The sounds-folder command: the shell's folder picker, then the instruments and every track's
// sound read again from the chosen folder.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "browser/file_browser.h"
#include "browser/folder_list.h"
#include "base/app_state.h"
#include "base/profile_store.h"
#include "midi/midi_instruments.h"
#include "plugins/plugin_scan.h"
#include "samples/sample_stream_win.h"

// Shows the shell's folder picker and rebuilds what depends on the chosen folder.
// ChooseSoundsFolder passes its start path through the dialog's lParam to PickerCallback, which
// selects it, centres the window and keeps OK enabled only for items that resolve to a path. A
// usable choice replaces SoundsFolder and goes to the settings file before the instruments, folder
// list, plug-in table and track sounds are read again.
char SoundsFolder[260] = "";

namespace {

int CALLBACK PickerCallback(HWND window, UINT message, LPARAM param, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SetWindowTextA(window, "Sounds Folder");
    if (data) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    RECT r, screen;
    GetWindowRect(window, &r);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(window, nullptr, screen.left + (screen.right - screen.left - w) / 2,
                 screen.top + (screen.bottom - screen.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  } else if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    const BOOL ok = param && ResolveShellLink(reinterpret_cast<const void*>(param), path, sizeof path);
    SendMessageA(window, BFFM_ENABLEOK, 0, ok ? TRUE : FALSE);
  }
  return 0;
}

}  // namespace

void ChooseSoundsFolder() {
  CloseBrowserPanes();
  char current[260];
  std::snprintf(current, sizeof current, "%s", SoundsFolder[0] ? SoundsFolder : ProgramFolder);
  char lower[260];
  std::snprintf(lower, sizeof lower, "%s", current);
  CharLowerA(lower);
  char prompt[320];
  std::snprintf(prompt, sizeof prompt, "The current sounds folder is %s", lower);
  // The picker wants the folder without its trailing backslash.
  char start[260];
  std::snprintf(start, sizeof start, "%s", current);
  size_t n = std::strlen(start);
  if (n > 3 && start[n - 1] == '\\') start[n - 1] = 0;

  BROWSEINFOA info{};
  info.hwndOwner = static_cast<HWND>(MainWindow);
  info.lpszTitle = prompt;
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON | BIF_RETURNONLYFSDIRS;
  info.lpfn = PickerCallback;
  info.lParam = reinterpret_cast<LPARAM>(start);
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  // Cancel leaves SoundsFolder and the settings file as they were.
  if (!item) return;
  char path[MAX_PATH] = {};
  const int resolved = ResolveShellLink(item, path, sizeof path);
  // The shell allocated the item for the caller, so it is released here, once its path has been
  // taken.
  CoTaskMemFree(item);
  SaveFolderList();
  n = std::strlen(path);
  if (resolved && n > 3) {
    // The length test leaves room for both the added backslash and the terminating zero.
    if (path[n - 1] != '\\' && n + 1 < sizeof path) std::strcat(path, "\\");
    std::snprintf(SoundsFolder, sizeof SoundsFolder, "%s", path);
  }
  WriteProfileText(SettingsFilePath, "Default Folders", ProgramFolder, SoundsFolder);
  ReadMidiConfig();
  CreateDefaultFiles(1);
  LoadFolderList();
  ReloadPluginTable();
  RefreshTrackMidiSounds(-1);
}
