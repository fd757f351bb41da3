// The registry entries Track Tools read: the media player's registered path and the names the
// shell caches for programs.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "browser/track_tools.h"

namespace {

// A string value of a key, terminated within size; false when absent, not a string or too long.
bool ReadStringValue(HKEY root, const char* subKey, const char* name, char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(size);
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) {
    out[0] = 0;
    return false;
  }
  out[bytes < size ? bytes : size - 1] = 0;
  return out[0] != 0;
}

}  // namespace

bool ReadMediaPlayerPath(char* out, size_t size) {
  return ReadStringValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe",
                         nullptr, out, size);
}

bool ReadProgramFriendlyName(const char* exeName, char* out, size_t size) {
  if (!exeName || !exeName[0]) return false;
  char key[400];
  const int n = std::snprintf(key, sizeof key, "Applications\\%s\\shell", exeName);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof key) return false;
  char name[129];
  if (!ReadStringValue(HKEY_CLASSES_ROOT, key, "FriendlyCache", name, sizeof name)) return false;
  std::snprintf(out, size, "%s", name);
  return true;
}
