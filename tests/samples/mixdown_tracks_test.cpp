// Mixdown of songs as wide as the track table: hundreds of sample tracks, every one sounding in
// every bar, rendered from their files through the rendered-sample cache. Every hit lands at its
// frame with the level of all tracks together, and nothing else sounds, in the file and in what
// the bar engine plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/heaps.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "samples/mixdown.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/wav_writer.h"
#include "tests/engine/play_fixture.h"
#include "tests/samples/refused_sound.h"
#include "tests/samples/stream_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::PlayFixture;
using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;
using corvina_test::TestCache;

constexpr int kRows = 3;
constexpr int16_t kHitValue = 9;

class WideSongMixdownTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    TestCache::Remove();  // the real cache, from the tracks' files
    FreeAllCacheSlots();
    ExportOutputChoice = 0;
    ExportTrackIndex = -1;
    ExportBitsIndex = 1;
    ExportChannelsIndex = 0;
    ExportWholeBars = 1;
    ExportLoop = 0;
    SongSettings.SongTempo = 48000;  // short bars keep the song small
    // A hit of one frame and a silence after it as long as a step, mono 16-bit at the engine rate.
    stream_test::WavShape shape;
    shape.data.assign(2 * 2000, '\0');
    std::memcpy(&shape.data[0], &kHitValue, 2);
    hit_ = folder_.File("hit.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(hit_, stream_test::MakeWav(shape)));
  }
  void TearDown() override {
    SetHeapFailureHook(nullptr);
    SetMemoryStatusSource(nullptr);
    CacheSizeSetting = savedCacheSize_;
    CloseAllSampleStreams();
    FreeAllCacheSlots();
    ExportWholeBars = 0;
    PlayFixture::TearDown();
  }

  // A song of n drum tracks on the hit, each sounding on steps 0 and 16 of every bar.
  void WideSong(int n) {
    for (int t = 0; t < n; ++t) {
      TrackRecord& r = MakeSampleTrack(t, 16);
      std::snprintf(r.FileName, sizeof r.FileName, "%s", hit_.c_str());
      r.OnePitch = 1;
      r.StepCut = 1;
      SetNotes(t, {{0, 36}, {16, 36}});
      for (int row = 0; row < kRows; ++row) SetCell(row, t, 1);
    }
  }

  // Mixes the song and reads the 16-bit stereo frames of the file; empty on failure.
  std::string Mix(const std::string& name) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", folder_.File(name).c_str());
    if (MixdownToFile(buffer, 0) != 1) return {};
    const std::string b = ReadWholeFile(buffer);
    return b.size() > WavHeaderBytes ? b.substr(WavHeaderBytes) : std::string();
  }
  static int Sample(const std::string& data, int64_t frame, int channel) {
    int16_t v = 0;
    if ((frame * 2 + channel + 1) * 2 <= static_cast<int64_t>(data.size()))
      std::memcpy(&v, data.data() + (frame * 2 + channel) * 2, 2);
    return v;
  }

  // The song of n tracks mixes to every hit at its frame, at n times the level of one track's.
  void ExpectEveryHit(int n) {
    WideSong(1);
    const std::string one = Mix("one.wav");
    ASSERT_FALSE(one.empty());
    const int single = Sample(one, 0, 0);
    ASSERT_GT(single, 0);
    FreeAllCacheSlots();
    WideSong(n);
    const std::string all = Mix("all.wav");
    ASSERT_FALSE(all.empty()) << n << " tracks";
    EXPECT_TRUE(Messages().empty());
    const int64_t bar = SamplesPerBar(0);
    ASSERT_EQ(static_cast<int64_t>(all.size()), (kRows + 1) * bar * 4);
    int wrong = 0, hits = 0;
    for (int64_t f = 0; f < (kRows + 1) * bar; ++f) {
      const bool hit = f < kRows * bar && (f % bar == 0 || f % bar == bar / 2);
      const int want = hit ? n * single : 0;
      for (int c = 0; c < 2; ++c) {
        const int got = Sample(all, f, c);
        if (got < want - 1 || got > want + 1) {
          if (wrong < 5) ADD_FAILURE() << "frame " << f << " channel " << c << ": " << got << ", not " << want;
          ++wrong;
        }
      }
      hits += hit ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << n << " tracks";
    EXPECT_EQ(hits, 2 * kRows);

    // Played through the bar engine, every bar sounds the same.
    CloseAllSampleStreams();
    FreeAllCacheSlots();
    ASSERT_TRUE(Play());
    ASSERT_EQ(RecordedFrames(), kRows * bar) << n << " tracks";
    wrong = 0;
    for (int64_t f = 0; f < kRows * bar; ++f) {
      const int want = f % bar == 0 || f % bar == bar / 2 ? n * single : 0;
      for (const int got : {Left(f), Right(f)})
        if (got < want - 1 || got > want + 1) {
          if (wrong < 5) ADD_FAILURE() << "played frame " << f << ": " << got << ", not " << want;
          ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << n << " tracks played";
    Stop();
  }

  // The frames of the played song (left channel) that are not the hit at its level on the first
  // and middle frame of every bar, and silence elsewhere; the first few are reported.
  static int WrongPlayedFrames(int level) {
    const int64_t bar = SamplesPerBar(0);
    int wrong = 0;
    for (int64_t f = 0; f < kRows * bar; ++f) {
      const int want = f % bar == 0 || f % bar == bar / 2 ? level : 0;
      const int got = Left(f);
      if (got < want - 1 || got > want + 1) {
        if (wrong < 5) ADD_FAILURE() << "played frame " << f << ": " << got << ", not " << want;
        ++wrong;
      }
    }
    return wrong;
  }

  TempFolder folder_;
  std::string hit_;
  int16_t savedCacheSize_ = CacheSizeSetting;
};

// A machine of 64 MB at the smallest cache setting: a budget of 2 MB, less than one bar's sounds.
bool SixtyFourMegabytes(MemoryStatus* status) {
  status->totalPhysical = uint64_t{64} << 20;
  status->addressSpace = uint64_t{1} << 40;
  return true;
}
bool RefuseSampleMemory(int index, size_t) { return index == SampleHeap; }

// A track whose file is gone is reported once and turned off; every other track plays on.
TEST_F(WideSongMixdownTest, ATrackWhoseFileIsGoneIsReportedOnceAndTheRestPlays) {
  WideSong(1);
  const std::string one = Mix("one.wav");
  ASSERT_FALSE(one.empty());
  const int single = Sample(one, 0, 0);
  CloseAllSampleStreams();
  FreeAllCacheSlots();
  constexpr int n = 600;
  WideSong(n);
  const std::string gone = folder_.File("gone.wav");
  std::snprintf(Track(300).FileName, sizeof Track(300).FileName, "%s", gone.c_str());
  ASSERT_TRUE(Play());
  const int64_t bar = SamplesPerBar(0);
  ASSERT_EQ(RecordedFrames(), kRows * bar);
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Track(300).Enabled, 0);
  EXPECT_EQ(WrongPlayedFrames((n - 1) * single), 0);
  Stop();
}

// A bar whose sounds need more than the smallest budget still plays and mixes down whole: the
// bar at hand goes ahead beyond the budget.
TEST_F(WideSongMixdownTest, ABarLargerThanTheSmallestBudgetPlaysAndMixesDownWithEveryHit) {
  SetMemoryStatusSource(SixtyFourMegabytes);
  CacheSizeSetting = 0;
  ComputeAudioMemoryBudget();
  ASSERT_EQ(AudioMemoryBudget.load(), uint64_t{2} << 20);
  ExpectEveryHit(600);
}

// Memory that truly runs out stops the mixdown with the message of a buffer that could not be
// had, and no file is made.
TEST_F(WideSongMixdownTest, MemoryThatRunsOutStopsTheMixdownWithItsMessage) {
  WideSong(600);
  SetHeapFailureHook(RefuseSampleMemory);
  char path[256];
  std::snprintf(path, sizeof path, "%s", folder_.File("none.wav").c_str());
  EXPECT_EQ(MixdownToFile(path, 0), 0);
  SetHeapFailureHook(nullptr);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Error creating file buffer");
  EXPECT_TRUE(ReadWholeFile(folder_.File("none.wav")).empty());
  int disabled = 0;
  for (int t = 0; t < 600; ++t) disabled += Track(t).Enabled ? 0 : 1;
  EXPECT_EQ(disabled, 0);
}

// The heap refuses the buffer of one track's sound while the song plays: that track falls
// silent, the user is told once (not at every bar), the track stays on and every other track
// plays on in every bar.
TEST_F(WideSongMixdownTest, ASoundTheHeapRefusesWhilePlayingIsReportedOnceAndTheRestPlays) {
  constexpr int n = 8, refused = 3;
  WideSong(n);
  // The refused track plays the hit from a shorter file: its buffer alone has that size.
  const std::string shortHit = folder_.File("short.wav");
  stream_test::WavShape shape;
  shape.data.assign(2 * 1000, '\0');
  std::memcpy(&shape.data[0], &kHitValue, 2);
  ASSERT_TRUE(corvina_test::WriteWholeFile(shortHit, stream_test::MakeWav(shape)));
  std::snprintf(Track(refused).FileName, sizeof Track(refused).FileName, "%s", shortHit.c_str());
  size_t bytes = 0;
  int single = 0;
  ASSERT_TRUE(corvina_test::OwnBufferBytes(refused, 0, &bytes, &single));
  ASSERT_GT(single, 0);

  corvina_test::RefuseSoundBuffer(bytes);
  const bool played = Play();
  corvina_test::RefuseSoundBuffer(0);
  ASSERT_TRUE(played);
  ASSERT_EQ(RecordedFrames(), kRows * SamplesPerBar(0));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Not enough memory to play the sound of track 4.", 0), 0u) << Messages()[0];
  EXPECT_EQ(Track(refused).Enabled, 1);
  EXPECT_EQ(WrongPlayedFrames((n - 1) * single), 0);
  Stop();
}

TEST_F(WideSongMixdownTest, FiveHundredAndTwelveTracksPlayAndMixDownWithEveryHit) { ExpectEveryHit(512); }

TEST_F(WideSongMixdownTest, SixHundredTracksPlayAndMixDownWithEveryHit) { ExpectEveryHit(600); }

TEST_F(WideSongMixdownTest, NineHundredAndNinetySevenTracksPlayAndMixDownWithEveryHit) { ExpectEveryHit(997); }

}  // namespace
