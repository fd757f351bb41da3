// A WAV file previewed while the song is stopped, under Wine through the real worker threads and
// the first waveOut device into the session's sound sink, which is recorded: the preview opens
// the output itself, the "File Preview" thread renders the voice and feeds the output with bars
// of silence, the "Preview" thread mixes the voice into them ahead of the heard position. The
// sink must hear the file's bursts a burst apart as in the file, at the file's level.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/preview_threads_win_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// Bursts of 30 ms of 1 kHz at these times (seconds) in a file of 1.2 s.
const double kBurstTimes[] = {0.1, 0.45, 0.8};
constexpr int kBurstFrames = kRate * 30 / 1000;
constexpr double kAmplitude = 8000.0;

std::vector<int16_t> BurstSound() {
  std::vector<int16_t> frames(static_cast<size_t>(kRate * 12 / 10) * 2, 0);
  for (double t : kBurstTimes) {
    const int start = static_cast<int>(t * kRate);
    for (int i = 0; i < kBurstFrames; ++i) {
      const int16_t v = static_cast<int16_t>(kAmplitude * std::sin(2 * kPi * 1000.0 * i / kRate));
      frames[static_cast<size_t>(start + i) * 2] = frames[static_cast<size_t>(start + i) * 2 + 1] = v;
    }
  }
  return frames;
}


// The onsets (frames) of sound louder than half the amplitude after at least 100 ms of quiet, and
// the RMS of the left channel over each burst from its onset.
struct Heard {
  std::vector<int64_t> onsets;
  std::vector<double> rms;
};
Heard Listen(const std::vector<int16_t>& pcm) {
  Heard h;
  const int64_t frames = static_cast<int64_t>(pcm.size() / 2);
  int64_t quiet = kRate;
  for (int64_t i = 0; i < frames; ++i) {
    if (std::abs(pcm[static_cast<size_t>(i) * 2]) > kAmplitude / 2) {
      if (quiet >= kRate / 10) {
        // The onset is the first frame of the rise, a quarter period before the first loud one.
        const int64_t onset = i;
        h.onsets.push_back(onset);
        double sum = 0;
        const int64_t from = onset - kRate / 4000;
        for (int64_t k = from; k < from + kBurstFrames - 50 && k < frames; ++k) {
          const double v = pcm[static_cast<size_t>(k < 0 ? 0 : k) * 2];
          sum += v * v;
        }
        h.rms.push_back(std::sqrt(sum / (kBurstFrames - 50)));
      }
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return h;
}

std::vector<int16_t> ReadPcm(const std::string& path) {
  const std::string bytes = corvina_test::ReadWholeFile(path);
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return out;
}

class PreviewOutputTest : public corvina_test::PreviewThreadsFixture {
 protected:
  void SetUp() override {
    PreviewThreadsFixture::SetUp();
    RestartPreviewSetting = 1;
  }
  corvina_test::TempFolder folder_;
};

TEST_F(PreviewOutputTest, AWavPreviewedWhileStoppedIsHeardWithItsOnsetsAndLevel) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  AudioDevices.DeviceOut[0] = 0;
  const std::vector<int16_t> sound = BurstSound();
  const std::string wav = folder_.File("bursts.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, corvina_test::StereoWav16(sound, kRate)));

  const std::string pcm = folder_.File("heard.pcm");
  corvina_testkit::SinkCapture capture;
  ASSERT_TRUE(capture.Start(pcm)) << capture.error();
  ASSERT_EQ(LoadPreviewSound(wav.c_str(), -1, 0), 1) << (Messages().empty() ? "" : Messages()[0]);
  EXPECT_EQ(PreviewOutputOpen.load(), 1);
  StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoicePlaying);
  // The sound lasts 1.2 s; the voice ends by itself after it.
  for (int i = 0; i < 60 && PreviewVoices[PreviewRootVoice].state.load() != VoiceIdle; ++i) Sleep(100);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoiceIdle);
  Sleep(400);
  StopSoundPreview(0);
  EXPECT_EQ(PreviewOutputOpen.load(), 0) << "without \"Leave preview output active\" the output closes";
  ASSERT_TRUE(capture.Stop(0.3)) << capture.error();

  const Heard file = Listen(sound);
  const Heard sink = Listen(ReadPcm(pcm));
  ASSERT_EQ(file.onsets.size(), 3u);
  ASSERT_EQ(sink.onsets.size(), file.onsets.size());
  for (size_t b = 1; b < sink.onsets.size(); ++b)
    EXPECT_NEAR(sink.onsets[b] - sink.onsets[0], file.onsets[b] - file.onsets[0], kRate / 200) << b;
  for (size_t b = 0; b < sink.rms.size(); ++b)
    EXPECT_NEAR(20 * std::log10(sink.rms[b] / file.rms[b]), 0.0, 1.0) << b;
}

}  // namespace

namespace {

// Previews in a row, with the output closed between them ("Leave preview output active" off) or
// paused and resumed (on): each is heard whole, its bursts a burst apart and at the file's level.
TEST_F(PreviewOutputTest, PreviewsInARowAreEachHeardWholeWithTheOutputKeptOrReopened) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  AudioDevices.DeviceOut[0] = 0;
  const std::vector<int16_t> sound = BurstSound();
  const std::string wav = folder_.File("bursts.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, corvina_test::StereoWav16(sound, kRate)));
  const Heard file = Listen(sound);
  ASSERT_EQ(file.onsets.size(), 3u);
  constexpr int kRounds = 2;
  for (int16_t restart : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(restart ? "output closed between previews" : "output kept open between previews");
    RestartPreviewSetting = restart;
    const std::string pcm = folder_.File(restart ? "closed.pcm" : "kept.pcm");
    corvina_testkit::SinkCapture capture;
    ASSERT_TRUE(capture.Start(pcm)) << capture.error();
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_EQ(LoadPreviewSound(wav.c_str(), -1, 0), 1) << round;
      StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
      for (int i = 0; i < 60 && PreviewVoices[PreviewRootVoice].state.load() != VoiceIdle; ++i) Sleep(100);
      EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoiceIdle) << round;
      Sleep(300);
      StopSoundPreview(0);
      EXPECT_EQ(PreviewOutputOpen.load(), restart ? 0 : 1) << round;
      Sleep(400);
    }
    ASSERT_TRUE(capture.Stop(0.3)) << capture.error();
    const Heard sink = Listen(ReadPcm(pcm));
    ASSERT_EQ(sink.onsets.size(), file.onsets.size() * kRounds);
    for (size_t b = 0; b < sink.onsets.size(); ++b) {
      const size_t first = b - b % 3;
      if (b != first)
        EXPECT_NEAR(sink.onsets[b] - sink.onsets[first], file.onsets[b % 3] - file.onsets[0], kRate / 200) << b;
      EXPECT_NEAR(20 * std::log10(sink.rms[b] / file.rms[b % 3]), 0.0, 1.0) << b;
    }
    StopAllPreviews();
  }
}

}  // namespace
