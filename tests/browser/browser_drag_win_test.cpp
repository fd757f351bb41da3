// A browser drag let go over another window under Wine: the window under the point that accepts
// dropped files (a child's parent) is found by its class when it takes the file, and the file
// reaches its WM_DROPFILES handler as a shell drop does, with the point in its client area.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

#include "base/app_state.h"
#include "browser/browser_drag_win.h"
#include "browser/file_drop.h"

namespace browser_drag_test {
namespace {

std::string g_droppedPath;
POINT g_droppedAt{-1, -1};
int g_drops = 0;

LRESULT CALLBACK DropTargetProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DROPFILES) {
    char path[256] = "";
    int x = -1, y = -1;
    if (ReadDroppedFile(reinterpret_cast<void*>(wp), path, sizeof path, &x, &y)) g_droppedPath = path;
    g_droppedAt = POINT{x, y};
    ++g_drops;
    DragFinish(reinterpret_cast<HDROP>(wp));
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

class BrowserDragWin : public ::testing::Test {
 protected:
  void SetUp() override {
    g_droppedPath.clear();
    g_drops = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DropTargetProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QXPEDIT";
    RegisterClassA(&wc);
    // A pattern editor taking drops, with a list inside it, and one that takes none (the class is
    // the test's own here: the real pattern editor lives in the sequencer's tests).
    editor_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_ACCEPTFILES, "QXPEDIT", "Drop Editor", WS_POPUP | WS_VISIBLE,
                                100, 100, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
    list_ = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 150, editor_, nullptr,
                            wc.hInstance, nullptr);
    other_ = CreateWindowExA(WS_EX_TOPMOST, "QXPEDIT", "No Drops", WS_POPUP | WS_VISIBLE, 500, 100, 200, 200,
                             nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(editor_ && list_ && other_);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  void TearDown() override {
    DestroyWindow(other_);
    DestroyWindow(editor_);
  }
  HWND editor_ = nullptr, list_ = nullptr, other_ = nullptr;
};

TEST_F(BrowserDragWin, TheWindowThatTakesTheFileIsFoundOverItsChild) {
  BrowserDragTarget target = DragTargetNone;
  EXPECT_EQ(BrowserDropWindowAt(150, 150, "C:\\Samples\\Kick.wav", &target), editor_);
  EXPECT_EQ(target, DragTargetPatternEditor);
  // A window that takes no drops takes nothing, nor does the empty desktop.
  EXPECT_EQ(BrowserDropWindowAt(600, 150, "C:\\Samples\\Kick.wav", &target), nullptr);
  EXPECT_EQ(target, DragTargetNone);
  EXPECT_EQ(BrowserDropWindowAt(1000, 700, "C:\\Samples\\Kick.wav", &target), nullptr);
}

TEST_F(BrowserDragWin, TheDropReachesTheWindowsHandler) {
  ASSERT_TRUE(SendFileDrop(editor_, "C:\\Songs\\Live.trk", 160, 130));
  EXPECT_EQ(g_drops, 1);
  EXPECT_EQ(g_droppedPath, "C:\\Songs\\Live.trk");
  EXPECT_EQ(g_droppedAt.x, 60);
  EXPECT_EQ(g_droppedAt.y, 30);
  EXPECT_FALSE(SendFileDrop(nullptr, "C:\\Songs\\Live.trk", 0, 0));
  EXPECT_FALSE(SendFileDrop(editor_, "", 0, 0));
  EXPECT_EQ(g_drops, 1);
}

}  // namespace
}  // namespace browser_drag_test
