// The MP3 Emulator as a real window with its own procedure: opened by its menu command only with
// the encoder library, its size and lists, a choice in the bit-rate list taken as the user's
// selection notifies it, Escape and the close command ending it, and its position remembered.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/app_state.h"
#include "base/preferences.h"
#include "samples/mp3_emulator.h"
#include "samples/mp3_emulator_win.h"
#include "samples/mp3_encoder.h"
#include "tests/samples/mp3_encoder_fixture.h"

namespace {

std::string ComboText(HWND combo, int item) {
  char text[64] = "";
  SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
  return text;
}

class Mp3EmulatorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    AppInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = Mp3EmulatorWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "QXMP3EMULATOR";
    RegisterClassA(&wc);
    std::memcpy(savedFolder_, ProgramFolder, sizeof savedFolder_);
    Mp3EmulatorPos = {-1, -1};
    Mp3EmulatorBitRateIndex = 0;
    Mp3EmulatorChannelMode = 0;
  }
  void TearDown() override {
    CloseMp3Emulator();
    UnloadMp3Encoder();
    std::memcpy(ProgramFolder, savedFolder_, sizeof savedFolder_);
  }
  void LoadEncoder() { ASSERT_TRUE(corvina_test::LoadBuildEncoder()); }
  char savedFolder_[sizeof ProgramFolder];
};

TEST_F(Mp3EmulatorWindow, WithoutTheEncoderTheCommandDoesNothing) {
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "C:\\nowhere\\");
  LoadMp3Encoder();
  OpenMp3Emulator();
  EXPECT_FALSE(IsMp3EmulatorOpen());
  EXPECT_EQ(FindWindowA("QXMP3EMULATOR", nullptr), nullptr);
}

TEST_F(Mp3EmulatorWindow, ItsListsChoicesAndClosing) {
  LoadEncoder();
  OpenMp3Emulator();
  ASSERT_TRUE(IsMp3EmulatorOpen());
  HWND window = static_cast<HWND>(Mp3EmulatorWindowHandle());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(Mp3EmulatorWindowOpen.load());
  char caption[64] = "";
  GetWindowTextA(window, caption, sizeof caption);
  EXPECT_STREQ(caption, "MP3 Emulator");
  EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 202);
  EXPECT_EQ(client.bottom, GetSystemMetrics(SM_CYSMCAPTION) + 34);
  // Never placed before: centred, and the place is remembered.
  EXPECT_NE(Mp3EmulatorPos.x, -1);

  HWND rate = GetDlgItem(window, 1), mode = GetDlgItem(window, 2);
  ASSERT_NE(rate, nullptr);
  ASSERT_NE(mode, nullptr);
  ASSERT_EQ(SendMessageA(rate, CB_GETCOUNT, 0, 0), 19);
  EXPECT_EQ(ComboText(rate, 0), "Off");
  EXPECT_EQ(ComboText(rate, 1), "8 Kb/s");
  EXPECT_EQ(ComboText(rate, 18), "320 Kb/s");
  ASSERT_EQ(SendMessageA(mode, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(ComboText(mode, 2), "Dual Channel");
  EXPECT_EQ(SendMessageA(rate, CB_GETCURSEL, 0, 0), 0);

  // The user picks 128 Kb/s and "Mono": the window takes them.
  SendMessageA(rate, CB_SETCURSEL, 12, 0);
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(rate));
  SendMessageA(mode, CB_SETCURSEL, 3, 0);
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(2, CBN_SELCHANGE), reinterpret_cast<LPARAM>(mode));
  EXPECT_EQ(Mp3EmulatorBitRateIndex, 12);
  EXPECT_EQ(Mp3EmulatorChannelMode, 3);

  // Moved, it remembers where.
  SetWindowPos(window, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Mp3EmulatorPos.x, 40);
  EXPECT_EQ(Mp3EmulatorPos.y, 50);

  // Escape closes it; opened again it shows the same choices where it was.
  SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsMp3EmulatorOpen());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(Mp3EmulatorWindowOpen.load());
  OpenMp3Emulator();
  window = static_cast<HWND>(Mp3EmulatorWindowHandle());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageA(GetDlgItem(window, 1), CB_GETCURSEL, 0, 0), 12);
  EXPECT_EQ(SendMessageA(GetDlgItem(window, 2), CB_GETCURSEL, 0, 0), 3);
  RECT where{};
  GetWindowRect(window, &where);
  EXPECT_EQ(where.left, 40);
  EXPECT_EQ(where.top, 50);
  // The close command and the menu command again both close it.
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsMp3EmulatorOpen());
  OpenMp3Emulator();
  ASSERT_TRUE(IsMp3EmulatorOpen());
  OpenMp3Emulator();
  EXPECT_FALSE(IsMp3EmulatorOpen());
}

}  // namespace
