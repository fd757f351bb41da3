// The private track format on the real Windows clipboard, within one process and between two:
// tracks copied by one running program are pasted by another.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/app_state.h"
#include "song/clipboard.h"
#include "song/clipboard_format.h"
#include "song/grid_edit.h"
#include "base/heaps.h"
#include "tests/song/grid_edit_fixture.h"

namespace {

using grid_test::GridFixture;
using grid_test::Shown;

// A hidden window that owns the clipboard, as the main window does in the program.
class ClipboardWindows : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    window_ = CreateWindowExA(0, "STATIC", "clipboard owner", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    saved_ = MainWindow;
    MainWindow = window_;
    EmptySystemClipboard();
  }
  void TearDown() override {
    EmptySystemClipboard();
    MainWindow = saved_;
    DestroyWindow(window_);
    GridFixture::TearDown();
  }
  HWND window_ = nullptr;
  WindowHandle saved_ = nullptr;

  static void MakeTwoTracks() {
    ASSERT_TRUE(ResizeBarGrid(8, false));
    TrackRecord& synth = MakeTrack(0, 2, "synth.dll");
    synth.Volume = 101;
    BlocksOfTrack(0).PluginState = HeapAllocZero(GeneralHeap, 32);
    std::memset(BlocksOfTrack(0).PluginState, 0x42, 32);
    synth.PluginStateLength = 32;
    GridRow(1)[0] = 1;
    GridRow(5)[0] = 1;
    MakeTrack(1, 1, "bass.mdf");
    ASSERT_TRUE(ReserveTrackNotes(1, 3));
    for (int i = 0; i < 3; ++i) {
      BlocksOfTrack(1).Notes[i] = NoteEvent{};
      BlocksOfTrack(1).Notes[i].time = static_cast<uint16_t>(8 * i);
      BlocksOfTrack(1).Notes[i].key = static_cast<int16_t>(30 + i);
    }
    Track(1).NoteCount = 3;
    GridRow(2)[1] = 1;
  }

  static void ExpectTwoPastedTracksAt(int at) {
    EXPECT_STREQ(Track(at).FileName, "synth.dll");
    EXPECT_EQ(Track(at).Volume, 101);
    ASSERT_EQ(GetTrackPluginStateSize(static_cast<int16_t>(at)), 32u);
    EXPECT_EQ(static_cast<uint8_t*>(BlocksOfTrack(at).PluginState)[31], 0x42);
    EXPECT_EQ(GridRow(1)[at], 1);
    EXPECT_EQ(GridRow(5)[at], 1);
    EXPECT_STREQ(Track(at + 1).FileName, "bass.mdf");
    ASSERT_EQ(Track(at + 1).NoteCount, 3);
    EXPECT_EQ(BlocksOfTrack(at + 1).Notes[2].key, 32);
    EXPECT_EQ(GridRow(2)[at + 1], 1);
  }
};

TEST_F(ClipboardWindows, TheFormatIsRegisteredByItsName) {
  RegisterTrackClipboardFormat();
  ASSERT_NE(TrackClipboardFormat, 0u);
  char name[64] = "";
  ASSERT_GT(GetClipboardFormatNameA(TrackClipboardFormat, name, sizeof name), 0);
  EXPECT_STREQ(name, "Corvina v5 Tracks");
  EXPECT_EQ(RegisterClipboardFormatA("Corvina v5 Tracks"), TrackClipboardFormat);
}

TEST_F(ClipboardWindows, CopiedTracksLieOnTheClipboardAndPaste) {
  MakeTwoTracks();
  SelectTracks({0, 1});
  ASSERT_EQ(CopySelectionToClipboard(0), 1);
  ASSERT_TRUE(IsClipboardFormatAvailable(TrackClipboardFormat));
  EXPECT_EQ(CountClipboardTracks(), 2);
  // The block on the clipboard is the grid clipboard's bytes.
  ASSERT_TRUE(OpenClipboard(window_));
  HANDLE data = GetClipboardData(TrackClipboardFormat);
  ASSERT_NE(data, nullptr);
  ASSERT_GE(GlobalSize(data), GridClipboardBytes);
  const void* bytes = GlobalLock(data);
  EXPECT_EQ(std::memcmp(bytes, GridClipboard, GridClipboardBytes), 0);
  GlobalUnlock(data);
  CloseClipboard();
  SelectTracks({4});
  PasteClipboard(0);
  EXPECT_TRUE(Shown().texts.empty());
  ExpectTwoPastedTracksAt(4);
  // A copy of bars empties the Windows clipboard.
  SelectBarRange(1, 2);
  ASSERT_EQ(CopySelectionToClipboard(1), 1);
  EXPECT_EQ(CountClipboardTracks(), 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(TrackClipboardFormat));
}

TEST_F(ClipboardWindows, AnotherProgramsDataUnderTheNameIsChecked) {
  MakeTwoTracks();
  RegisterTrackClipboardFormat();
  // Another program puts a short block under the format's name.
  ASSERT_TRUE(OpenClipboard(window_));
  EmptyClipboard();
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 6);
  uint8_t* bytes = static_cast<uint8_t*>(GlobalLock(global));
  const uint8_t forged[6] = {5, 0, 4, 0, 1, 2};
  std::memcpy(bytes, forged, sizeof forged);
  GlobalUnlock(global);
  ASSERT_NE(SetClipboardData(TrackClipboardFormat, global), nullptr);
  CloseClipboard();
  EXPECT_EQ(CountClipboardTracks(), 5) << "the menu counts the first field";
  std::string before = song_file_test::ModelState();
  SelectTracks({3});
  PasteClipboard(0);
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"No tracks to paste."}));
  EXPECT_EQ(song_file_test::ModelState() == before, true);
}

// Another program holding the clipboard open (as clipboard tools do for a moment) does not stall
// the menus: the count of the unchanged tracks on it is answered at once, without waiting.
DWORD WINAPI HoldTheClipboard(void* events) {
  HANDLE* e = static_cast<HANDLE*>(events);
  HWND other = CreateWindowExA(0, "STATIC", "another program", WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  const bool held = other && OpenClipboard(other);
  SetEvent(e[0]);
  if (held) {
    WaitForSingleObject(e[1], 60000);
    CloseClipboard();
  }
  if (other) DestroyWindow(other);
  return held ? 0 : 1;
}

TEST_F(ClipboardWindows, TheTrackCountIsAnsweredWhileAnotherProgramHoldsTheClipboard) {
  MakeTwoTracks();
  SelectTracks({0, 1});
  ASSERT_EQ(CopySelectionToClipboard(0), 1);
  ASSERT_EQ(CountClipboardTracks(), 2);
  HANDLE events[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE holder = CreateThread(nullptr, 0, HoldTheClipboard, events, 0, nullptr);
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(WaitForSingleObject(events[0], 60000), WAIT_OBJECT_0);
  ASSERT_FALSE(OpenClipboard(window_)) << "the other window does not hold the clipboard";
  EXPECT_EQ(CountClipboardTracks(), 2);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForSingleObject(holder, 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(holder, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(holder);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
  EXPECT_EQ(CountClipboardTracks(), 2);
}

// ---- Two processes ---------------------------------------------------------------------------

const char kCopiedEvent[] = "CorvinaClipboardTestCopied";
const char kPastedEvent[] = "CorvinaClipboardTestPasted";

// Run only as the child that the next test starts: copies two tracks and keeps its window (the
// clipboard's owner) until the parent has pasted them.
TEST_F(ClipboardWindows, DISABLED_ChildCopiesTracks) {
  HANDLE copied = OpenEventA(EVENT_MODIFY_STATE, FALSE, kCopiedEvent);
  HANDLE pasted = OpenEventA(SYNCHRONIZE, FALSE, kPastedEvent);
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(pasted, nullptr);
  MakeTwoTracks();
  SelectTracks({0, 1});
  ASSERT_EQ(CopySelectionToClipboard(0), 1);
  SetEvent(copied);
  // Keep serving the clipboard until the parent is done (messages pumped meanwhile).
  for (int waited = 0; waited < 120000; waited += 50) {
    if (MsgWaitForMultipleObjects(1, &pasted, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) break;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  CloseHandle(copied);
  CloseHandle(pasted);
}

TEST_F(ClipboardWindows, TracksCopiedInOneProgramPasteInAnother) {
  HANDLE copied = CreateEventA(nullptr, TRUE, FALSE, kCopiedEvent);
  HANDLE pasted = CreateEventA(nullptr, TRUE, FALSE, kPastedEvent);
  ASSERT_NE(copied, nullptr);
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string command = std::string("\"") + exe +
                        "\" --gtest_also_run_disabled_tests "
                        "--gtest_filter=ClipboardWindows.DISABLED_ChildCopiesTracks";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  // A loaded machine starts the child slowly: wait generously.
  HANDLE both[2] = {copied, pi.hProcess};
  DWORD woke = WaitForMultipleObjects(2, both, FALSE, 120000);
  ASSERT_EQ(woke, WAIT_OBJECT_0) << "the child did not copy its tracks";
  // This process holds a song of its own with a track in the way.
  ASSERT_TRUE(ResizeBarGrid(4, false));
  MakeTrack(2, 1, "piano.mdf");
  EXPECT_EQ(CountClipboardTracks(), 2);
  SelectTracks({2});
  PasteClipboard(0);
  SetEvent(pasted);
  EXPECT_TRUE(Shown().texts.empty());
  ExpectTwoPastedTracksAt(2);
  EXPECT_STREQ(Track(4).FileName, "piano.mdf") << "the track in the way moved down";
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u) << "the child's own checks";
  CloseHandle(pi.hProcess);
  CloseHandle(copied);
  CloseHandle(pasted);
}

}  // namespace
