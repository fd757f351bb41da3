// The system side of the ASIO driver search: the drivers registered under HKEY_LOCAL_MACHINE
// "software\asio" with the library their class names, created through COM, and the converter
// library "qxasio.dll" of the program folder with its "dllinit" entry point.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "base/message_dialog.h"
#include "engine/asio_devices.h"
#include "engine/asio_driver.h"

namespace {

using DllInitFn = long(__cdecl*)(IAsioDriver** driver);

// Null while the converter is not loaded. LoadConverter keeps the handle here so that a later call
// reuses the library, and UnloadConverter clears it.
HMODULE g_converter = nullptr;

// Reads one string value; a null name reads the key's default value. The buffer is zeroed and one
// byte held back, so the text ends in a zero even where the registry stores none. A value longer
// than size - 1 fails, and so does a type other than REG_SZ, such as REG_EXPAND_SZ.
bool ReadText(HKEY key, const char* name, char* out, DWORD size) {
  DWORD type = 0, length = size - 1;
  std::memset(out, 0, size);
  return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &length) == ERROR_SUCCESS &&
         type == REG_SZ;
}

bool Exists(const char* path) {
  const DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The library of a class: InProcServer32's default value; a relative one is looked for in the
// system folder, then the Windows folder, else kept as read.
void DriverFile(const char* clsid, char* out, size_t size) {
  out[0] = '\0';
  char keyName[96];
  std::snprintf(keyName, sizeof keyName, "CLSID\\%s\\InProcServer32", clsid);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  char path[256];
  const bool found = ReadText(key, nullptr, path, sizeof path);
  RegCloseKey(key);
  if (!found || !path[0]) return;
  // A drive letter marks a full path, which is passed on without a look at the disk;
  // ListRegistered stores it either way.
  if (path[1] == ':') {
    std::snprintf(out, size, "%s", path);
    return;
  }
  char folder[MAX_PATH];
  char joined[MAX_PATH + 256];
  UINT n = GetSystemDirectoryA(folder, MAX_PATH);
  // GetSystemDirectoryA returns 0 on failure and the size it needs when the buffer is too small,
  // so only a value between the two means that folder was filled.
  if (n > 0 && n < MAX_PATH) {
    std::snprintf(joined, sizeof joined, "%s\\%s", folder, path);
    if (Exists(joined)) {
      std::snprintf(out, size, "%s", joined);
      return;
    }
  }
  n = GetWindowsDirectoryA(folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    std::snprintf(joined, sizeof joined, "%s\\%s", folder, path);
    if (Exists(joined)) {
      std::snprintf(out, size, "%s", joined);
      return;
    }
  }
  std::snprintf(out, size, "%s", path);
}

// Fills entries from the front and returns how many are valid. Subkeys are numbered by i and
// results by count, so a skipped subkey leaves no gap: with the second of three unusable, the
// first and third land in entries 0 and 1. Entries past the returned count may hold leftovers of a
// skipped subkey.
int ListRegistered(AsioRegistryEntry* entries, int max) {
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\asio", 0, KEY_READ, &root) != ERROR_SUCCESS) return 0;
  int count = 0;
  char name[AsioDescriptionSize + 1];
  for (DWORD i = 0; count < max; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    char path[300];
    std::snprintf(path, sizeof path, "software\\asio\\%s", name);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    AsioRegistryEntry& e = entries[count];
    e = AsioRegistryEntry{};
    char clsid[AsioDescriptionSize];
    const bool haveClass = ReadText(key, "CLSID", clsid, sizeof clsid);
    const bool haveText = ReadText(key, "Description", e.description, sizeof e.description);
    RegCloseKey(key);
    if (!haveClass || !haveText) continue;
    std::snprintf(e.key, sizeof e.key, "%s", name);
    std::snprintf(e.clsid, sizeof e.clsid, "%s", clsid);
    DriverFile(e.clsid, e.path, sizeof e.path);
    ++count;
  }
  RegCloseKey(root);
  return count;
}

bool FileThere(const char* path) { return path && path[0] && Exists(path); }

IAsioDriver* Create(const AsioGuid& clsid) {
  // COM on the calling thread (the interface thread), once; it stays for the process's life.
  static thread_local const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)com;
  GUID id;
  static_assert(sizeof id == sizeof clsid, "class identifier layout");
  // The bytes are copied because AsioGuid and GUID are separate types; the assertion above guards
  // the size.
  std::memcpy(&id, &clsid, sizeof id);
  void* object = nullptr;
  // The class identifier doubles as the interface identifier.
  if (FAILED(CoCreateInstance(id, nullptr, CLSCTX_ALL, id, &object))) return nullptr;
  return static_cast<IAsioDriver*>(object);
}

// Path matters only while no library is loaded. When the entry point is absent, reports an error
// or yields no driver, the library is let go again and driver stays untouched.
bool LoadConverter(const char* path, IAsioDriver** driver) {
  if (!g_converter) {
    g_converter = LoadLibraryA(path);
    if (!g_converter) return false;
  }
  const DllInitFn init = reinterpret_cast<DllInitFn>(reinterpret_cast<void*>(GetProcAddress(g_converter, "dllinit")));
  IAsioDriver* made = nullptr;
  if (!init || init(&made) != 0 || !made) {
    FreeLibrary(g_converter);
    g_converter = nullptr;
    return false;
  }
  *driver = made;
  return true;
}

// The code of a driver made by the converter leaves memory with the library, so such a driver must
// be out of use by then.
void UnloadConverter() {
  if (g_converter) FreeLibrary(g_converter);
  g_converter = nullptr;
}

void PostReset() { PostToMainWindow(AsioResetMessage); }

void FreeUnused() { CoFreeUnusedLibraries(); }

// The functions are matched to the fields by position, so their order must follow the declaration
// of AsioDriverSource.
const AsioDriverSource kRegistryDrivers = {ListRegistered, FileThere, Create, LoadConverter,
                                           UnloadConverter, PostReset, FreeUnused};

}  // namespace

const AsioDriverSource* PlatformAsioDrivers() { return &kRegistryDrivers; }
