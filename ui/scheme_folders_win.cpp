// Windows folder calls of the colour scheme files.
#include <windows.h>

#include "ui/colour_scheme_file.h"

// An existing path succeeds only if it is a folder, not a file. CreateDirectoryA makes just the
// last level, so the parent must already exist.
bool EnsureFolder(const char* path) {
  std::string p(path);
  while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  DWORD a = GetFileAttributesA(p.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return CreateDirectoryA(p.c_str(), nullptr) != 0;
}

// The pattern is joined without a separator, so the folder must end in one: "a\" gives "a\*.bmp".
// The names come back without the folder, in the order the system finds them.
std::vector<std::string> ListBitmapFiles(const char* folder) {
  std::vector<std::string> names;
  std::string pattern = std::string(folder) + "*.bmp";
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

bool DeleteFileAtPath(const char* path) { return DeleteFileA(path) != 0; }
