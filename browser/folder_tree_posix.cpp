// Natively a folder tree is removed directly, with nothing to ask; temporary folders are the
// Windows program's own.
#include <filesystem>
#include <string>
#include <system_error>

#include "browser/folder_list.h"

void DeleteFolderTree(const char* path, int) {
  if (!path || !*path) return;
  std::string folder(path);
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) std::filesystem::remove_all(folder, error);
}

void CleanTempFolders() {}
