// The docked browser for general use with a WAV selected in it, under Wine: a window whose
// buttons go to the main window's own handler of the pointer, the real worker threads and the
// first waveOut device into the session's sound sink, which a test records.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window_win.h"
#include "app/note_preview.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "engine/preview_voices.h"
#include "midi/midi_browser.h"
#include "songview/arrangement_layout.h"
#include "songview/hit_test.h"
#include "songview/pointer_input.h"
#include "songview/song_view.h"
#include "testkit/capture/sink_capture.h"
#include "ui/option_bar.h"
#include "tests/engine/preview_threads_win_fixture.h"
#include "tests/support/test_support.h"

namespace corvina_test {

constexpr int kDockedPreviewRate = 44100;

// A sine at hz of `seconds`, 16-bit stereo.
inline std::vector<int16_t> DockedPreviewTone(double hz, double amplitude, double seconds) {
  const int frames = static_cast<int>(kDockedPreviewRate * seconds);
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i)
    out[2 * static_cast<size_t>(i)] = out[2 * static_cast<size_t>(i) + 1] =
        static_cast<int16_t>(amplitude * std::sin(2 * 3.14159265358979323846 * hz * i / kDockedPreviewRate));
  return out;
}

inline LRESULT CALLBACK DockedPreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The buttons go to the main window's own handler, as in the program.
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_CAPTURECHANGED)
    return MainWindowProc(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

class DockedPreviewFixture : public PreviewThreadsFixture {
 protected:
  // The WAV the browser has selected.
  void SetUpWith(const std::vector<int16_t>& frames) {
    PreviewThreadsFixture::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DockedPreviewWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvinaDockedPreviewTest";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1280, 900, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window_);
    MainWindow = window_;
    AppRunning = 1;
    savedPreviewType_ = PreviewType;
    RestartPreviewSetting = 1;
    AudioDevices.DeviceOut[0] = 0;
    SongSettings.MasterVolume = 255;
    LayoutMetrics m;
    m.desktopWidth = m.windowWidth = 1280;
    m.clientWidth = 1272;
    m.clientHeight = 900;
    ComputeLayout(m, 0);
    wav_ = folder_.File("tone.wav");
    ASSERT_TRUE(WriteWholeFile(wav_, StereoWav16(frames, kDockedPreviewRate)));
    BrowserDocked = 1;
    OpenLowerPane = PaneBrowser;
  }
  // The browser takes its selection: the panel offers what the file allows.
  void SelectInBrowser() {
    std::snprintf(LastPreviewedPath, sizeof LastPreviewedPath, "%s", wav_.c_str());
    TakeBrowserSelection(LastPreviewedPath);
  }
  void TearDown() override {
    StopPreview();
    StopAllPreviews();
    TakeBrowserSelection("");
    LastPreviewedPath[0] = '\0';
    BrowserDocked = 0;
    OpenLowerPane = PaneNone;
    PaneFacts = SongWindowPaneFacts{};
    PreviewType = savedPreviewType_;
    PressedControl = -1;
    AppRunning = 0;
    MainWindow = nullptr;
    if (IsWindow(window_)) DestroyWindow(window_);
    PreviewThreadsFixture::TearDown();
  }
  // A point of the option bar over a control code, at x; {-1, -1} when it is not there.
  static POINT PointOf(int code, int x) {
    for (int y = 0; y < 900; ++y)
      if (ControlAtPoint(x, y) == code) return POINT{x, y + 2};
    return POINT{-1, -1};
  }
  // A press and release at a point, held a moment, as the user clicks; the control pressed.
  int Click(POINT p) {
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    const int pressed = PressedControl;
    Sleep(200);
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    return pressed;
  }
  // Records the sink while `act` runs and the preview plays out (however late the sink starts,
  // the whole sound is let play), then stops the preview; the recording's path.
  template <typename Act>
  std::string RecordWhile(const char* name, Act act) {
    const std::string pcm = folder_.File(name);
    corvina_testkit::SinkCapture capture;
    if (!capture.Start(pcm)) {
      ADD_FAILURE() << capture.error();
      return pcm;
    }
    act();
    for (int i = 0; i < 40 && PreviewVoices[PreviewRootVoice].state.load() != VoiceIdle; ++i) Sleep(100);
    Sleep(400);
    StopPreview();
    StopSoundPreview(0);
    if (!capture.Stop(0.3)) ADD_FAILURE() << capture.error();
    return pcm;
  }
  HWND window_ = nullptr;
  int16_t savedPreviewType_ = 2;
  TempFolder folder_;
  std::string wav_;
};

// The left channel of a recording of the sink.
inline std::vector<int16_t> HeardLeft(const std::string& pcmPath) {
  const std::string bytes = ReadWholeFile(pcmPath);
  std::vector<int16_t> left(bytes.size() / 4);
  for (size_t i = 0; i < left.size(); ++i)
    left[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[4 * i]) | (static_cast<uint8_t>(bytes[4 * i + 1]) << 8));
  return left;
}

}  // namespace corvina_test
