// The shell's folder picker of the plug-in host (the plug-in folder and the presets folder).
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/song_upgrade.h"
#include "plugins/folder_picker.h"

namespace {

struct PickerStart {
  const char* title;
  const char* folder;
};

int CALLBACK FolderPickerEvent(HWND window, UINT message, LPARAM param, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    const PickerStart* start = reinterpret_cast<const PickerStart*>(data);
    SetWindowTextA(window, start->title);
    SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(start->folder));
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  } else if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH];
    const BOOL ok = SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(param), path);
    SendMessageA(window, BFFM_ENABLEOK, 0, ok ? 1 : 0);
  }
  return 0;
}

// The path with each of its folders named as the disk names it (the drive letter in capitals);
// a part that is not found, and all after it, stay as given.
void SpellAsOnDisk(const char* path, char* out, size_t size) {
  std::snprintf(out, size, "%s", path);
  const size_t length = std::strlen(out);
  if (length < 3 || out[1] != ':' || out[2] != '\\') return;
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  for (size_t end = 3; end <= length; ++end) {
    if (end < length && out[end] != '\\') continue;
    if (out[end - 1] == '\\') continue;
    // The folder up to here, spelled as found; only a change of case is taken.
    char part[MAX_PATH];
    if (end >= sizeof part) return;
    std::memcpy(part, out, end);
    part[end] = 0;
    if (!upgrade_platform::MatchNameCaseOnDisk(part, sizeof part) || std::strlen(part) != end) return;
    std::memcpy(out, part, end);
  }
}

}  // namespace

int PickFolderWithShell(WindowHandle owner, const char* title, const char* prompt, const char* start, char* out,
                        size_t size) {
  if (!out || size == 0) return 0;
  out[0] = '\0';
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOA info;
  std::memset(&info, 0, sizeof info);
  info.hwndOwner = static_cast<HWND>(owner);
  info.lpszTitle = prompt;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
  info.lpfn = FolderPickerEvent;
  // The folder is kept lowered; the picker finds it in its tree by its names as the disk spells
  // them, which a file system that keeps case (the Unix one under Wine) needs.
  char spelled[MAX_PATH];
  SpellAsOnDisk(start ? start : "", spelled, sizeof spelled);
  const PickerStart data{title, spelled};
  info.lParam = reinterpret_cast<LPARAM>(&data);
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  int result = 0;
  if (list) {
    char path[MAX_PATH] = "";
    if (SHGetPathFromIDListA(list, path)) {
      std::snprintf(out, size, "%s", path);
      result = 1;
    }
    CoTaskMemFree(list);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
