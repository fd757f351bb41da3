// A track's keys previewed one after another as the keyboard plays them, under Wine through the
// real worker threads and the first waveOut device into the session's sound sink, which is
// recorded: each key of a sliced track sounds its slice of the file (as the keyboard plays it and,
// with the slices pitched from the note window, as the note editor's rows do), and each key of a
// kit track its own member. Every slice and member is a tone of its own, so the heard frequency names it.
// Only what was heard is checked, not when: a busy machine may start a key late.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "samples/sample_sets.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_combos.h"
#include "song/song_model.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/preview_threads_win_fixture.h"
#include "tests/sequencer/heard_tone.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kKeysRate = 44100;
constexpr double kKeysAmplitude = 8000.0;

// Tones one after another, each of its frequency and frame count, 16-bit stereo.
std::vector<int16_t> KeyTones(std::initializer_list<std::pair<double, int>> tones) {
  std::vector<int16_t> pcm;
  for (const auto& [hz, frames] : tones)
    for (int i = 0; i < frames; ++i) {
      const auto v = static_cast<int16_t>(kKeysAmplitude * std::sin(2 * 3.14159265358979323846 * hz * i / kKeysRate));
      pcm.push_back(v);
      pcm.push_back(v);
    }
  return pcm;
}

class PreviewKeysHeardTest : public corvina_test::PreviewThreadsFixture {
 protected:
  void SetUp() override {
    PreviewThreadsFixture::SetUp();
    RestartPreviewSetting = 1;
    AudioDevices.DeviceOut[0] = 0;
    SongSettings.MasterVolume = 255;
    SongSettings.SongTempo = 12000;
  }
  void TearDown() override {
    NoteWindowTrack = -1;
    PreviewThreadsFixture::TearDown();
  }
  // Plays a key of the loaded sound as the keyboard does (or as the note editor plays a row) and
  // records what the sink hears until the key's sound has ended; the frequency heard.
  double PlayKey(int key, bool noteEditor = false) {
    const std::string pcm = folder_.File("key" + std::to_string(key) + ".pcm");
    RecordPreviewVoice(
        pcm,
        [key, noteEditor] {
          if (noteEditor)
            MarkPreviewVoiceStart(key, PreviewUnityLevel);
          else
            StartPreviewVoice(key, PreviewUnityLevel);
          return key;
        },
        [] {}, 400);
    return corvina_test::HeardToneFrequency(pcm, kKeysAmplitude, kKeysRate);
  }
  corvina_test::TempFolder folder_;
};

// A bar at 120 BPM in four quarters of four tones, sliced in quarters: keys 36 to 39 sound the
// four slices, key 40 the first again.
TEST_F(PreviewKeysHeardTest, EachKeyOfASlicedTrackSoundsItsSlice) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  const int quarter = static_cast<int>(SamplesPerBar(-1) / 4);
  const std::string loop = folder_.File("loop.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(
      loop, corvina_test::StereoWav16(KeyTones({{300, quarter}, {500, quarter}, {700, quarter}, {900, quarter}}),
                                      kKeysRate)));
  TrackRecord& r = MakeTrack(0, 0, loop.c_str());
  r.Volume = 127;
  r.SliceLevel = 3;  // a step of 8 of 32: quarters
  r.Steps = 4;       // each slice a quarter long
  r.SoundLength = 1000;
  r.SampleRate = kKeysRate;
  ASSERT_EQ(LoadPreviewSound(loop.c_str(), 0, 0), 1);
  const std::pair<int, double> keys[] = {{36, 300}, {37, 500}, {38, 700}, {39, 900}, {40, 300}};
  for (const auto& [key, hz] : keys) EXPECT_NEAR(PlayKey(key), hz, hz * 0.01) << "key " << key;

  // The note window's placement "pitched" loads the slices again, each key pitched by its
  // distance from key 36: its rows play them so.
  LayNoteView(0, 1, false);
  NoteComboList placement;
  NoteWindowComboList(1, &placement);
  ASSERT_EQ(placement.count, 3);
  NoteWindowComboChosen(1, 1);
  ASSERT_EQ(r.KeyLayout, 1);
  ASSERT_TRUE(NoteEditorPreviewVoiceMode());
  const double below = 500 * std::pow(2.0, -5 / 12.0);  // key 31 plays key 41's slice, 5 keys down
  const std::pair<int, double> pitched[] = {{48, 600}, {31, below}};
  for (const auto& [key, hz] : pitched) EXPECT_NEAR(PlayKey(key, true), hz, hz * 0.01) << "key " << key;
}

// A ".kit" track's keys each sound their member.
TEST_F(PreviewKeysHeardTest, EachKeyOfAKitTrackSoundsItsMember) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  std::string image;
  auto put16 = [&image](int16_t v) { image.append(reinterpret_cast<const char*>(&v), 2); };
  put16(MultisampleSetVersion);
  const std::pair<int16_t, double> members[] = {{36, 350}, {38, 800}};
  for (const auto& [key, hz] : members) {
    const std::string file = folder_.File("member" + std::to_string(key) + ".wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(file, corvina_test::StereoWav16(KeyTones({{hz, 26000}}), kKeysRate)));
    MultisampleKey k{};
    std::snprintf(k.SampleFile, sizeof k.SampleFile, "%s", file.c_str());
    k.Level = 127;
    k.PitchSpread = -1;
    put16(key);
    image.append(reinterpret_cast<const char*>(&k), sizeof k);
  }
  const std::string kit = folder_.File("drums.kit");
  ASSERT_TRUE(corvina_test::WriteWholeFile(kit, image));
  TrackRecord& r = MakeTrack(0, 0, kit.c_str());
  r.Volume = 127;
  r.MultisampleSet = 1;
  ASSERT_EQ(LoadPreviewSound(kit.c_str(), 0, 0), 1);
  for (const auto& [key, hz] : members) EXPECT_NEAR(PlayKey(key), hz, hz * 0.01) << "key " << key;
  EXPECT_NEAR(PlayKey(36), 350.0, 3.5) << "the first key again";
}

}  // namespace
