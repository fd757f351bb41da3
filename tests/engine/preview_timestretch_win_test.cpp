// The docked browser's Timestretch option over a WAV it previews, under Wine: a click on the
// option bar's check box (through the main window's own handler of the pointer) or a choice in
// the real time-stretch window of the preview loads the sound again with the setting and plays
// it, through the real worker threads and the first waveOut device into the session's sound
// sink, which is recorded. The WAV's remembered tempo is half the song's, so that stretched to
// the song's tempo it is heard for half its length, at its own pitch.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/track_length.h"
#include "samples/timestretch.h"
#include "samples/timestretch_window.h"
#include "samples/timestretch_window_win.h"
#include "tests/engine/docked_preview_win_fixture.h"
#include "tests/sequencer/heard_tone.h"

namespace {

constexpr double kStretchHz = 440.0, kStretchAmplitude = 8000.0;
// The sound lasts a second at its own tempo of 60 BPM; the song plays at 120.
constexpr double kStretchSeconds = 1.0;

class PreviewTimestretchWin : public corvina_test::DockedPreviewFixture {
 protected:
  void SetUp() override {
    SetUpWith(corvina_test::DockedPreviewTone(kStretchHz, kStretchAmplitude, kStretchSeconds));
    savedOption_ = FileWindowLoopSetting;
    AppInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = TimestretchWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QXTS";
    RegisterClassA(&wc);
    SongSettings.SongTempo = 12000;
    SaveFileTempo(wav_.c_str(), 6000);
    FileWindowLoopSetting = 0;
    PreviewType = 2;  // the mouse preview "On"
    SelectInBrowser();
    ASSERT_TRUE(PaneFacts.browserButtonsShown & 8) << "the panel offers the Timestretch option";
  }
  void TearDown() override {
    CloseTimestretchWindow(-1);
    FileWindowLoopSetting = savedOption_;
    PreviewRhythmSetting = PreviewFadeSetting = 0;
    DockedPreviewFixture::TearDown();
  }
  // The option's check box: the fourth of the panel's buttons.
  static POINT OptionPoint() { return PointOf(56, 4 * (HeaderSpread + 51) + 378); }
  // The browser has previewed its selection once (the sound loaded, its note played out).
  void BrowserPreviewed() { ASSERT_EQ(LoadPreviewSound(wav_.c_str(), -2, 0), 1); }
  // What the sink heard: the tone at its pitch, for about the length expected.
  static void ExpectHeard(const std::string& pcm, double seconds) {
    EXPECT_NEAR(corvina_test::HeardToneFrequency(pcm, kStretchAmplitude / 4, corvina_test::kDockedPreviewRate),
                kStretchHz, kStretchHz * 0.02);
    EXPECT_NEAR(corvina_test::HeardLoudSeconds(corvina_test::HeardLeft(pcm), kStretchAmplitude, corvina_test::kDockedPreviewRate),
                seconds, 0.15);
  }
  int16_t savedOption_ = 0;
};

TEST_F(PreviewTimestretchWin, TheOptionsCheckBoxFlipsItAndThePreviewIsHeardAgainWithIt) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  const POINT p = OptionPoint();
  ASSERT_GE(p.x, 0);
  struct Case {
    int16_t option;  // the option after the click
    double seconds;  // how long the sound is heard
  };
  for (const Case& c : {Case{1, kStretchSeconds / 2}, Case{0, kStretchSeconds}}) {
    SCOPED_TRACE(testing::Message() << "option " << c.option);
    BrowserPreviewed();
    const std::string pcm = RecordWhile(c.option ? "on.pcm" : "off.pcm", [&] { EXPECT_EQ(Click(p), 56); });
    EXPECT_EQ(FileWindowLoopSetting, c.option);
    ExpectHeard(pcm, c.seconds);
  }
}

TEST_F(PreviewTimestretchWin, AChoiceInThePreviewsTimestretchWindowIsHeardAtOnce) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  FileWindowLoopSetting = 1;
  BrowserPreviewed();
  OpenTimestretchWindow(TimestretchPreview, 0);
  HWND window = static_cast<HWND>(TimestretchWindowHandle());
  ASSERT_TRUE(window);
  HWND rhythm = GetDlgItem(window, 1);
  // The user picks "Tight" and the list closes up.
  const std::string pcm = RecordWhile("choice.pcm", [&] {
    SendMessageA(rhythm, CB_SETCURSEL, 1, 0);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(1, CBN_CLOSEUP), reinterpret_cast<LPARAM>(rhythm));
  });
  EXPECT_EQ(PreviewRhythmSetting, 2);
  EXPECT_EQ(FileWindowLoopSetting, 1);
  ExpectHeard(pcm, kStretchSeconds / 2);
}

}  // namespace
