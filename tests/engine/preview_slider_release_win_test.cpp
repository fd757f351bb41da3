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

#include "samples/sample_convert.h"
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
    savedMainVolume_ = MainVolume;
    // A WAV selected in the browser: the panel offers both sliders (the velocity slider with the
    // keyboard-velocity option).
    KeyboardVelocity = 1;
    SelectInBrowser();
    ASSERT_TRUE(PaneFacts.browserVolumeSlider);
    ASSERT_TRUE(PaneFacts.browserVelocitySlider);
  }
  void TearDown() override {
    KeyboardVelocity = savedKeyboardVelocity_;
    MainVolume = savedMainVolume_;
    for (int i = 0; i < 4; ++i) PreviewVelocity[i] = 64;
    DockedPreviewFixture::TearDown();
  }
  // A point over the control where its slider stands at about 100 (the reset button anywhere).
  static POINT SliderPoint(int code) {
    const int s = HeaderSpread;
    return PointOf(code, code == 62 ? (1426 + 12 * s) / 2 : code == 63 ? (1730 + 14 * s) / 2 : 7 * s + 805);
  }
  // A point over the preview-volume slider where it stands at an even volume.
  static POINT VolumePoint(int volume) { return PointOf(62, (volume + 1326 + 12 * HeaderSpread) / 2);
  }
  // The browser previewed the WAV once (its sound loaded); the user presses the control, holds
  // it a moment and lets go; what the sink heard from the press on.
  std::string PressAndLetGo(int code, const char* name) { return PressAndLetGoAt(code, SliderPoint(code), name); }
  std::string PressAndLetGoAt(int code, POINT p, const char* name) {
    EXPECT_EQ(LoadPreviewSound(wav_.c_str(), -2, 0), 1);
    EXPECT_GE(p.x, 0) << code;
    return RecordWhile(name, [&] { EXPECT_EQ(Click(p), code); });
  }
  int32_t savedKeyboardVelocity_ = 0;
  int16_t savedMainVolume_ = 127;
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

// The RMS of the left channel of a recording of the sink over its sounding part: the median of
// its 20 ms windows louder than a third of the loudest (the fades at the ends and a gap the loaded
// machine leaves in the sink do not count); 0 when nothing was heard.
double SoundingRms(const std::string& pcmPath) {
  const std::string bytes = corvina_test::ReadWholeFile(pcmPath);
  const size_t frames = bytes.size() / 4, window = corvina_test::kDockedPreviewRate / 50;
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
