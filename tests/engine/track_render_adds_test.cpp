// A track's note adds gathered and made in one pass give the same mix, bit for bit, as one add per
// note: the kernel on its own over overlapping adds with fades, and whole songs mixed both ways
// (overlapping step notes on several keys, notes with their own level, pan or detune among plain
// ones, fixed-length sounds with jumps, a section on a second device, and a mix loud enough for the
// knee), compared in the float mix, the converted output and the meters.
#include "engine/track_render_adds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/mix_kernels.h"
#include "engine/playback.h"
#include "engine/track_mixing.h"
#include "tests/engine/play_fixture.h"

namespace {

using corvina_test::PlayFixture;
using corvina_test::TestCache;

// Frames whose values have fractions, so that adding them in another order changes the sum.
std::vector<float> Noise(int64_t frames, uint32_t seed, float amplitude) {
  std::vector<float> v(static_cast<size_t>(frames) * 2);
  uint32_t x = seed * 2654435761u + 1;
  for (float& s : v) {
    x = x * 1664525u + 1013904223u;
    s = (static_cast<float>(x >> 8) / 16777216.0f - 0.5f) * 2.0f * amplitude;
  }
  return v;
}

bool SameBits(const float* a, const float* b, size_t n, size_t* at) {
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
      *at = i;
      return false;
    }
  return true;
}

struct Add {
  int64_t start;
  int source;  // which of the sources
  int64_t offset;
  int32_t frames;
  bool fadeIn, fadeOut;
  float gain;
};

TEST(GatheredAddsTest, OverlappingAddsWithFadesSumAsOneAddPerNoteDoes) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide);
    SetStereoAddsGathered(true, wide);
    constexpr int64_t kFrames = 3000;
    std::vector<std::vector<float>> sources = {
        Noise(kFrames, 1, 9000.0f), Noise(kFrames, 2, 0.37f), Noise(kFrames, 3, 31000.0f)};
    // Samples a faulty sound can hold: they keep their place in the order too.
    sources[1][10] = std::numeric_limits<float>::infinity();
    sources[1][11] = std::numeric_limits<float>::quiet_NaN();
    sources[1][12] = -0.0f;
    std::vector<Add> adds;
    uint32_t x = 7;
    auto next = [&x](uint32_t n) {
      x = x * 1664525u + 1013904223u;
      return (x >> 8) % n;
    };
    // Many adds (more than are gathered at once), long and short (shorter than the fades), at
    // gains of one and others, most of them overlapping others.
    for (int i = 0; i < 80; ++i) {
      Add a{};
      a.frames = static_cast<int32_t>(i % 7 == 0 ? 1 + next(300) : 1 + next(1500));
      a.start = next(static_cast<uint32_t>(kFrames - a.frames));
      a.source = static_cast<int>(next(3));
      a.offset = next(static_cast<uint32_t>(kFrames - a.frames + 1));
      a.fadeIn = next(2) != 0;
      a.fadeOut = next(2) != 0;
      const float gains[] = {1.0f, 0.5f, 0.3f, 1.7f};
      a.gain = gains[next(4)];
      adds.push_back(a);
    }
    const std::vector<float> start = Noise(kFrames, 9, 100.0f);
    std::vector<float> want = start, got = start;
    GatheredAdds gathered{};
    for (const Add& a : adds) {
      const float* src = sources[static_cast<size_t>(a.source)].data() + a.offset * 2;
      AddStereoFramesFaded(want.data() + a.start * 2, src, a.frames, a.fadeIn, a.fadeOut, a.gain,
                           0, 1.0f);
      GatherStereoAdd(gathered, got.data(), a.start, src, a.frames, a.fadeIn, a.fadeOut, a.gain);
    }
    FlushGatheredAdds(gathered);
    EXPECT_EQ(gathered.count, 0);
    size_t at = 0;
    EXPECT_TRUE(SameBits(want.data(), got.data(), want.size(), &at))
        << "sample " << at << ": " << want[at] << " against " << got[at];
  }
  SetStereoAddsGathered(true);
}

TEST(GatheredAddsTest, AnotherDestinationAddsThoseGatheredFirst) {
  std::vector<float> a(200, 1.0f), b(200, 2.0f);
  const std::vector<float> src(200, 0.25f);
  GatheredAdds gathered{};
  GatherStereoAdd(gathered, a.data(), 0, src.data(), 100, false, false, 1.0f);
  EXPECT_EQ(a[0], 1.0f);  // waiting
  GatherStereoAdd(gathered, b.data(), 0, src.data(), 100, false, false, 2.0f);
  EXPECT_EQ(a[0], 1.25f);
  EXPECT_EQ(a[199], 1.25f);
  EXPECT_EQ(b[0], 2.0f);
  FlushGatheredAdds(gathered);
  EXPECT_EQ(b[0], 2.5f);
}

// Whole songs mixed with the adds gathered and one add per note.
class GatheredSongTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    UseVariableTempo(8);
    bar = SamplesPerBar(0);
  }
  void TearDown() override {
    SetStereoAddsGathered(true);
    FreePlaybackBuffers();
    PlayFixture::TearDown();
  }
  // A step sequence of 32 steps a bar whose notes are given as (time, key); a one-pitch track's
  // notes sound on over the next ones (none cuts the one before), unless cut is set.
  TrackRecord& StepTrack(int t, std::initializer_list<std::pair<int, int>> notes, bool onePitch,
                         bool cut = false) {
    TrackRecord& r = MakeSampleTrack(t, 16);
    r.OnePitch = onePitch ? 1 : 0;
    r.StepCut = onePitch && !cut ? 1 : 0;
    SetNotes(t, notes);
    return r;
  }
  // Every buffer of bars bars mixed, limited and converted: the float mix of every device, the
  // 16-bit output and the meters, one buffer after the other.
  struct Mixed {
    std::vector<float> floats;
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> meters;
  };
  Mixed MixAll(int bars, bool gathered, bool wide = true) {
    SetStereoAddsGathered(gathered, wide);
    Mixed m;
    const int division = MixBuffersPerBar.load();
    const int devices = OutputSlotsInUse;
    for (int position = 0; position < bars * division; ++position) {
      FillMixBuffer(position, 0);
      const MixBuffer& b = MixBuffers[0];
      EXPECT_EQ(b.dataFlag.load(), 1) << position;
      const int64_t frames = b.frames.load();
      m.floats.insert(m.floats.end(), FloatMixArea, FloatMixArea + frames * 2 * devices);
      m.pcm.insert(m.pcm.end(), b.pcm, b.pcm + frames * 4 * devices);
      m.meters.insert(m.meters.end(), b.trackLevels, b.trackLevels + TrackLevelBlockBytes(division));
      m.meters.push_back(static_cast<uint8_t>(b.clipFlag.load()));
    }
    return m;
  }
  void ExpectSameMix(int bars) {
    ASSERT_TRUE(AllocatePlaybackBuffers(2, 16));
    ASSERT_TRUE(AllocateTrackRenderBuffers());
    const Mixed once = MixAll(bars, false);
    for (bool wide : {true, false}) {
      SCOPED_TRACE(wide);
      const Mixed gathered = MixAll(bars, true, wide);
      ASSERT_EQ(once.floats.size(), gathered.floats.size());
      size_t at = 0;
      EXPECT_TRUE(SameBits(once.floats.data(), gathered.floats.data(), once.floats.size(), &at))
          << "sample " << at << ": " << once.floats[at] << " against " << gathered.floats[at];
      EXPECT_EQ(once.pcm, gathered.pcm);
      EXPECT_EQ(once.meters, gathered.meters);
    }
    const Mixed gathered = MixAll(bars, true);
    // The song is not silent: the comparison compares something.
    float largest = 0.0f;
    for (float s : gathered.floats) largest = std::max(largest, std::fabs(s));
    EXPECT_GT(largest, 100.0f);
  }
  int64_t bar = 0;
};

TEST_F(GatheredSongTest, OverlappingStepNotesOnSeveralKeysAtSeveralDivisions) {
  for (int division : {1, 4, 16}) {
    SCOPED_TRACE(division);
    MixBuffersPerBar = static_cast<uint16_t>(division);
    // Each sound lasts longer than a bar's eighth: the notes sound on over the next ones.
    StepTrack(0, {{0, 36}, {2, 36}, {4, 36}, {8, 36}, {12, 36}, {20, 36}, {28, 36}}, true);
    TestCache::SetSound(0, 1, Noise(bar / 3, 11, 7000.0f));
    StepTrack(1, {{0, 36}, {0, 40}, {6, 43}, {10, 40}, {16, 36}, {22, 43}, {30, 40}}, false);
    TestCache::SetSound(1, 1, Noise(bar / 2, 12, 5000.0f));
    // A second bar of notes, the sound longer than a bar.
    TrackRecord& two = StepTrack(2, {{3, 36}, {17, 36}, {32 + 5, 36}, {32 + 31, 36}}, true);
    two.LengthInBars = 2;
    TestCache::SetSound(2, 1, Noise(bar + bar / 3, 13, 3000.0f));
    for (int row = 0; row < 4; ++row)
      for (int t = 0; t < 3; ++t) SetCell(row, t, static_cast<int16_t>(t == 2 ? 1 + row % 2 : 1));
    LayOutRows({0, 1, 2, 3});
    ExpectSameMix(4);
    FreePlaybackBuffers();
  }
}

TEST_F(GatheredSongTest, NotesWithTheirOwnLevelPanOrDetuneAmongPlainOnes) {
  MixBuffersPerBar = 4;
  StepTrack(0, {{0, 36}, {4, 36}, {8, 36}, {12, 36}, {16, 36}, {20, 36}, {24, 36}, {28, 36}}, true);
  NoteEvent* notes = Notes(0);
  notes[2].velocity = -20;  // quieter
  notes[5].stereo = 40;     // to the right
  notes[6].detune = 60;     // higher: resampled
  TestCache::SetSound(0, 1, Noise(bar / 3, 21, 6000.0f));
  // Beside it a plain track, one whose notes cut each other, and one whose every note has a level.
  StepTrack(1, {{0, 36}, {6, 36}, {12, 36}, {18, 36}, {24, 36}}, true);
  TestCache::SetSound(1, 1, Noise(bar / 4, 22, 6000.0f));
  StepTrack(2, {{0, 36}, {6, 36}, {12, 36}, {18, 36}, {24, 36}}, true, true);
  TestCache::SetSound(2, 1, Noise(bar / 4, 23, 6000.0f));
  StepTrack(3, {{2, 36}, {10, 36}, {18, 36}, {26, 36}}, true).Velocity = 90;
  TestCache::SetSound(3, 1, Noise(bar / 3, 24, 4000.0f));
  for (int row = 0; row < 3; ++row)
    for (int t = 0; t < 4; ++t) SetCell(row, t, 1);
  LayOutRows({0, 1, 2});
  ExpectSameMix(3);
}

TEST_F(GatheredSongTest, FixedLengthSoundsWithJumpsAndASectionOnASecondDevice) {
  MixBuffersPerBar = 2;
  OutputSlotsInUse = 2;
  OutputDeviceCount = 2;
  AudioDevices.DeviceOut[1] = 1;
  TrackRecord& section = MakeTrack(0, 4, "");
  std::strncpy(section.FileName, "Drums", sizeof section.FileName);
  MakeSampleTrack(1, 34);  // a two-bar sound
  TestCache::SetSound(1, 1, Noise(bar, 32, 9000.0f));
  TestCache::SetSound(1, 2, Noise(bar, 33, 9000.0f));
  StepTrack(2, {{0, 36}, {4, 36}, {8, 36}, {12, 36}, {16, 36}, {20, 36}}, true);
  TestCache::SetSound(2, 1, Noise(bar / 2, 31, 8000.0f));
  TrackRecord& rest = MakeTrack(3, 4, "");
  std::strncpy(rest.FileName, "Rest", sizeof rest.FileName);
  MakeSampleTrack(4, 33);
  TestCache::SetSound(4, 1, Noise(bar, 35, 2000.0f));
  StepTrack(5, {{1, 36}, {9, 36}, {17, 36}, {25, 36}}, true);
  TestCache::SetSound(5, 1, Noise(bar / 3, 34, 5000.0f));
  // The first section plays to the second device; its sound jumps back (a fade) and on (none).
  const int16_t sound[] = {1, 2, 1, 1, 2};
  for (int row = 0; row < 5; ++row) {
    SetCell(row, 0, 2);
    SetCell(row, 1, sound[row]);
    for (int t : {2, 4, 5}) SetCell(row, t, 1);
  }
  LayOutRows({0, 1, 2, 3, 4});
  ExpectSameMix(5);
}

TEST_F(GatheredSongTest, AMixLoudEnoughForTheKnee) {
  MixBuffersPerBar = 4;
  SongSettings.MasterVolume = 200;
  for (int t = 0; t < 4; ++t) {
    StepTrack(t, {{0, 36}, {3, 36}, {8, 36}, {11, 36}, {16, 36}, {24, 36}}, true);
    TestCache::SetSound(t, 1, Noise(bar / 2, 41 + static_cast<uint32_t>(t), 30000.0f));
    for (int row = 0; row < 2; ++row) SetCell(row, t, 1);
  }
  LayOutRows({0, 1});
  ASSERT_TRUE(AllocatePlaybackBuffers(2, 16));
  ASSERT_TRUE(AllocateTrackRenderBuffers());
  const Mixed m = MixAll(2, true);
  int clipped = 0;
  for (size_t i = TrackLevelBlockBytes(4); i < m.meters.size(); i += TrackLevelBlockBytes(4) + 1)
    clipped += m.meters[i];
  EXPECT_GT(clipped, 0);  // the knee acted
  FreePlaybackBuffers();
  ExpectSameMix(2);
}

}  // namespace
