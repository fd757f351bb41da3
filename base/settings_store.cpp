/*
 * Keeps string settings behind a table of three registry calls, with the ini file as second
 * choice. ReadSetting and WriteSetting join SettingsRegistryKey and the section into a key path,
 * try the current table, and turn to the profile functions when the path does not fit or the call
 * fails. DeleteSettingsTree uses the table alone. The in-memory table shares one map across the
 * process, and its calls take MemoryLock before they touch it.
 */
#include "base/settings_store.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "base/app_state.h"
#include "base/profile_store.h"

char SettingsRegistryKey[SettingsKeySize] = "Software\\Corvina";

void ResetSettingsRegistryKey() {
  std::snprintf(SettingsRegistryKey, sizeof SettingsRegistryKey, "Software\\%s", ProductName);
}

namespace {

const SettingsRegistry* g_registry = nullptr;

const SettingsRegistry* CurrentRegistry() {
  return g_registry ? g_registry : PlatformSettingsRegistry();
}

// The section's key: the program's key, a backslash and the section name.
bool SectionKey(const char* section, char* out, size_t size) {
  // snprintf returns the length the whole path needs, so n >= size means it was cut. Such a path
  // is refused, because a shortened one could name a different key.
  int n = std::snprintf(out, size, "%s\\%s", SettingsRegistryKey, section ? section : "");
  return n > 0 && static_cast<size_t>(n) < size;
}

void CopyBounded(char* out, int size, const char* text) {
  if (!out || size <= 0) return;
  size_t n = text ? std::strlen(text) : 0;
  // One byte is kept for the terminator: with size 4, "Corvina" is stored as "Cor".
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

// ---- The in-memory registry ---------------------------------------------------------------

std::string Folded(const char* text) {
  std::string s = text ? text : "";
  // tolower is undefined for negative values, so bytes above 127 go through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct MemoryKey {
  std::map<std::string, std::string> values;  // by folded name
};

std::mutex& MemoryLock() {
  static std::mutex m;
  return m;
}
std::map<std::string, MemoryKey>& MemoryKeys() {
  static std::map<std::string, MemoryKey> keys;
  return keys;
}
std::atomic<bool> g_memory_available{true};

int MemoryRead(const char* keyPath, const char* name, char* out, int size) {
  if (!g_memory_available || !keyPath || !name || !out || size <= 0) return -1;
  std::lock_guard<std::mutex> hold(MemoryLock());
  MemoryKey& key = MemoryKeys()[Folded(keyPath)];  // opening for reading creates the key
  auto it = key.values.find(Folded(name));
  if (it == key.values.end()) return -1;
  CopyBounded(out, size, it->second.c_str());
  // Measures what reached out, so a value cut to fit returns size - 1 rather than its stored
  // length.
  return static_cast<int>(std::strlen(out));
}

int MemoryWrite(const char* keyPath, const char* name, const char* value) {
  if (!g_memory_available || !keyPath || !name || !value) return 0;
  std::lock_guard<std::mutex> hold(MemoryLock());
  MemoryKeys()[Folded(keyPath)].values[Folded(name)] = value;
  return 1;
}

int MemoryDeleteTree(const char* keyPath) {
  if (!g_memory_available || !keyPath) return 0;
  std::lock_guard<std::mutex> hold(MemoryLock());
  std::string root = Folded(keyPath);
  // The backslash spares siblings: deleting "software\corvina" also takes
  // "software\corvina\recent" but leaves "software\corvina2".
  std::string below = root + "\\";
  auto& keys = MemoryKeys();
  // erase invalidates the iterator and returns the next one, so the loop advances itself only when
  // it keeps an entry.
  for (auto it = keys.begin(); it != keys.end();) {
    if (it->first == root || it->first.compare(0, below.size(), below) == 0)
      it = keys.erase(it);
    else
      ++it;
  }
  return 1;
}

const SettingsRegistry g_memory_registry = {MemoryRead, MemoryWrite, MemoryDeleteTree};

}  // namespace

const SettingsRegistry* MemorySettingsRegistry() { return &g_memory_registry; }

void ClearMemorySettingsRegistry() {
  std::lock_guard<std::mutex> hold(MemoryLock());
  MemoryKeys().clear();
}

void SetMemorySettingsRegistryAvailable(bool available) { g_memory_available = available; }

void SetSettingsRegistry(const SettingsRegistry* registry) { g_registry = registry; }

int ReadSetting(const char* section, const char* key, const char* def, char* out, int size,
                const char* iniFile) {
  if (!out || size <= 0) return 0;
  CopyBounded(out, size, def);
  char path[SettingsKeySize + 128];
  if (SectionKey(section, path, sizeof path)) {
    int n = CurrentRegistry()->read(path, key, out, size);
    // Length 0 is a success: a value stored empty is returned as it is, without asking the ini
    // file.
    if (n >= 0) return n;
    CopyBounded(out, size, def);  // a failed read may have left part of a value behind
  }
  return ReadProfileText(iniFile, section, key, def ? def : "", out, size);
}

bool WriteSetting(const char* section, const char* key, const char* value, const char* iniFile) {
  char path[SettingsKeySize + 128];
  // A null value is stored as empty text on both routes.
  if (SectionKey(section, path, sizeof path) && CurrentRegistry()->write(path, key, value ? value : ""))
    return true;
  return WriteProfileText(iniFile, section, key, value ? value : "") != 0;
}

bool DeleteSettingsTree() { return CurrentRegistry()->deleteTree(SettingsRegistryKey) != 0; }
