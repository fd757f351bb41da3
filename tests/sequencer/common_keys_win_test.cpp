// The pump that lets note keys through while a plug-in holds the interface thread: waiting key
// messages of any window are taken oldest first while they are note keys (auto-repeats are
// swallowed), and the first other key stays queued for its window.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/preferences.h"
#include "sequencer/common_keys.h"
#include "sequencer/note_recording.h"

namespace {

std::vector<std::pair<int, int>> g_pumped;
void CatchPumped(int note, int down) { g_pumped.emplace_back(note, down); }

TEST(NoteKeyPump, NoteKeysAreTakenAndTheFirstOtherKeyStaysQueued) {
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(window);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  SetPcNoteSink(CatchPumped);
  PCKeyboardSetting = 0;
  PostMessageA(window, WM_KEYDOWN, 'Q', 1);
  PostMessageA(window, WM_KEYDOWN, 'Q', 1 | (1 << 30));  // its auto-repeat
  PostMessageA(window, WM_KEYUP, 'Q', static_cast<LPARAM>(0xC0000001u));
  PostMessageA(window, WM_KEYDOWN, 'K', 1);
  PostMessageA(window, WM_KEYDOWN, 'W', 1);
  PumpNoteInput();
  EXPECT_EQ(g_pumped, (std::vector<std::pair<int, int>>{{36, 1}, {36, 0}}));
  // K is no note key: it and what follows stay for the window.
  ASSERT_TRUE(PeekMessageA(&m, window, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('K'));
  ASSERT_TRUE(PeekMessageA(&m, window, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('W'));
  SetPcNoteSink(nullptr);
  DestroyWindow(window);
}

}  // namespace
