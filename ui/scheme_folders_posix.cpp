// Native folder calls of the colour scheme files. Paths here are the program's own, with
// backslashes, which a native file system keeps as part of a name: a "folder\" is then a prefix
// of names in the last real directory, and the calls work on it as such.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ui/colour_scheme_file.h"

bool EnsureFolder(const char*) { return true; }

std::vector<std::string> ListBitmapFiles(const char* folder) {
  std::vector<std::string> names;
  std::string p(folder);
  size_t slash = p.rfind('/');
  std::string directory = slash == std::string::npos ? "." : p.substr(0, slash);
  std::string prefix = slash == std::string::npos ? p : p.substr(slash + 1);
  DIR* d = opendir(directory.c_str());
  if (!d) return names;
  while (dirent* entry = readdir(d)) {
    std::string n = entry->d_name;
    if (n.size() <= prefix.size() + 4 || n.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = n.substr(prefix.size());
    if (rest.find('\\') != std::string::npos) continue;
    std::string tail = rest.substr(rest.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), ::tolower);
    if (tail == ".bmp") names.push_back(rest);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool DeleteFileAtPath(const char* path) { return unlink(path) == 0; }
