// The shell's names of the folders whose paths a musician never sees in the shell itself: the
// documents folders and network shares. A share's name is asked of the shell once per run (the
// shell may have to reach the server for it).
#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "browser/file_list_rules.h"
#include "browser/folder_navigation.h"
#include "browser/shell_names_win.h"

namespace {

bool SpecialFolderName(int csidl, char* path, size_t pathSize, char* name, size_t nameSize) {
  path[0] = name[0] = '\0';
  char found[MAX_PATH] = "";
  if (!SHGetSpecialFolderPathA(nullptr, found, csidl, FALSE) || !found[0]) return false;
  LPITEMIDLIST id = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &id)) || !id) return false;
  SHFILEINFOA info{};
  const bool named = SHGetFileInfoA(reinterpret_cast<LPCSTR>(id), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME) &&
                     info.szDisplayName[0];
  CoTaskMemFree(id);
  if (!named) return false;
  std::snprintf(path, pathSize, "%s", found);
  std::snprintf(name, nameSize, "%s", info.szDisplayName);
  return true;
}

// The names of the network shares asked for in this run.
struct ShareName {
  char share[FolderPathSize];
  char name[MAX_PATH];
  bool named;
};
constexpr int kShareNames = 16;
ShareName g_shares[kShareNames];
int g_shareCount = 0;

const ShareName* NameOfShare(const char* share) {
  for (int i = 0; i < g_shareCount; ++i)
    if (lstrcmpiA(g_shares[i].share, share) == 0) return &g_shares[i];
  ShareName& entry = g_shares[g_shareCount < kShareNames ? g_shareCount++ : kShareNames - 1];
  std::snprintf(entry.share, sizeof entry.share, "%s", share);
  entry.named = GetFolderDisplayName(share, entry.name, sizeof entry.name);
  return &entry;
}

}  // namespace

bool GetFolderDisplayName(const char* path, char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (!path || !path[0]) return false;
  SHFILEINFOA info{};
  if (!SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_DISPLAYNAME) || !info.szDisplayName[0]) return false;
  const int n = std::snprintf(out, size, "%s", info.szDisplayName);
  if (n <= 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}

void FavouriteShellDisplayName(const char* favourite, const char* desktop, const char* dataFolder, char* out,
                               size_t size) {
  if (!out || size == 0) return;
  FavouriteDisplayName(favourite, desktop, dataFolder, out, size);
  if (!favourite || !favourite[0]) return;
  // Shown relative to the desktop or the data folder: the shell's names are not wanted.
  char whole[FolderPathSize * 2];
  FavouriteDisplayName(favourite, "", "", whole, sizeof whole);
  if (std::strcmp(whole, out) != 0) return;
  char paths[3][MAX_PATH], names[3][MAX_PATH];
  ShellFolderName heads[3];
  int count = 0;
  for (int csidl : {CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS})
    if (SpecialFolderName(csidl, paths[count], sizeof paths[count], names[count], sizeof names[count])) {
      heads[count] = ShellFolderName{paths[count], names[count]};
      ++count;
    }
  char share[FolderPathSize];
  if (NetworkShareOf(favourite, share, sizeof share)) {
    const ShareName* named = NameOfShare(share);
    if (named->named) heads[count++] = ShellFolderName{named->share, named->name};
  }
  char shown[FolderPathSize * 2];
  if (ShellHeadDisplayName(favourite, heads, count, shown, sizeof shown)) std::snprintf(out, size, "%s", shown);
}
