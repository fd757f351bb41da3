// The key table of the common key handler through a real window's procedure: the messages a key
// press and release send to the window, with the modifier keys held as the thread's key state.
// Every window that calls the handler is checked with it once.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/preferences.h"
#include "sequencer/common_keys.h"
#include "songview/button_commands.h"
#include "ui/option_bar.h"

namespace common_keys_check {

inline std::vector<std::pair<int, int>>& Notes() {
  static std::vector<std::pair<int, int>> notes;
  return notes;
}
inline void Catch(int note, int down) { Notes().emplace_back(note, down); }

inline void HoldModifiers(bool shift, bool ctrl) {
  BYTE state[256];
  GetKeyboardState(state);
  state[VK_SHIFT] = shift ? 0x80 : 0;
  state[VK_CONTROL] = ctrl ? 0x80 : 0;
  SetKeyboardState(state);
}

// Presses and releases a key on the window; the notes the handler sent.
inline std::vector<std::pair<int, int>> Press(HWND window, int key, bool shift, bool ctrl, int* pressedAtDown) {
  Notes().clear();
  HoldModifiers(shift, ctrl);
  SendMessageA(window, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
  if (pressedAtDown) *pressedAtDown = PressedControl;
  SendMessageA(window, WM_KEYUP, static_cast<WPARAM>(key), static_cast<LPARAM>(0xC0000001u));
  HoldModifiers(false, false);
  return Notes();
}

inline void CheckKeyTable(HWND window) {
  ASSERT_TRUE(IsWindow(window));
  SetPcNoteSink(Catch);
  PCKeyboardSetting = 0;
  using Sent = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    int key;
    bool shift, ctrl;
    Sent notes;
  };
  const Case cases[] = {
      {"Q", 'Q', false, false, {{36, 1}, {36, 0}}},
      {"Shift+Q, an octave down", 'Q', true, false, {{24, 1}, {24, 0}}},
      {"Shift+8, an octave up", '8', true, false, {{67, 1}, {67, 0}}},
      {"Shift and the apostrophe, the top row", 0xDE, true, false, {{72, 1}, {72, 0}}},
      {"the apostrophe", 0xDE, false, false, {{60, 1}, {60, 0}}},
      {"Ctrl+Q is the window's", 'Q', false, true, {}},
      {"K plays nothing", 'K', false, false, {}},
      {"Shift+F5 is no transport key and no note", 0x74, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Press(window, c.key, c.shift, c.ctrl, nullptr), c.notes);
  }
  // Shift let go before the key: the key still releases the row it started.
  Notes().clear();
  HoldModifiers(true, false);
  SendMessageA(window, WM_KEYDOWN, 'Q', 1);
  HoldModifiers(false, false);
  SendMessageA(window, WM_KEYUP, 'Q', static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(Notes(), (Sent{{24, 1}, {24, 0}}));
  // F3 presses the Track Mixer button of the song window while it is down; twice, so that the
  // Track Mixer it opens is closed again.
  for (int i = 0; i < 2; ++i) {
    int pressed = -2;
    EXPECT_TRUE(Press(window, 0x72, false, false, &pressed).empty());
    EXPECT_EQ(pressed, 48);
    EXPECT_EQ(PressedControl, -1);
  }
  SetPcNoteSink(nullptr);
}

}  // namespace common_keys_check
