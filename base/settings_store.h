// The settings store: string values that change often (the recent files, the list of open songs)
// kept in the registry under the current user, in the program's key with one sub-key per
// section, and in the settings file whenever the registry cannot be used.
//
// The registry side is reached through a small table of calls, so that the Windows-free code can
// be run against an in-memory registry with the same rules: names compare without regard to
// case, reading a section creates its key, and a value is a zero-terminated string.
#pragma once

struct SettingsRegistry {
  // Reads the string value `name` of key `keyPath` into out (size bytes, terminator included;
  // a longer value is cut and terminated). Creates the key when it is missing. Returns the length
  // of the text, or -1 when the key could not be opened or the value is missing or not a string.
  int (*read)(const char* keyPath, const char* name, char* out, int size);
  // Creates the key when missing and writes the value with its terminating zero; 1 on success.
  int (*write)(const char* keyPath, const char* name, const char* value);
  // Deletes the key with all its sub-keys, each sub-key before its parent; 1 when it is gone.
  int (*deleteTree)(const char* keyPath);
};

// The program's key below the current user's root: "Software\" and the product name. Tests point
// it at a private key of their own.
constexpr int SettingsKeySize = 160;
extern char SettingsRegistryKey[SettingsKeySize];
// Puts "Software\<product>" back into SettingsRegistryKey.
void ResetSettingsRegistryKey();

// Reads `key` of `section`: out first receives def; then the registry value is read (at most
// size bytes) and its length returned. When that fails, the value of the ini file is read with
// the profile functions (same section, key, default and size) and its length returned.
int ReadSetting(const char* section, const char* key, const char* def, char* out, int size,
                const char* iniFile);
// Writes `key` of `section` into the registry, or into the ini file when that fails.
bool WriteSetting(const char* section, const char* key, const char* value, const char* iniFile);
// Deletes the program's key of the current user with all its sections (the uninstall clean-up).
bool DeleteSettingsTree();

// Replaces the registry the calls above use; null puts the platform's own back.
void SetSettingsRegistry(const SettingsRegistry* registry);
// The platform's own: the Windows registry, or the in-memory registry natively.
const SettingsRegistry* PlatformSettingsRegistry();
// A registry kept in memory for the life of the process. While it is made unavailable every call
// fails, as the real one does when the key cannot be opened.
const SettingsRegistry* MemorySettingsRegistry();
void ClearMemorySettingsRegistry();
void SetMemorySettingsRegistryAvailable(bool available);
