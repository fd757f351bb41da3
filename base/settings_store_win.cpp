// The settings store's registry side: string values below HKEY_CURRENT_USER.
#include <windows.h>

#include <cstring>
#include <vector>

#include "base/settings_store.h"

namespace {

int WinRead(const char* keyPath, const char* name, char* out, int size) {
  if (!keyPath || !name || !out || size <= 0) return -1;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_READ, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return -1;
  DWORD type = 0;
  DWORD bytes = 0;
  int result = -1;
  // Ask for the size first so that a value longer than out is cut rather than lost.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::vector<char> text(bytes + 1, 0);
    DWORD got = bytes;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) ==
        ERROR_SUCCESS) {
      text[got < bytes ? got : bytes] = 0;  // stored strings need not carry their terminator
      size_t n = std::strlen(text.data());
      if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
      std::memcpy(out, text.data(), n);
      out[n] = 0;
      result = static_cast<int>(n);
    }
  }
  RegCloseKey(key);
  return result;
}

int WinWrite(const char* keyPath, const char* name, const char* value) {
  if (!keyPath || !name || !value) return 0;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 0;
  DWORD bytes = static_cast<DWORD>(std::strlen(value) + 1);
  LONG r = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? 1 : 0;
}

// Depth first: every sub-key goes before its parent.
bool DeleteKeyTree(HKEY parent, const char* name) {
  HKEY key;
  LONG r = RegOpenKeyExA(parent, name, 0, KEY_READ | KEY_WRITE, &key);
  if (r == ERROR_FILE_NOT_FOUND) return true;
  if (r != ERROR_SUCCESS) return false;
  char child[256];
  bool ok = true;
  for (;;) {
    DWORD length = sizeof child;
    // Always take the first sub-key: the list shrinks as each one is deleted.
    if (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    if (!DeleteKeyTree(key, child)) {
      ok = false;
      break;
    }
  }
  RegCloseKey(key);
  if (!ok) return false;
  r = RegDeleteKeyA(parent, name);
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

int WinDeleteTree(const char* keyPath) {
  if (!keyPath || !keyPath[0]) return 0;
  return DeleteKeyTree(HKEY_CURRENT_USER, keyPath) ? 1 : 0;
}

const SettingsRegistry g_win_registry = {WinRead, WinWrite, WinDeleteTree};

}  // namespace

const SettingsRegistry* PlatformSettingsRegistry() { return &g_win_registry; }
