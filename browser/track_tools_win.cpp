// The registry entries Track Tools read (the media player's registered path and the names the
// shell caches for programs) and the tools' icons from their programs.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "browser/track_tools.h"
#include "base/app_state.h"
#include "ui/colours.h"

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

void* MakeTrackToolIcon(const char* program) {
  if (!program || !program[0]) return nullptr;
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HICON icon = ExtractIconA(instance, program, 0);
  // ExtractIcon answers 1 for a file that is no program and null for one without icons.
  if (!icon || icon == reinterpret_cast<HICON>(1)) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const ColourValue back = GetBackgroundColour(14);
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(back));
  RECT all{0, 0, 16, 16};
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  DrawIconEx(memory, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
  SelectObject(memory, old);
  DeleteDC(memory);
  DestroyIcon(icon);
  return bitmap;
}

void FreeTrackToolIcon(void* icon) {
  if (icon) DeleteObject(static_cast<HGDIOBJ>(icon));
}
