// Folder trees deleted through the shell's file operation (the uninstall's folders, the program's
// leftover temporary files), and the clean-up of those temporary files at start-up.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "browser/folder_list.h"

void DeleteFolderTree(const char* path, int mode) {
  if (!path || !*path) return;
  size_t n = std::strlen(path);
  while (n > 3 && (path[n - 1] == '\\' || path[n - 1] == '/')) --n;
  if (n >= MAX_PATH) return;
  char folder[MAX_PATH + 2] = {};  // the shell takes a list ended by two zeros
  std::memcpy(folder, path, n);
  // A folder that can be made did not exist: it is taken away again and nothing else happens.
  if (CreateDirectoryA(folder, nullptr)) {
    RemoveDirectoryA(folder);
    return;
  }
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_DELETE;
  op.pFrom = folder;
  op.fFlags = FOF_NOERRORUI;
  if (mode <= 1) op.fFlags |= FOF_NOCONFIRMATION;
  if (mode == 0) op.fFlags |= FOF_SILENT;
  SHFileOperationA(&op);
}

// The program's leftovers live in a temporary folder of its own ("Corvina" in the system's
// temporary folder), so that the clean-up never touches what other programs keep there.
void CleanTempFolders() {
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof temp, temp);
  const size_t own = sizeof "Corvina\\" - 1;
  if (length == 0 || length + own + 8 >= sizeof temp) return;
  std::memcpy(temp + length, "Corvina\\", own + 1);
  const size_t folder = length + own;
  char pattern[MAX_PATH + 8];
  std::memcpy(pattern, temp, folder);
  std::memcpy(pattern + folder, "vor*.*", 7);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (folder + std::strlen(found.cFileName) >= MAX_PATH) continue;
    char entry[MAX_PATH];
    std::memcpy(entry, temp, folder);
    std::strcpy(entry + folder, found.cFileName);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      DeleteFolderTree(entry, 0);
    } else {
      DeleteFileA(entry);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}
