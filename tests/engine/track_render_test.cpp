// Rendering tracks into the mix: where hits land, fades at jumps, intros and tails, timing
// offsets, detune, swing, muting and section routing.
#include "engine/track_render.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <vector>

#include "base/heaps.h"
#include "app/main_window.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/playback.h"
#include "engine/track_mixing.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/effect_curves.h"
#include "tests/engine/play_fixture.h"

namespace {

using corvina_test::Constant;
using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::Ramp;
using corvina_test::TestCache;

class TrackRenderTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    UseVariableTempo(16);
    bar = SamplesPerBar(0);
  }
  // A drum track: a one-pitch step sequence of 16 (32 steps a bar).
  TrackRecord& DrumTrack(int t) {
    TrackRecord& r = MakeSampleTrack(t, 16);
    r.OnePitch = 1;
    return r;
  }
  int64_t bar = 0;
};

TEST_F(TrackRenderTest, HitsOfADrumAndABassLandWhereTheirBarAndStepSay) {
  MixBuffersPerBar = 4;
  // A drum on every beat (steps 0, 8, 16, 24), in the left channel.
  DrumTrack(0);
  SetNotes(0, {{0, 36}, {8, 36}, {16, 36}, {24, 36}});
  TestCache::SetSound(0, 1, Impulse(2000, 1000.0f, 0.0f));
  // A bass with notes at steps 4 and 20 of its first bar and 12 of its second, in the right.
  TrackRecord& bass = MakeSampleTrack(1, 16);
  bass.LengthInBars = 2;
  SetNotes(1, {{4, 36}, {20, 36}, {32 + 12, 36}});
  TestCache::SetSound(1, 1, Impulse(2000, 0.0f, 2000.0f));
  for (int row = 0; row < 4; ++row) {
    SetCell(row, 0, 1);
    SetCell(row, 1, static_cast<int16_t>(1 + row % 2));
  }
  ASSERT_TRUE(Play());
  ASSERT_EQ(RecordedFrames(), 4 * bar);
  std::vector<int64_t> drums, basses;
  for (int64_t f = 0; f < RecordedFrames(); ++f) {
    if (Left(f)) drums.push_back(f);
    if (Right(f)) basses.push_back(f);
  }
  std::vector<int64_t> wantDrums, wantBass;
  for (int b = 0; b < 4; ++b) {
    for (int step : {0, 8, 16, 24}) wantDrums.push_back(b * bar + step * bar / 32);
    if (b % 2 == 0) {
      wantBass.push_back(b * bar + 4 * bar / 32);
      wantBass.push_back(b * bar + 20 * bar / 32);
    } else {
      wantBass.push_back(b * bar + 12 * bar / 32);
    }
  }
  ASSERT_EQ(drums.size(), wantDrums.size());
  ASSERT_EQ(basses.size(), wantBass.size());
  for (size_t i = 0; i < drums.size(); ++i) EXPECT_LE(std::llabs(drums[i] - wantDrums[i]), 1) << i;
  for (size_t i = 0; i < basses.size(); ++i) EXPECT_LE(std::llabs(basses[i] - wantBass[i]), 1) << i;
  EXPECT_EQ(Left(wantDrums[1]), 1000);
  EXPECT_EQ(Right(wantBass[0]), 2000);
}

TEST_F(TrackRenderTest, AMutedTrackIsSilent) {
  DrumTrack(0);
  SetNotes(0, {{0, 36}, {16, 36}});
  TestCache::SetSound(0, 1, Impulse(2000, 1000.0f));
  SetCell(0, 0, 1);
  SetCell(1, 0, 1);
  // A second track without a sound keeps the song two bars long.
  MakeSampleTrack(1, 33);
  SetCell(1, 1, 1);
  Track(0).Enabled = 0;
  ASSERT_TRUE(Play());
  ASSERT_EQ(RecordedFrames(), 2 * bar);
  for (int64_t f = 0; f < RecordedFrames(); ++f) ASSERT_EQ(Left(f), 0) << f;
}

TEST_F(TrackRenderTest, ASectionTrackRoutesItsGroupToItsDevice) {
  OutputSlotsInUse = 2;
  OutputDeviceCount = 2;
  AudioDevices.DeviceOut[1] = 1;  // a second device on slot 2
  TrackRecord& section = MakeTrack(0, 4, "");
  std::strncpy(section.FileName, "Drums", sizeof section.FileName);
  MakeSampleTrack(1, 33);
  MakeSampleTrack(2, 33);
  TestCache::SetSound(1, 1, Impulse(bar, 1000.0f));
  TestCache::SetSound(2, 1, Impulse(bar, 0.0f, 500.0f));
  TrackRecord& second = MakeTrack(3, 4, "");
  std::strncpy(second.FileName, "Rest", sizeof second.FileName);
  MakeSampleTrack(4, 33);
  TestCache::SetSound(4, 1, Impulse(bar, 700.0f));
  SetCell(0, 0, 2);  // the section plays to output slot 2
  SetCell(0, 1, 1);
  SetCell(0, 2, 1);
  SetCell(0, 4, 1);
  LayOutRows({0});
  ASSERT_TRUE(AllocatePlaybackBuffers(2, 16));
  ASSERT_TRUE(AllocateTrackRenderBuffers());
  std::vector<float> area(static_cast<size_t>(bar) * 2 * 2, 0.0f);
  ASSERT_EQ(RenderTracksIntoMix(0, area.data(), bar, 0, -1), 1);
  float* device0 = area.data();
  float* device1 = area.data() + bar * 2;
  EXPECT_EQ(device1[0], 1000.0f);
  EXPECT_EQ(device1[1], 500.0f);
  EXPECT_EQ(device0[0], 700.0f);  // the second section stays on the first device
  EXPECT_EQ(device0[1], 0.0f);
  // Both sections' tracks contributed, and the groups' owners too.
  EXPECT_EQ(MixBuffers[0].trackFlags[1], 1);
  EXPECT_EQ(MixBuffers[0].trackFlags[0], 1);
  // With one device everything stays on it.
  OutputSlotsInUse = 1;
  std::fill(area.begin(), area.end(), 0.0f);
  ASSERT_EQ(RenderTracksIntoMix(0, area.data(), bar, 0, -1), 1);
  EXPECT_EQ(area[0], 1700.0f);
  FreePlaybackBuffers();
}

TEST_F(TrackRenderTest, ATrackHeldFromMixingIsLeftOutOfTheBufferAndAStopGivesNone) {
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Impulse(bar, 1000.0f));
  MakeSampleTrack(1, 33);
  TestCache::SetSound(1, 1, Impulse(bar, 500.0f));
  SetCell(0, 0, 1);
  SetCell(0, 1, 1);
  LayOutRows({0});
  ASSERT_TRUE(AllocatePlaybackBuffers(2, 16));
  ASSERT_TRUE(AllocateTrackRenderBuffers());
  const auto first = [](int b) {
    int16_t v = 0;
    std::memcpy(&v, MixBuffers[b].pcm, 2);
    return v;
  };
  // Held: the buffer is mixed without the track.
  MixerTrackHolds[0] = 1;
  int b = PickMixBuffer(0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(first(b), 500);
  MixerTrackHolds[0] = 0;
  b = PickMixBuffer(0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(first(b), 1500);
  // A stop waiting for the Mixer: no buffer.
  MixAbortRequested = 1;
  EXPECT_EQ(PickMixBuffer(0), -1);
  EXPECT_EQ(MixBuffers[0].dataFlag.load(), 0);
  MixAbortRequested = 0;
  FreePlaybackBuffers();
}

// The mix picks its buffers bar by bar, and the effect curves of the bar it mixes are served from
// the curve cache until an edit or the next bar: a cell written behind the cache's back is seen
// only then.
TEST_F(TrackRenderTest, PickingABufferGivesTheCurveCacheItsBar) {
  MixBuffersPerBar = 2;
  MakeSampleTrack(0, 33);
  TrackRecord& filter = MakeTrack(1, 3, "");
  filter.SubKind = EffectFilter;
  filter.Steps = 33;
  SetCell(0, 1, static_cast<int16_t>(EffectCellValueBase + 20));
  LayOutRows({0, 1, 2});
  ASSERT_TRUE(AllocatePlaybackBuffers(2, 16));
  ASSERT_TRUE(AllocateTrackRenderBuffers());
  auto value = [](int songBar) {
    float curve[EffectCurveTicks];
    return GetEffectCurve(1, songBar, curve, -1) ? curve[0] : -1.0f;
  };
  ASSERT_GE(PickMixBuffer(2 * 1 + 1), 0);  // the second buffer of bar 1
  EXPECT_EQ(EffectCurveCache.Bar.load(), 1);
  EXPECT_EQ(value(1), 20.0f);
  SetCell(0, 1, static_cast<int16_t>(EffectCellValueBase + 70));
  EXPECT_EQ(value(1), 20.0f);  // the cached bar
  EXPECT_EQ(value(2), 70.0f);  // any other is worked out
  MixBuffers[0].useCount = 0;
  ASSERT_GE(PickMixBuffer(2 * 2), 0);
  EXPECT_EQ(EffectCurveCache.Bar.load(), 2);
  EXPECT_EQ(value(1), 70.0f);
  // An edit mid-bar: the next buffer of the bar takes the bar again.
  SetCell(0, 1, static_cast<int16_t>(EffectCellValueBase + 40));
  MarkTrackCurvesDirty();
  SetEffectCurveCacheBar(-1);
  MixBuffers[0].useCount = 0;
  ASSERT_GE(PickMixBuffer(2 * 2 + 1), 0);
  EXPECT_EQ(EffectCurveCache.Bar.load(), 2);
  EXPECT_EQ(value(2), 40.0f);
  SetCell(0, 1, static_cast<int16_t>(EffectCellValueBase + 90));
  EXPECT_EQ(value(2), 40.0f);
  FreePlaybackBuffers();
}

TEST_F(TrackRenderTest, AJumpFadesOutButAContinuationDoesNot) {
  MakeSampleTrack(0, 34);  // a two-bar sound
  TestCache::SetSound(0, 1, Constant(bar, 1000.0f));
  TestCache::SetSound(0, 2, Constant(bar, 1000.0f));
  struct Case {
    int16_t second;
    bool fades;
  } cases[] = {{2, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    SetCell(0, 0, 1);
    SetCell(1, 0, c.second);
    SetCell(2, 0, 0);
    ASSERT_TRUE(Play());
    if (c.fades) {
      // The end moves back 50 frames to a sign change it never finds, then fades over 200.
      EXPECT_EQ(Left(bar - 1), 0);
      EXPECT_EQ(Left(bar - 50), 0);
      EXPECT_LT(Left(bar - 51), 10);
      EXPECT_NEAR(Left(bar - 150), 500, 10);
      EXPECT_EQ(Left(bar - 251), 1000);
    } else {
      EXPECT_EQ(Left(bar - 1), 1000);
      EXPECT_EQ(Left(bar - 150), 1000);
    }
    EXPECT_EQ(Left(bar), 1000);
    Stop();
    Posted().clear();
    Output() = {};
  }
}

TEST_F(TrackRenderTest, AnIntroPlaysTheRunsLastQuarterAndATailCutsIt) {
  TrackRecord& r = MakeSampleTrack(0, 33);
  r.Intro = 32;  // 8 32nds
  TestCache::SetSound(0, 1, Ramp(bar));
  SetCell(0, 0, 0);
  SetCell(1, 0, 1);
  SetCell(2, 0, 0);
  SetCell(3, 0, 1);  // keeps the song four bars long
  ASSERT_TRUE(Play());
  const int64_t quarter = bar * 8 / 32;
  EXPECT_EQ(Left(bar - quarter - 1), 0);  // the intro bar is silent up to its last quarter
  EXPECT_EQ(Left(bar - quarter + 300), std::min<int64_t>(32000, bar - quarter + 300));
  EXPECT_EQ(Left(bar + 300), 300);        // the run itself plays from its start
  EXPECT_GT(Left(2 * bar - quarter + 10), 0);
  Stop();
  r.SkipEnd = 1;
  Output() = {};
  Posted().clear();
  ASSERT_TRUE(Play());
  EXPECT_GT(Left(2 * bar - quarter - 300), 0);
  EXPECT_EQ(Left(2 * bar - quarter + 10), 0);  // the tail before the empty bar is cut
  EXPECT_EQ(Left(2 * bar - 10), 0);
}

TEST_F(TrackRenderTest, AnEarlyTrackStartsBeforeEachBarLine) {
  TrackRecord& r = MakeSampleTrack(0, 33);
  r.TimingOffset = -10;
  TestCache::SetSound(0, 1, Ramp(bar));
  SetCell(0, 0, 1);
  SetCell(1, 0, 1);
  SetCell(2, 0, 1);
  ASSERT_TRUE(Play());
  const int64_t early = 44100 * 10 / 1000;
  // The second bar's sound starts 441 frames before its bar line.
  EXPECT_EQ(Left(bar - early - 1), std::min<int64_t>(32000, bar - 1));
  EXPECT_EQ(Left(bar - early + 10), 10);
  EXPECT_EQ(Left(bar + 5), early + 5);
  // At the song's start that head is skipped and the sound fades in.
  EXPECT_LT(Left(1), early + 1);
  EXPECT_EQ(Left(300), early + 300);
}

TEST_F(TrackRenderTest, DetunePlaysTheNoteAtItsRatio) {
  MakeSampleTrack(0, 16);
  SetNotes(0, {{0, 36}});
  TestCache::SetSound(0, 1, Ramp(8000));
  SetCell(0, 0, 1);
  Notes(0)[0].detune = -64;
  ASSERT_TRUE(Play());
  const double ratio = std::pow(2.0, -64.0 / 127.0 / 12.0);
  for (int f : {100, 1000, 4000}) EXPECT_NEAR(Left(f), f * ratio, 1.0) << f;
  Stop();
  // Without detune the sound is copied as it is.
  Notes(0)[0].detune = 0;
  Output() = {};
  Posted().clear();
  ASSERT_TRUE(Play());
  for (int f : {100, 1000, 4000}) EXPECT_EQ(Left(f), f);
}

TEST_F(TrackRenderTest, SwingTakesItsShiftFromACutNote) {
  MakeSampleTrack(0, 16);
  SetNotes(0, {{0, 36}, {1, 36}});
  TestCache::SetSound(0, 1, Constant(4 * bar / 32, 1000.0f));
  SetCell(0, 0, 1);
  const int64_t step = bar / 32;
  Notes(0)[0].fine = 64;  // half a step late
  ASSERT_TRUE(Play());
  const int64_t shift = static_cast<int64_t>(64.0 * bar / (32 * 128.0) + 0.01);
  EXPECT_EQ(Left(shift - 1), 0);
  EXPECT_EQ(Left(shift + 10), 1000);
  // The note ends where the next one starts: it lost the shift from its length.
  EXPECT_LT(Left(step - 1), 10);
  EXPECT_EQ(Left(step + 10), 1000);
  Stop();
  // Moved by a whole step, nothing would be left: the note keeps half a step.
  Notes(0)[0].fine = 128;
  Output() = {};
  Posted().clear();
  ASSERT_TRUE(Play());
  EXPECT_EQ(Left(step / 2), 0);
  EXPECT_EQ(Left(step + 10), 2000);  // it sounds over the next note
  EXPECT_EQ(Left(step + step / 2 + 10), 1000);
}

}  // namespace

namespace {

using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::TestCache;

class BarRenderTest : public PlayFixture {};

TEST_F(BarRenderTest, AWholeBarRendersOfflineForAllTracksOrOne) {
  UseVariableTempo(4);
  MixBuffersPerBar = 4;
  const int64_t bar = SamplesPerBar(0);
  TrackRecord& drum = MakeSampleTrack(0, 16);
  drum.OnePitch = 1;
  SetNotes(0, {{0, 36}, {8, 36}});
  TestCache::SetSound(0, 1, Impulse(100, 1000.0f));
  MakeSampleTrack(1, 33);
  TestCache::SetSound(1, 1, Impulse(bar, 0.0f, 300.0f));
  SetCell(0, 0, 1);
  SetCell(1, 0, 1);
  SetCell(1, 1, 1);
  LayOutRows({0, 1});
  int64_t frames = 0;
  float* all = RenderBarToBuffer(-1, 1, &frames);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(frames, bar);
  EXPECT_EQ(all[0], 1000.0f);
  EXPECT_EQ(all[1], 300.0f);
  EXPECT_EQ(all[(8 * bar / 32) * 2], 1000.0f);
  EXPECT_EQ(all[(8 * bar / 32 + 1) * 2], 0.0f);
  HeapFreeNull(GeneralHeap, &all);
  float* one = RenderBarToBuffer(1, 1, &frames);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one[0], 0.0f);
  EXPECT_EQ(one[1], 300.0f);
  HeapFreeNull(GeneralHeap, &one);
  EXPECT_EQ(RenderBarToBuffer(-1, 5, &frames), nullptr);  // no such bar
}

}  // namespace
