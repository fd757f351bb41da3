// The preview sliders of the docked browser's panel let go over a WAV the browser previews: the
// musician hears the sound again at the new setting, under Wine through the main window's own
// handler of the pointer, the real worker threads and the first waveOut device into the
// session's sound sink, which is recorded. Only the mouse preview "On" plays it again.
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
#include "samples/sample_convert.h"
#include "songview/arrangement_layout.h"
#include "songview/hit_test.h"
#include "songview/pointer_input.h"
#include "songview/song_view.h"
#include "testkit/capture/sink_capture.h"
#include "ui/option_bar.h"
#include "tests/engine/preview_threads_win_fixture.h"
#include "tests/sequencer/heard_tone.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kSliderRate = 44100;
constexpr double kSliderAmplitude = 8000.0;

// Half a second of a 440 Hz sine, 16-bit stereo.
std::vector<int16_t> SliderTone() {
  std::vector<int16_t> frames(static_cast<size_t>(kSliderRate));
  for (int i = 0; i < kSliderRate / 2; ++i)
    frames[2 * static_cast<size_t>(i)] = frames[2 * static_cast<size_t>(i) + 1] =
        static_cast<int16_t>(kSliderAmplitude * std::sin(2 * 3.14159265358979323846 * 440.0 * i / kSliderRate));
  return frames;
}

LRESULT CALLBACK SliderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The buttons go to the main window's own handler, as in the program.
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_CAPTURECHANGED)
    return MainWindowProc(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

// The loudest left sample of a recording of the sink.
int LoudestSample(const std::string& pcmPath) {
  const std::string bytes = corvina_test::ReadWholeFile(pcmPath);
  int loudest = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 4) {
    const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  }
  return loudest;
}

class PreviewSliderRelease : public corvina_test::PreviewThreadsFixture {
 protected:
  void SetUp() override {
    PreviewThreadsFixture::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = SliderWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvinaPreviewSliderTest";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1280, 900, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window_);
    MainWindow = window_;
    AppRunning = 1;
    savedPreviewType_ = PreviewType;
    savedKeyboardVelocity_ = KeyboardVelocity;
    savedMainVolume_ = MainVolume;
    RestartPreviewSetting = 1;
    AudioDevices.DeviceOut[0] = 0;
    SongSettings.MasterVolume = 255;
    LayoutMetrics m;
    m.desktopWidth = m.windowWidth = 1280;
    m.clientWidth = 1272;
    m.clientHeight = 900;
    ComputeLayout(m, 0);
    // The browser docked for general use, a WAV selected in it: the panel offers both sliders
    // (the velocity slider with the keyboard-velocity option).
    wav_ = folder_.File("tone.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(wav_, corvina_test::StereoWav16(SliderTone(), kSliderRate)));
    BrowserDocked = 1;
    OpenLowerPane = PaneBrowser;
    KeyboardVelocity = 1;
    std::snprintf(LastPreviewedPath, sizeof LastPreviewedPath, "%s", wav_.c_str());
    TakeBrowserSelection(LastPreviewedPath);
    ASSERT_TRUE(PaneFacts.browserVolumeSlider);
    ASSERT_TRUE(PaneFacts.browserVelocitySlider);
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
    KeyboardVelocity = savedKeyboardVelocity_;
    MainVolume = savedMainVolume_;
    for (int i = 0; i < 4; ++i) PreviewVelocity[i] = 64;
    PressedControl = -1;
    AppRunning = 0;
    MainWindow = nullptr;
    if (IsWindow(window_)) DestroyWindow(window_);
    PreviewThreadsFixture::TearDown();
  }
  // A point over the control where its slider stands at about 100 (the reset button anywhere).
  static POINT PointOf(int code) {
    const int s = HeaderSpread;
    return PointAtX(code, code == 62 ? (1426 + 12 * s) / 2 : code == 63 ? (1730 + 14 * s) / 2 : 7 * s + 805);
  }
  // A point over the preview-volume slider where it stands at an even volume.
  static POINT VolumePoint(int volume) { return PointAtX(62, (volume + 1326 + 12 * HeaderSpread) / 2); }
  static POINT PointAtX(int code, int x) {
    for (int y = 0; y < 900; ++y)
      if (ControlAtPoint(x, y) == code) return POINT{x, y + 2};
    return POINT{-1, -1};
  }
  // The browser previewed the WAV once (its sound loaded); the user presses the control, holds
  // it a moment and lets go; what the sink heard from the press on.
  std::string PressAndLetGo(int code, const char* name) { return PressAndLetGoAt(code, PointOf(code), name); }
  std::string PressAndLetGoAt(int code, POINT p, const char* name) {
    EXPECT_EQ(LoadPreviewSound(wav_.c_str(), -2, 0), 1);
    EXPECT_GE(p.x, 0) << code;
    const std::string pcm = folder_.File(name);
    corvina_testkit::SinkCapture capture;
    if (!capture.Start(pcm)) {
      ADD_FAILURE() << capture.error();
      return pcm;
    }
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(PressedControl, code);
    Sleep(200);
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    // However late the sink starts, the whole sound is let play out.
    for (int i = 0; i < 40 && PreviewVoices[PreviewRootVoice].state.load() != VoiceIdle; ++i) Sleep(100);
    Sleep(400);
    StopPreview();
    StopSoundPreview(0);
    if (!capture.Stop(0.3)) ADD_FAILURE() << capture.error();
    return pcm;
  }
  HWND window_ = nullptr;
  int16_t savedPreviewType_ = 2;
  int32_t savedKeyboardVelocity_ = 0;
  int16_t savedMainVolume_ = 127;
  corvina_test::TempFolder folder_;
  std::string wav_;
};

TEST_F(PreviewSliderRelease, TheSoundIsHeardAgainWhenASliderIsLetGoWithTheMousePreviewOn) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  struct Case {
    int code;             // 62 the volume slider, 63 the velocity slider, 70 its reset to 64
    int16_t previewType;  // the "Mouse Preview" option: 2 "On", 1 "File Change Only", 0 "Off"
    bool heard;
  };
  // The silent cases first: no sound of an earlier case can reach their recordings late.
  const Case cases[] = {
      {62, 1, false}, {63, 0, false}, {62, 2, true}, {63, 2, true}, {70, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.code << ", mouse preview " << c.previewType);
    PreviewType = c.previewType;
    CurrentPreviewVelocity() = 100;  // the reset has a velocity to put back to 64
    char name[32];
    std::snprintf(name, sizeof name, "slider%d_%d.pcm", c.code, c.previewType);
    const std::string pcm = PressAndLetGo(c.code, name);
    if (c.heard) {
      EXPECT_NEAR(corvina_test::HeardToneFrequency(pcm, kSliderAmplitude / 4, kSliderRate), 440.0, 440.0 * 0.01);
    } else {
      EXPECT_LT(LoudestSample(pcm), 200) << "nothing plays";
    }
    if (c.code == 70) EXPECT_EQ(CurrentPreviewVelocity(), 64);
  }
}

// The RMS of the left channel of a recording of the sink over its sounding part: the median of
// its 20 ms windows louder than a third of the loudest (the fades at the ends and a gap the loaded
// machine leaves in the sink do not count); 0 when nothing was heard.
double SoundingRms(const std::string& pcmPath) {
  const std::string bytes = corvina_test::ReadWholeFile(pcmPath);
  const size_t frames = bytes.size() / 4, window = kSliderRate / 50;
  std::vector<double> windows;
  for (size_t at = 0; at + window <= frames; at += window) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) {
      const double v = static_cast<int16_t>(static_cast<uint8_t>(bytes[4 * i]) | (static_cast<uint8_t>(bytes[4 * i + 1]) << 8));
      sum += v * v;
    }
    windows.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  const double loudest = windows.empty() ? 0.0 : *std::max_element(windows.begin(), windows.end());
  std::vector<double> sounding;
  for (double w : windows)
    if (w > loudest / 3 && w > 20.0) sounding.push_back(w);
  if (sounding.size() < 5) return 0.0;
  std::sort(sounding.begin(), sounding.end());
  return sounding[sounding.size() / 2];
}

double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The browser's WAV, loaded at the full preview volume, is heard again after the volume slider
// is let go at 110 and then at 70: each time at the slider's volume through the level law (the
// sound is not loaded again by the slider), so the two differ by what the law gives.
TEST_F(PreviewSliderRelease, TheSoundIsHeardAtTheVolumeTheSliderWasLetGoAt) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  PreviewType = 2;
  CurrentPreviewVelocity() = 64;  // the note at unity
  const int volumes[2] = {110, 70};
  double heard[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(volumes[i]);
    MainVolume = 127;
    char name[32];
    std::snprintf(name, sizeof name, "volume%d.pcm", volumes[i]);
    const std::string pcm = PressAndLetGoAt(62, VolumePoint(volumes[i]), name);
    EXPECT_EQ(MainVolume, volumes[i]);
    heard[i] = SoundingRms(pcm);
    ASSERT_GT(heard[i], 0.0) << "nothing heard";
    // The file's tone at the slider's volume: RMS = amplitude / sqrt 2 x the law's gain.
    const double expected = kSliderAmplitude / std::sqrt(2.0) * GainToLevel(static_cast<float>(volumes[i])) / 127.0;
    EXPECT_NEAR(Decibels(heard[i] / expected), 0.0, 1.0);
  }
  const double law = Decibels(static_cast<double>(GainToLevel(110.0f)) / GainToLevel(70.0f));  // about 7.9 dB
  EXPECT_NEAR(Decibels(heard[0] / heard[1]), law, 1.0);
}

}  // namespace
