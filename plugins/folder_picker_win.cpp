// The shell's folder picker of the plug-in host (the plug-in folder and the presets folder).
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "song/song_upgrade.h"
#include "plugins/folder_picker.h"

namespace {

struct PickerStart {
  const char* title;
  const char* folder;
  char selected[MAX_PATH];  // the folder the tree selected last (empty: none with a path yet)
};

// Tries at selecting the start folder before the picker is left as it is.
const int kSelectTries = 3;

// Same folder: without regard to case, trailing backslashes aside.
bool SameFolder(const char* a, const char* b) {
  size_t na = std::strlen(a), nb = std::strlen(b);
  while (na > 0 && a[na - 1] == '\\') --na;
  while (nb > 0 && b[nb - 1] == '\\') --nb;
  return na == nb && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a, static_cast<int>(na), b,
                                    static_cast<int>(nb)) == CSTR_EQUAL;
}

// Calls visit(n) for each folder of a path "X:\a\b" below its drive, from the top down, n being
// the length of the path's beginning that names the folder ("X:\a", then "X:\a\b"); a visit
// that returns false ends the walk.
template <typename Visit>
void ForEachFolderOfPath(const char* path, Visit visit) {
  const size_t length = std::strlen(path);
  if (length < 3 || path[1] != ':' || path[2] != '\\') return;
  for (size_t end = 3; end <= length; ++end) {
    if (end < length && path[end] != '\\') continue;
    if (path[end - 1] == '\\') continue;
    if (!visit(end)) return;
  }
}

// Lists each folder of the path once, from the top down to the folder itself. The picker finds
// the start folder in its tree by the data of each folder on the way, their times among them,
// and a folder whose contents changed since it was last listed (a plug-in copied into it) takes
// a new access time at its next listing (under Wine, where the disk keeps access times). The
// picker's own search makes those listings after it took the folders' data, then misses one of
// them in its tree and opens on another folder; listed here first, their times hold meanwhile.
void ListFoldersOfPath(const char* path) {
  ForEachFolderOfPath(path, [path](size_t n) {
    char pattern[MAX_PATH];
    if (n + 2 >= sizeof pattern) return false;
    std::memcpy(pattern, path, n);
    std::memcpy(pattern + n, "\\*", 3);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return true;
  });
}

int CALLBACK FolderPickerEvent(HWND window, UINT message, LPARAM param, LPARAM data) {
  PickerStart* start = reinterpret_cast<PickerStart*>(data);
  if (message == BFFM_INITIALIZED) {
    SetWindowTextA(window, start->title);
    // A folder that changes while the picker searches can still hide the start folder from
    // it: the folders are listed again and the picker asked again.
    for (int tries = 0; tries < kSelectTries && !SameFolder(start->selected, start->folder); ++tries) {
      ListFoldersOfPath(start->folder);
      SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(start->folder));
    }
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  } else if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH];
    const BOOL ok = SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(param), path);
    std::snprintf(start->selected, sizeof start->selected, "%s", ok ? path : "");
    SendMessageA(window, BFFM_ENABLEOK, 0, ok ? 1 : 0);
  }
  return 0;
}

// The path with each of its folders named as the disk names it (the drive letter in capitals);
// a part that is not found, and all after it, stay as given.
void SpellAsOnDisk(const char* path, char* out, size_t size) {
  std::snprintf(out, size, "%s", path);
  if (std::strlen(out) < 3 || out[1] != ':' || out[2] != '\\') return;
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  // Each folder spelled as found; only a change of case is taken (the length stays).
  ForEachFolderOfPath(out, [out](size_t end) {
    char part[MAX_PATH];
    if (end >= sizeof part) return false;
    std::memcpy(part, out, end);
    part[end] = 0;
    if (!upgrade_platform::MatchNameCaseOnDisk(part, sizeof part) || std::strlen(part) != end) return false;
    std::memcpy(out, part, end);
    return true;
  });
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
  PickerStart data{title, spelled, ""};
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
