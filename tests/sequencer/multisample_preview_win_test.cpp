// The MultiSample Editor auditions a key under Wine through the real preview voices, worker
// threads and the first waveOut device into the session's sound sink, which is recorded: an empty
// key that a lower key's sample serves sounds that sample shifted by the keys between them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "engine/preview_voices.h"
#include "base/preferences.h"
#include "samples/sample_sets.h"
#include "sequencer/multisample_editor.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/preview_threads_win_fixture.h"
#include "tests/sequencer/heard_tone.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kToneRate = 44100;
constexpr double kTonePi = 3.14159265358979323846;
constexpr double kToneAmplitude = 8000.0;

// A second of a 440 Hz sine, 16-bit mono.
std::string ToneWav() {
  std::string data;
  for (int i = 0; i < kToneRate; ++i) {
    const int v = static_cast<int>(kToneAmplitude * std::sin(2 * kTonePi * 440.0 * i / kToneRate));
    data.push_back(static_cast<char>(v & 0xFF));
    data.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
         u32(kToneRate) + u32(kToneRate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) +
         data;
}

class MultiSamplePreviewTest : public corvina_test::PreviewThreadsFixture {
 protected:
  void SetUp() override {
    PreviewThreadsFixture::SetUp();
    SetMultiSampleEditorOpen(true);
    NewMultiSampleSet();
  }
  void TearDown() override {
    StopAllPreviews();
    SetMultiSampleEditorOpen(false);
    NewMultiSampleSet();
    MultiSampleSelectedKey = -1;
    PreviewThreadsFixture::TearDown();
  }
  // Auditions the selected key and records what the sink hears; the heard frequency.
  double Audition(int key) {
    const std::string pcm = folder_.File("heard" + std::to_string(key) + ".pcm");
    RecordPreviewVoice(
        pcm,
        [key] {
          MultiSampleSelectedKey = static_cast<int16_t>(key);
          PreviewMultiSampleKey();
          int voice = -1;
          for (int v = 0; v < PreviewVoiceCount; ++v)
            if (PreviewVoices[v].state.load() != VoiceIdle) voice = v;
          return voice;
        },
        [] {
          StopSoundPreview(0);
          for (int i = 0; i < 40 && PreviewOutputOpen.load(); ++i) Sleep(50);
        },
        400);
    return corvina_test::HeardToneFrequency(pcm, kToneAmplitude, kToneRate);
  }
  corvina_test::TempFolder folder_;
};

TEST_F(MultiSamplePreviewTest, AnEmptyKeyAboveASampleSoundsItShiftedByTheKeysBetween) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  AudioDevices.DeviceOut[0] = 0;
  const std::string wav = folder_.File("tone.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, ToneWav()));
  SetMultiSampleKey(wav.c_str(), 10, 1);  // at its own pitch on key 10, serving the keys above
  EXPECT_NEAR(Audition(10), 440.0, 440.0 * 0.02);
  EXPECT_NEAR(Audition(22), 880.0, 880.0 * 0.02);  // an octave above
  // With transposition "Off" the key above is silent.
  MultiSampleSelectedKey = 10;
  ChooseMultiSampleTransposition(TransposeChoiceOf(-1));
  EXPECT_EQ(MultiSamplePreviewNote(22, nullptr), -1);
}

// A set file previewed as the browser previews it, key by key: each key sounds its member at its
// pitch in its range (the set's sample on key 10 spread over the keys above it).
class SetPreviewTest : public corvina_test::PreviewThreadsFixture {
 protected:
  void TearDown() override {
    StopAllPreviews();
    PreviewThreadsFixture::TearDown();
  }
  double PlayKey(int key) {
    const std::string pcm = folder_.File("key" + std::to_string(key) + ".pcm");
    RecordPreviewVoice(
        pcm,
        [this, key] {
          EXPECT_EQ(LoadPreviewSound(set_.c_str(), -2, 0), 1);
          StartPreviewVoice(key, PreviewUnityLevel);
          return key;
        },
        [] { StopSoundPreview(0); }, 300);
    return corvina_test::HeardToneFrequency(pcm, kToneAmplitude, kToneRate);
  }
  corvina_test::TempFolder folder_;
  std::string set_;
};

TEST_F(SetPreviewTest, EachKeyOfASetSoundsItsMemberAtItsPitch) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  AudioDevices.DeviceOut[0] = 0;
  RestartPreviewSetting = 1;
  const std::string wav = folder_.File("tone.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, ToneWav()));
  std::string image;
  auto put16 = [&image](int16_t v) { image.append(reinterpret_cast<const char*>(&v), 2); };
  put16(MultisampleSetVersion);
  put16(10);
  MultisampleKey key{};
  std::snprintf(key.SampleFile, sizeof key.SampleFile, "%s", wav.c_str());
  key.Level = 127;
  key.PitchSpread = 0;
  image.append(reinterpret_cast<const char*>(&key), sizeof key);
  set_ = folder_.File("tone.set");
  ASSERT_TRUE(corvina_test::WriteWholeFile(set_, image));
  EXPECT_NEAR(PlayKey(10), 440.0, 440.0 * 0.01);
  EXPECT_NEAR(PlayKey(17), 440.0 * std::pow(2.0, 7 / 12.0), 440.0 * std::pow(2.0, 7 / 12.0) * 0.01);  // a fifth up
  EXPECT_NEAR(PlayKey(22), 880.0, 880.0 * 0.01);  // an octave up
}

}  // namespace
