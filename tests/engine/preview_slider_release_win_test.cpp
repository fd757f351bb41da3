// The preview sliders of the docked browser's panel let go over a WAV the browser previews: the
// musician hears the sound again at the new setting, under Wine through the main window's own
// handler of the pointer, the real worker threads and the first waveOut device into the
// session's sound sink, which is recorded. Only the mouse preview "On" plays it again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine/docked_preview_win_fixture.h"
#include "tests/sequencer/heard_tone.h"

namespace {

constexpr double kSliderAmplitude = 8000.0;

// The loudest left sample of a recording of the sink.
int LoudestSample(const std::string& pcmPath) {
  int loudest = 0;
  for (int16_t v : corvina_test::HeardLeft(pcmPath)) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  return loudest;
}

class PreviewSliderRelease : public corvina_test::DockedPreviewFixture {
 protected:
  void SetUp() override {
    // Half a second of a 440 Hz sine.
    SetUpWith(corvina_test::DockedPreviewTone(440.0, kSliderAmplitude, 0.5));
    savedKeyboardVelocity_ = KeyboardVelocity;
    // A WAV selected in the browser: the panel offers both sliders (the velocity slider with the
    // keyboard-velocity option).
    KeyboardVelocity = 1;
    SelectInBrowser();
    ASSERT_TRUE(PaneFacts.browserVolumeSlider);
    ASSERT_TRUE(PaneFacts.browserVelocitySlider);
  }
  void TearDown() override {
    KeyboardVelocity = savedKeyboardVelocity_;
    for (int i = 0; i < 4; ++i) PreviewVelocity[i] = 64;
    DockedPreviewFixture::TearDown();
  }
  // A point over the control where its slider stands at about 100 (the reset button anywhere).
  static POINT SliderPoint(int code) {
    const int s = HeaderSpread;
    return PointOf(code, code == 62 ? (1426 + 12 * s) / 2 : code == 63 ? (1730 + 14 * s) / 2 : 7 * s + 805);
  }
  // The browser previewed the WAV once (its sound loaded); the user presses the control, holds
  // it a moment and lets go; what the sink heard from the press on.
  std::string PressAndLetGo(int code, const char* name) {
    EXPECT_EQ(LoadPreviewSound(wav_.c_str(), -2, 0), 1);
    const POINT p = SliderPoint(code);
    EXPECT_GE(p.x, 0) << code;
    return RecordWhile(name, [&] { EXPECT_EQ(Click(p), code); });
  }
  int32_t savedKeyboardVelocity_ = 0;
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
      EXPECT_NEAR(corvina_test::HeardToneFrequency(pcm, kSliderAmplitude / 4, corvina_test::kDockedPreviewRate), 440.0,
                  440.0 * 0.01);
    } else {
      EXPECT_LT(LoudestSample(pcm), 200) << "nothing plays";
    }
    if (c.code == 70) EXPECT_EQ(CurrentPreviewVelocity(), 64);
  }
}

}  // namespace
