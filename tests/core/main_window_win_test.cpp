// The main window's hand-over of a song path from a second start: only our own copy-data record,
// of a sane size with its terminator inside, and only while song windows are on.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/main_window.h"
#include "core/main_window_win.h"

namespace {

LRESULT SendCopyData(uintptr_t id, const void* data, DWORD size) {
  COPYDATASTRUCT record{};
  record.dwData = id;
  record.cbData = size;
  record.lpData = const_cast<void*>(data);
  HWND window = GetDesktopWindow();
  return MainWindowProc(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

TEST(MainWindowHandOver, RecordsThatAreNotOursAreRefused) {
  SongWindowsMode = 1;
  const std::string path = "C:\\Songs\\never opened.trk";
  const DWORD whole = static_cast<DWORD>(path.size() + 1);
  std::string unterminated(SongPathCopyDataLimit, 'x');
  std::string overlong(SongPathCopyDataLimit + 1, 'x');
  overlong.back() = '\0';
  struct {
    const char* what;
    uintptr_t id;
    const void* data;
    DWORD size;
  } cases[] = {
      {"another program's record", 0, path.c_str(), whole},
      {"a record of another kind", SongPathCopyDataId + 1, path.c_str(), whole},
      {"no data", SongPathCopyDataId, nullptr, whole},
      {"an empty path", SongPathCopyDataId, "", 1},
      {"a path without its terminator", SongPathCopyDataId, unterminated.data(),
       static_cast<DWORD>(unterminated.size())},
      {"a size beyond the limit", SongPathCopyDataId, overlong.data(),
       static_cast<DWORD>(overlong.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SendCopyData(c.id, c.data, c.size), 0);
  }
  // With song windows off even our own record is refused, so the second start runs on its own.
  SongWindowsMode = 0;
  EXPECT_EQ(SendCopyData(SongPathCopyDataId, path.c_str(), whole), 0);
}

}  // namespace
