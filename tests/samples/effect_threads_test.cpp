// Kernels of different tracks run at once on the "Mixer" thread and in an ASIO callback: each
// keeps its working state in its own call and its track's slot, so running two side by side gives
// what each gives alone. The curve cache is filled by the mixer while the interface edits cells.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "samples/effect_chain.h"
#include "samples/effect_kernels.h"
#include "tests/samples/effect_fixture.h"

namespace effect_test {
namespace {

class KernelThreadTest : public EffectFixture {};

// Runs `buffers` continuous buffers of a filter (and an equaliser) on one track; all output.
std::vector<float> RunTrack(int16_t track, float value, int buffers) {
  const int frames = 2205;
  std::vector<float> curve = Flat(value), out;
  for (int k = 0; k < buffers; ++k) {
    std::vector<float> b = Tone(frames, 300 + 40 * track + k);
    EXPECT_TRUE(ApplyFilter(track, b.data(), curve.data(), nullptr, k, frames, 384, 0, 0));
    EXPECT_TRUE(ApplyEqualiser(track, b.data(), curve.data(), k, frames, 384, 0, 0));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

TEST_F(KernelThreadTest, FiltersOfTwoTracksRunSideBySide) {
  SoundTrack(0);
  TrackRecord& a = EffectTrack(1, "Filter", EffectFilter);
  TrackRecord& b = EffectTrack(2, "Filter", EffectFilter);
  a.TrackParameter = 0;
  b.TrackParameter = 1;
  // Gains that differ from band to band, so that every split of the equaliser runs.
  for (int band = 0; band < 16; ++band) {
    Track(1).XgEffectValues[band] = static_cast<int16_t>(60 - 7 * band);
    Track(2).XgEffectValues[band] = static_cast<int16_t>(-60 + 5 * band);
  }
  Track(1).TrackParameter = 0;
  const int kBuffers = 60;
  std::vector<float> aloneA = RunTrack(1, 20, kBuffers);
  ResetTrackEffectStates(-1);
  std::vector<float> aloneB = RunTrack(2, 70, kBuffers);
  ResetTrackEffectStates(-1);
  std::vector<float> sideA, sideB;
  std::thread mixer([&] { sideA = RunTrack(1, 20, kBuffers); });
  std::thread asio([&] { sideB = RunTrack(2, 70, kBuffers); });
  mixer.join();
  asio.join();
  EXPECT_EQ(sideA, aloneA);
  EXPECT_EQ(sideB, aloneB);
}

// The "Mixer" thread works out the curve of the bar the cache serves while the cells are edited
// twice in a row: a curve it began from the first edit's cells is stored after the second and
// must not be served then. Each round waits until the mixer has finished two calls after the
// second edit, so the one that may have raced is done.
TEST_F(KernelThreadTest, ACurveWorkedOutAcrossAnEditIsNotServedAfterIt) {
  SetEffectCurveCacheBar(0);
  SoundTrack(0);
  EffectTrack(1, "Volume", EffectVolume);
  SetValue(1, 0, 10);
  ASSERT_EQ(Curve(1, 0)[0], 10.0f);  // the law leaves the grid value as it is
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> calls{0};
  std::thread mixer([&] {
    float curve[EffectCurveTicks];
    while (!stop.load()) {
      GetEffectCurve(1, 0, curve, -1);
      calls.fetch_add(1);
    }
  });
  int stale = 0, rounds = 0;
  for (; rounds < 5000 && !stale; ++rounds) {
    SetValue(1, 0, 10 + rounds % 50);
    MarkTrackCurvesDirty();
    SetValue(1, 0, 100);
    MarkTrackCurvesDirty();
    const uint32_t seen = calls.load();
    while (calls.load() - seen < 2) std::this_thread::yield();
    if (Curve(1, 0)[0] != 100.0f) ++stale;
  }
  stop.store(true);
  mixer.join();
  EXPECT_EQ(stale, 0) << "a stale curve was served after round " << rounds;
}

}  // namespace
}  // namespace effect_test
