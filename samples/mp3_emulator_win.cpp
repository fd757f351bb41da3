// The MP3 Emulator window: a small tool window with the bit rate ("Off" or one of the list) and the
// channel mode. Opening or closing it while the song plays restarts playback, so that the 16-bit,
// one-buffer-per-bar output the emulation needs comes and goes with it.
#include "samples/mp3_emulator_win.h"

#include <windows.h>

#include <cstdio>

#include "app/shortcuts.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/preferences.h"
#include "base/shell_services.h"
#include "browser/file_browser.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "samples/mp3_emulator.h"
#include "samples/mp3_encoder.h"
#include "samples/wave_editor.h"
#include "sequencer/note_window.h"
#include "songview/song_view.h"
#include "ui/drawing.h"
#include "ui/value_edit.h"
#include "ui/window_clamp.h"

namespace {

// These three handles, used on the user-interface thread, are set when the window is created and
// cleared together when it closes. A non-null EmulatorWindow is what counts as open in this code;
// the atomic Mp3EmulatorWindowOpen repeats that for the emulation, which runs on another thread.
HWND EmulatorWindow = nullptr;
HWND RateCombo = nullptr;
HWND ModeCombo = nullptr;

// Each id is given to its list as the child id and comes back in the low word of wParam with
// WM_COMMAND.
constexpr int kRateComboId = 1;
constexpr int kModeComboId = 2;
constexpr int kEmulatorBackground = 6;  // the colour element of tool window backgrounds
constexpr uint16_t kEmulatorHelpTopic = 161;
constexpr DWORD kEmulatorStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

HWND MakeEmulatorCombo(HWND parent, int id, int x, int width) {
  // For a drop-down list the height of 300 covers the opened list as well, not just the closed
  // box.
  HWND c = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, x, 4,
                           width, 300, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!c) return nullptr;
  SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  return c;
}

// "Off" goes in first, so a list position equals Mp3EmulatorBitRateIndex and position k shows
// Mp3BitRateOfIndex(k - 1): position 9 reads table entry 8, 10 x 8 = 80 Kb/s.
void FillEmulatorCombos() {
  SendMessageA(RateCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Off"));
  char text[32];
  for (int i = 0; i < Mp3BitRateCount; ++i) {
    std::snprintf(text, sizeof text, "%d Kb/s", Mp3BitRateOfIndex(i));
    SendMessageA(RateCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  for (const char* name : Mp3ChannelModeNames)
    SendMessageA(ModeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // The bounds differ by one because of "Off": a rate index equal to Mp3BitRateCount is the last
  // rate, while a mode must stay below Mp3ChannelModeCount.
  if (Mp3EmulatorBitRateIndex < 0 || Mp3EmulatorBitRateIndex > Mp3BitRateCount) Mp3EmulatorBitRateIndex = 0;
  if (Mp3EmulatorChannelMode < 0 || Mp3EmulatorChannelMode >= Mp3ChannelModeCount) Mp3EmulatorChannelMode = 0;
  // Selecting by message sends no CBN_SELCHANGE, so filling the lists does not run
  // TakeEmulatorChoices.
  SendMessageA(RateCombo, CB_SETCURSEL, static_cast<WPARAM>(Mp3EmulatorBitRateIndex), 0);
  SendMessageA(ModeCombo, CB_SETCURSEL, static_cast<WPARAM>(Mp3EmulatorChannelMode), 0);
}

// A new choice in either list: while the song plays the emulation restarts with it, under the
// engine held for all tracks.
void TakeEmulatorChoices() {
  const LRESULT rate = SendMessageA(RateCombo, CB_GETCURSEL, 0, 0);
  const LRESULT mode = SendMessageA(ModeCombo, CB_GETCURSEL, 0, 0);
  if (rate == CB_ERR || mode == CB_ERR) return;
  const int32_t oldRate = Mp3EmulatorBitRateIndex;
  // With the rate "Off" before and after, a new channel mode is only stored. If either rate is a
  // real one, the emulation has to restart, even when only the mode changed.
  if (IsPlaying && (oldRate != 0 || rate != 0)) {
    LockMixerForTrack(-1);
    UpdatePlayMarkers();
    Mp3EmulatorBitRateIndex = static_cast<int32_t>(rate);
    Mp3EmulatorChannelMode = static_cast<int32_t>(mode);
    // The argument 0 marks a settings change during playback, so the output settings stay as
    // StartPlay made them. Both choices are stored before this restart.
    StopMp3Emulation(0);
    StartMp3Emulation(0);
    UnlockMixerForTrack(-1);
  } else {
    Mp3EmulatorBitRateIndex = static_cast<int32_t>(rate);
    Mp3EmulatorChannelMode = static_cast<int32_t>(mode);
  }
}

// If the rectangle cannot be read, the last remembered position stays.
void RememberEmulatorPosition(HWND window) {
  RECT r{};
  if (!GetWindowRect(window, &r)) return;
  Mp3EmulatorPos.x = static_cast<int16_t>(r.left);
  Mp3EmulatorPos.y = static_cast<int16_t>(r.top);
}

// Cases that return are finished here; those that break still get the default handling. After
// CloseMp3Emulator the window no longer exists, so those cases return at once.
LRESULT HandleEmulatorMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kRateComboId || LOWORD(wParam) == kModeComboId) {
        if (HIWORD(wParam) == CBN_SELCHANGE) TakeEmulatorChoices();
        // Keys go to the window again once a list is closed (Escape, F1, the shortcuts).
        if (HIWORD(wParam) == CBN_CLOSEUP) SetFocus(window);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        CloseMp3Emulator();
        return 0;
      }
      if (wParam == VK_F1) {
        ShowHelpTopic(kEmulatorHelpTopic, 0, false);
        return 0;
      }
      // The shared keys: Space plays and stops, and the others.
      HandleShortcutKey(static_cast<int>(wParam), 0, window, ShortcutToolWindow, lParam, 0);
      return 0;
    case WM_NCRBUTTONDOWN:
      if (wParam == HTCAPTION) {
        CloseMp3Emulator();
        return 0;
      }
      break;
    // The default handling would destroy the window directly, leaving the handles and the open
    // flag set and playback not restarted.
    case WM_CLOSE:
      CloseMp3Emulator();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      // As in the other tool windows: a click ends the value edit and closes the track pop-ups.
      EndValueEdit();
      CloseTrackPopups(-1);
      break;
    case WM_MOUSEMOVE:
      ClearNoteWindowHover();
      break;
    case WM_MOVE:
      RememberEmulatorPosition(window);
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of a WM_SYSCOMMAND value itself, so they are masked off
      // before comparing. Returning 0 keeps the screen saver and monitor power-down away during
      // playback.
      if (IsPlaying && ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER)) return 0;
      break;
    case WM_ERASEBKGND:
      PaintClipBackground(window, reinterpret_cast<DrawContext>(wParam), kEmulatorBackground);
      return 1;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK Mp3EmulatorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  intptr_t result = 0;
  // When the pre-filter returns false, its result is the final answer and neither the handler nor
  // the post-filter runs.
  if (!PreFilterWindowMessage(window, message, wParam, lParam, &result)) return result;
  LRESULT handled = 0;
  auto body = [&] { handled = HandleEmulatorMessage(window, message, wParam, lParam); };
  RunGuardedCall("during mp3 emulator message handler", 'J', body);
  return PostFilterWindowMessage(window, message, wParam, lParam, handled);
}

WindowHandle Mp3EmulatorWindowHandle() { return EmulatorWindow; }

bool IsMp3EmulatorOpen() { return EmulatorWindow != nullptr; }

void OpenMp3Emulator() {
  if (!Mp3EncoderLoaded()) return;
  if (EmulatorWindow) {
    CloseMp3Emulator();
    return;
  }
  // Read before StopPlay, because the restart at the end depends on whether the song was playing
  // on entry.
  const bool wasPlaying = IsPlaying != 0;
  StopPlay(1);
  HideFileBrowser(1);
  CloseWaveEditor();
  // The client area is 202 wide: the lists span 8 to 88 and 98 to 190. AdjustWindowRectEx adds the
  // frame and may make left and top negative, so the outer size is taken as differences.
  RECT r{0, 0, 202, GetSystemMetrics(SM_CYSMCAPTION) + 34};
  AdjustWindowRectEx(&r, kEmulatorStyle, FALSE, WS_EX_TOOLWINDOW);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int x = Mp3EmulatorPos.x, y = Mp3EmulatorPos.y;
  // Only the pair -1, -1 means no remembered position; one coordinate of -1 is a real place.
  // Without one, the window is centred: a width of 200 in a work area from 0 to 1920 gives x =
  // 860.
  const bool placed = !(x == -1 && y == -1);
  if (!placed) {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    x = work.left + ((work.right - work.left) - width) / 2;
    y = work.top + ((work.bottom - work.top) - height) / 2;
  }
  ClampWindowToScreen(&x, &y, width, height, 1);
  const int priority = GetThreadPriority(GetCurrentThread());
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "QXMP3EMULATOR", "MP3 Emulator", kEmulatorStyle, x, y, width,
                                height, static_cast<HWND>(MainWindow), nullptr,
                                static_cast<HINSTANCE>(AppInstance), nullptr);
  if (window) {
    RateCombo = MakeEmulatorCombo(window, kRateComboId, 8, 80);
    ModeCombo = MakeEmulatorCombo(window, kModeComboId, 98, 92);
    EmulatorWindow = window;
    // Set while playback is stopped and before StartPlay, so the restarted playback finds the
    // window marked open.
    Mp3EmulatorWindowOpen.store(true);
    FillEmulatorCombos();
    ShowWindow(window, SW_SHOW);
    RememberEmulatorPosition(window);
  }
  SetThreadPriority(GetCurrentThread(), priority);
  // Playback resumes even if the window could not be created.
  if (wasPlaying) {
    UpdateMainTitle(-1);
    StartPlay(0);
  }
}

void CloseMp3Emulator() {
  if (!EmulatorWindow) return;
  const bool wasPlaying = IsPlaying != 0;
  if (wasPlaying) StopPlay(1);
  HWND focus = GetFocus();
  // The focus may be in one of the lists rather than the window itself, hence the IsChild test.
  if (focus && (focus == EmulatorWindow || IsChild(EmulatorWindow, focus))) SetFocus(static_cast<HWND>(MainWindow));
  HWND window = EmulatorWindow;
  // Cleared before DestroyWindow, which sends messages to the window procedure while it runs: a
  // nested CloseMp3Emulator then returns at once. The lists are destroyed with their parent.
  EmulatorWindow = nullptr;
  Mp3EmulatorWindowOpen.store(false);
  RateCombo = ModeCombo = nullptr;
  DestroyWindow(window);
  if (wasPlaying) {
    UpdateMainTitle(-1);
    StartPlay(0);
  }
}
