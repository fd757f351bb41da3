// An MP3 file previewed on several voices at once, through the real sample stream, MP3 reader
// and preview render: each voice keeps its own read position in the one stream, so the voices
// together sound exactly as each of them alone, added (a shared decoder position would hand each
// voice parts of the others' audio).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "song/song_model.h"
#include "tests/engine/engine_fixture.h"
#include "tests/samples/mp3_fixture.h"
#include "tests/support/test_support.h"

namespace preview_mp3 {

// The keys played: the sound's own pitch, an octave up and a fifth down.
const int kKeys[] = {PreviewRootVoice, PreviewRootVoice + 12, PreviewRootVoice - 7};
constexpr int16_t kLevel = 16;  // a quarter of unity: three voices together stay below clipping

class PreviewMp3Test : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    const std::string& bytes = corvina_test::GetMp3Fixtures().cbrShort;
    ASSERT_FALSE(bytes.empty());
    mp3_ = folder_.File("tone.mp3");
    ASSERT_TRUE(corvina_test::WriteWholeFile(mp3_, bytes));
  }
  void TearDown() override {
    StopSoundPreview(0);
    FreePreviewScaleBlock();
    EngineSongTest::TearDown();
  }
  // Loads the file and plays the given keys from their start; the first frames of the mix, in
  // pieces of 256 with the renderer's pass before each as the two preview threads take turns.
  std::vector<int16_t> Play(std::vector<int> keys, int32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
    if (LoadPreviewSound(mp3_.c_str(), -1, 1) != 1) {
      ADD_FAILURE() << "the MP3 did not load";
      return out;
    }
    for (int key : keys) StartPreviewVoice(key, kLevel);
    for (int32_t at = 0; at < frames; at += 256) {
      RenderPreviewVoices();
      MixPreviewVoices(out.data() + static_cast<size_t>(at) * 2, frames - at < 256 ? frames - at : 256);
    }
    StopSoundPreview(0);
    return out;
  }
  // Loads track 0's sound and plays a key from its start; the first frames of the mix.
  static std::vector<int16_t> PlayTrackKey(int key, int32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
    if (LoadPreviewSound(Track(0).FileName, 0, 1) != 1) {
      ADD_FAILURE() << "the MP3 did not load";
      return out;
    }
    StartPreviewVoice(key, PreviewUnityLevel);
    for (int32_t at = 0; at < frames; at += 256) {
      RenderPreviewVoices();
      MixPreviewVoices(out.data() + static_cast<size_t>(at) * 2, frames - at < 256 ? frames - at : 256);
    }
    StopSoundPreview(0);
    return out;
  }
  corvina_test::TempFolder folder_;
  std::string mp3_;
};

TEST_F(PreviewMp3Test, VoicesOfOneMp3PlayTogetherAsEachAloneAdded) {
  // Two seconds: several renders a voice, past the decoder's first frames.
  const int32_t frames = 88200;
  std::vector<int32_t> sum(static_cast<size_t>(frames) * 2, 0);
  for (int key : kKeys) {
    const std::vector<int16_t> alone = Play({key}, frames);
    int64_t energy = 0;
    for (size_t i = 0; i < alone.size(); ++i) {
      sum[i] += alone[i];
      energy += static_cast<int64_t>(alone[i]) * alone[i];
    }
    ASSERT_GT(energy, 0) << "key " << key << " alone is silent";
  }
  const std::vector<int16_t> together = Play({kKeys[0], kKeys[1], kKeys[2]}, frames);
  int wrong = 0;
  for (size_t i = 0; i < together.size(); ++i) {
    // Each voice is scaled and rounded on its own, then added: one step per voice at most.
    if (std::abs(together[i] - sum[i]) > 3) {
      if (wrong < 5) ADD_FAILURE() << "value " << i << ": " << together[i] << ", the voices alone add to " << sum[i];
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A sliced MP3 track: a key reads its slice from the one stream of the whole file, and sounds
// value for value as the track does with its window set to that slice.
TEST_F(PreviewMp3Test, ASlicedMp3KeySoundsAsTheFileWindowedToItsSlice) {
  const int32_t quarter = static_cast<int32_t>(SamplesPerBar(-1) / 4);
  TrackRecord& r = MakeTrack(0, 0, mp3_.c_str());
  r.Volume = 127;
  r.SliceLevel = 3;  // quarters
  r.Steps = 4;
  r.SoundLength = 1000;
  r.SampleRate = 44100;
  const std::vector<int16_t> slice = PlayTrackKey(PreviewRootVoice + 1, quarter);
  r.SliceLevel = 0;
  r.WindowStart = quarter;
  r.WindowEnd = 2 * quarter;
  const std::vector<int16_t> windowed = PlayTrackKey(PreviewRootVoice, quarter);
  int64_t energy = 0;
  int wrong = 0;
  for (size_t i = 0; i < slice.size(); ++i) {
    energy += static_cast<int64_t>(windowed[i]) * windowed[i];
    if (std::abs(slice[i] - windowed[i]) > 1) {
      if (wrong < 5) ADD_FAILURE() << "value " << i << ": " << slice[i] << ", the window gives " << windowed[i];
      ++wrong;
    }
  }
  EXPECT_GT(energy, 0);
  EXPECT_EQ(wrong, 0);
}

}  // namespace preview_mp3
