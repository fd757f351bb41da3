// Profile files through the Windows profile functions: a bare file name lies in the Windows
// folder, a full path where it says.
#include <windows.h>

#include "base/profile_store.h"

namespace {

int WinRead(const char* file, const char* section, const char* key, const char* def, char* out,
            int size) {
  if (!out || size <= 0) return 0;
  DWORD n = GetPrivateProfileStringA(section, key, def ? def : "", out, static_cast<DWORD>(size),
                                     file);
  out[size - 1] = 0;
  return static_cast<int>(n);
}

int WinWrite(const char* file, const char* section, const char* key, const char* value) {
  return WritePrivateProfileStringA(section, key, value, file) ? 1 : 0;
}

const ProfileStore g_win_store = {WinRead, WinWrite};

}  // namespace

const ProfileStore* PlatformProfileStore() { return &g_win_store; }
