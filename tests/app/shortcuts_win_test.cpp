// The main window's shortcut keys through the input system, as the hand gives them: the whole
// press (Ctrl down, the key, both up) is queued before the window takes any of it, as when the
// program is busy (starting up, making the file browser) while the keys are pressed. The Ctrl
// held with a key counts, though it was let go before the key was handled.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_win.h"
#include "app/shortcuts.h"
#include "base/preferences.h"
#include "sequencer/common_keys.h"

namespace {

std::vector<WPARAM>& QueuedKeyCommands() {
  static std::vector<WPARAM> commands;
  return commands;
}
std::vector<std::pair<int, int>>& QueuedKeyNotes() {
  static std::vector<std::pair<int, int>> notes;
  return notes;
}
void CatchQueuedKeyNote(int note, int down) { QueuedKeyNotes().emplace_back(note, down); }

LRESULT CALLBACK QueuedKeysProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) return MainWindowProc(window, message, wParam, lParam);
  if (message == WM_COMMAND) {
    QueuedKeyCommands().push_back(wParam);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

struct QueuedKey {
  WORD key;
  bool up;
};

// Queues the keys through the input system at once, then lets the window take them: true once the
// last one (and what it posted) was handled.
bool PressQueued(HWND window, const std::vector<QueuedKey>& keys) {
  std::vector<INPUT> input(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    input[i].type = INPUT_KEYBOARD;
    input[i].ki.wVk = keys[i].key;
    input[i].ki.dwFlags = keys[i].up ? KEYEVENTF_KEYUP : 0;
  }
  if (SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT)) != input.size()) return false;
  // Once the last key's release is handled a marker is posted: it comes after whatever the keys
  // posted (the commands), so all of it was handled when the marker arrives.
  const UINT done = WM_APP + 77;
  const QueuedKey last = keys.back();
  const DWORD start = GetTickCount();
  bool released = false;
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == done) return true;
      const bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
      TranslateMessage(&m);
      DispatchMessageA(&m);
      if (!released && up && m.hwnd == window && m.wParam == last.key) {
        released = true;
        PostMessageA(window, done, 0, 0);
      }
    }
    // Only a guard against keys that never arrive (the window without the focus); the keys
    // are taken whatever the time they need.
    if (GetTickCount() - start > 30000) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

TEST(QueuedShortcutKeys, CtrlHeldWithTheKeyCountsWhenTheKeyIsHandledLate) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = QueuedKeysProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "CorvinaQueuedKeysTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "Queued Keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(window);
  WindowHandle savedMain = MainWindow;
  MainWindow = window;
  InstallWindowsShortcutHost();
  SetPcNoteSink(CatchQueuedKeyNote);
  PCKeyboardSetting = 0;
  SetForegroundWindow(window);
  SetFocus(window);
  ASSERT_EQ(GetFocus(), window);

  using Notes = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    std::vector<QueuedKey> keys;
    std::vector<WPARAM> commands;
    Notes notes;
  };
  const Case cases[] = {
      {"Ctrl+O opens", {{VK_CONTROL, false}, {'O', false}, {'O', true}, {VK_CONTROL, true}}, {CommandOpen}, {}},
      {"Ctrl+N makes a new song", {{VK_CONTROL, false}, {'N', false}, {'N', true}, {VK_CONTROL, true}}, {CommandNew}, {}},
      {"Ctrl let go before the key: O is a note",
       {{VK_CONTROL, false}, {VK_CONTROL, true}, {'O', false}, {'O', true}},
       {},
       {{44, 1}, {44, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueuedKeyCommands().clear();
    QueuedKeyNotes().clear();
    ASSERT_TRUE(PressQueued(window, c.keys)) << "the keys never reached the window";
    EXPECT_EQ(QueuedKeyCommands(), c.commands);
    EXPECT_EQ(QueuedKeyNotes(), c.notes);
    EXPECT_FALSE(GetAsyncKeyState(VK_CONTROL) & 0x8000) << "Ctrl stays up after the press";
  }

  SetPcNoteSink(nullptr);
  MainWindow = savedMain;
  DestroyWindow(window);
  UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

}  // namespace
