// The registry behind the instrument's settings. Values are written under the current user's
// key, which a normal user may change; reads fall back to the machine-wide key that earlier
// installations wrote.
#include <windows.h>

#include <cstring>
#include <vector>

#include "instrument/settings_store.h"
#include "instrument/settings_store_win.h"

namespace {

// Needs size of at least 1. The buffer is written only on success, so a failed try under one root
// leaves it intact for the next.
bool ReadTextUnder(HKEY root, const char* keyPath, const char* name, char* buffer, size_t size) {
  HKEY key;
  if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD bytes = 0;
  bool ok = false;
  // The first query passes no buffer and only learns the type and the byte count.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // Registry text may be stored without its terminator, hence the extra byte: "abc" stored as 3
    // bytes gets 4, and text[3] ends it. If the value grows between the two queries, the second
    // one fails and the text counts as not found.
    std::vector<char> text(bytes + 1, '\0');
    DWORD got = bytes;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &got) == ERROR_SUCCESS) {
      text[got < text.size() ? got : text.size() - 1] = '\0';
      const size_t length = std::strlen(text.data());
      const size_t n = length < size - 1 ? length : size - 1;
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
      ok = true;
    }
  }
  RegCloseKey(key);
  return ok;
}

// 1 found, 0 key open but no number, -1 key not opened.
int ReadNumberUnder(HKEY root, const char* keyPath, const char* name, uint32_t* value) {
  HKEY key;
  if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD type = 0;
  DWORD number = 0;
  DWORD bytes = sizeof number;
  // The size is checked along with the type, so number is used only when all four of its bytes
  // were filled.
  const bool found = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number),
                                      &bytes) == ERROR_SUCCESS &&
                     type == REG_DWORD && bytes == sizeof number;
  RegCloseKey(key);
  if (!found) return 0;
  *value = number;
  return 1;
}

// Creates or opens the current user's key with full access and stores one value there.
bool WriteUserValue(const char* keyPath, const char* name, DWORD type, const void* data,
                    DWORD size) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The result is kept in ok so that the key is closed whether or not the value was stored.
  const bool ok =
      RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

}  // namespace

RegistrySettingsStore::RegistrySettingsStore(const char* keyPath) : keyPath_(keyPath) {}

bool RegistrySettingsStore::ReadText(const char* name, char* buffer, size_t size) {
  if (!name || !buffer || size == 0) return false;
  // A user value that is missing or not text also leads on to the machine-wide key.
  if (ReadTextUnder(HKEY_CURRENT_USER, keyPath_.c_str(), name, buffer, size)) return true;
  return ReadTextUnder(HKEY_LOCAL_MACHINE, keyPath_.c_str(), name, buffer, size);
}

bool RegistrySettingsStore::WriteText(const char* name, const char* text) {
  if (!name || !text) return false;
  // The size of a REG_SZ value includes the terminator, so "abc" is stored with 4 bytes.
  return WriteUserValue(keyPath_.c_str(), name, REG_SZ, text,
                        static_cast<DWORD>(std::strlen(text) + 1));
}

bool RegistrySettingsStore::ReadNumber(const char* name, uint32_t* value) {
  if (!name || !value) return false;
  const int user = ReadNumberUnder(HKEY_CURRENT_USER, keyPath_.c_str(), name, value);
  if (user == 1) return true;
  const int machine = ReadNumberUnder(HKEY_LOCAL_MACHINE, keyPath_.c_str(), name, value);
  if (machine == 1) return true;
  // Only two unopened keys count as unreachable. If the user's key opens without the number (0)
  // and the machine's does not open (-1), the call succeeds with value 0.
  if (user == -1 && machine == -1) return false;
  *value = 0;
  return true;
}

bool RegistrySettingsStore::WriteNumber(const char* name, uint32_t value) {
  if (!name) return false;
  // The registry call takes the address of the raw bytes, so the number is first put into a DWORD.
  const DWORD number = value;
  return WriteUserValue(keyPath_.c_str(), name, REG_DWORD, &number, sizeof number);
}

SettingsStore& PlatformSettingsStore() {
  static RegistrySettingsStore store(kInstrumentSettingsKey);
  return store;
}
