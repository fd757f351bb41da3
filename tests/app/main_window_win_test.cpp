// The main window's handler: the hand-over of a song path from a second start (only our own
// copy-data record, of a sane size with its terminator inside, and only while song windows are
// on), its exception guard, and the owner of the floating windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/playlist.h"
#include "base/app_state.h"
#include "base/exception_report.h"
#include "app/main_window.h"
#include "app/main_window_win.h"
#include "app/startup.h"
#include "engine/recording_window.h"
#include "tests/base/exception_report_fixture.h"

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

// A message on which the handler faults, reached through the handler's test hook.
constexpr UINT kFaultMessage = WM_APP + 17;
void FaultOnTheTestMessage(unsigned message, uintptr_t, intptr_t) {
  if (message != kFaultMessage) return;
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

class MainHandlerGuard : public corvina_test::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    window_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    MainWindowHandlerHook = FaultOnTheTestMessage;
  }
  void TearDown() override {
    MainWindowHandlerHook = nullptr;
    if (IsWindow(window_)) DestroyWindow(window_);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    ReportTest::TearDown();
  }
  HWND window_ = nullptr;
};

TEST_F(MainHandlerGuard, AnExceptionGivesOneReportAndTheHandlerCarriesOn) {
  EXPECT_EQ(MainWindowProc(window_, kFaultMessage, 0, 0), 0);
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Application Error");
  EXPECT_NE(shown[0].text.find("Access Violation during main message handler."), std::string::npos)
      << shown[0].text;
  EXPECT_TRUE(IsWindow(window_));
  // The next message is handled as ever: the minimum size of a frame drag.
  RECT drag{0, 0, 10, 10};
  EXPECT_EQ(MainWindowProc(window_, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&drag)), 1);
  EXPECT_EQ(drag.right, 640 + 2 * GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(MainHandlerGuard, AnExceptionDuringExitEndsTheProgram) {
  AppClosing.store(1);
  EXPECT_EQ(MainWindowProc(window_, kFaultMessage, 0, 0), 0);
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("during application exit."), std::string::npos) << shown[0].text;
  EXPECT_FALSE(IsWindow(window_)) << "the main window is destroyed";
  MSG quit;
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "and WM_QUIT posted";
}

}  // namespace

namespace {

// Minimising the main window leaves the floating windows without an owner, the recording window
// on top; restoring gives them the main window again, the recording window no longer on top.
TEST(FloatingWindows, OwnerFollowsTheMainWindowsState) {
  auto make = [](HWND owner) {
    return CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, owner, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  };
  HWND main = make(nullptr);
  HWND playlist = make(main);
  HWND recording = make(main);
  PlaylistWindowHandle = playlist;
  RecordingWindowHandle = recording;
  auto topmost = [](HWND w) { return (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };

  SetFloatingWindowsOwner(nullptr);
  EXPECT_EQ(GetWindow(playlist, GW_OWNER), nullptr);
  EXPECT_EQ(GetWindow(recording, GW_OWNER), nullptr);
  EXPECT_TRUE(topmost(recording));
  EXPECT_FALSE(topmost(playlist));

  SetFloatingWindowsOwner(main);
  EXPECT_EQ(GetWindow(playlist, GW_OWNER), main);
  EXPECT_EQ(GetWindow(recording, GW_OWNER), main);
  EXPECT_FALSE(topmost(recording));

  // Closed windows are left alone.
  PlaylistWindowHandle = nullptr;
  RecordingWindowHandle = nullptr;
  SetFloatingWindowsOwner(nullptr);
  EXPECT_EQ(GetWindow(playlist, GW_OWNER), main);
  DestroyWindow(recording);
  DestroyWindow(playlist);
  DestroyWindow(main);
}

}  // namespace

// ---- The common key handler through the main window's procedure --------------------------------
#include "tests/sequencer/common_keys_win_check.h"

namespace {

LRESULT CALLBACK MainKeysProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) return MainWindowProc(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(MainWindowKeys, TheCommonKeyTablePlaysThroughTheMainWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = MainKeysProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "CorvinaMainKeysTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "CorvinaMainKeysTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  common_keys_check::CheckKeyTable(window);
  DestroyWindow(window);
}

}  // namespace
