// The bar engine under Wine through the real worker threads: "Mixer" and "File" play a song into
// the recording output on their own and the end of the song is posted from the Mixer thread.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/main_window.h"
#include "core/song_model.h"
#include "core/transport.h"
#include "engine/bar_engine.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "tests/engine/play_fixture.h"

namespace {

using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::TestCache;

class BarEngineThreadsTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    UseTestClock(false);
    UiThreadId.store(CurrentThreadId());
    ResetWorkerSteps();
    WorkerIdleWaitMs = 10000;
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
  }
  void TearDown() override {
    DisableSongThreads();
    StopWorkerThreads();
    UiThreadId.store(0);
    PlayFixture::TearDown();
  }
};

TEST_F(BarEngineThreadsTest, TheThreadsPlayASongToItsEnd) {
  UseVariableTempo(8);
  SongSettings.SongTempo = 48000;  // short bars: 22050 frames
  MixBuffersPerBar = 2;
  const int64_t bar = SamplesPerBar(0);
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Impulse(bar, 1000.0f));
  for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
  LockMixerForTrack(-1);
  LockFileThreadForTrack(-1);
  ASSERT_TRUE(Start());
  EnableSongThreads();
  UnlockFileThreadForTrack(-1);
  UnlockMixerForTrack(-1);
  // Generous: the machine may be loaded; the song itself lasts two seconds.
  for (int i = 0; i < 600 && PostedCount() == 0; ++i) Sleep(100);
  ASSERT_EQ(PostedCount(), 1);
  EXPECT_EQ(Posted()[0], SongEndMessage);
  DisableSongThreads();
  ASSERT_EQ(RecordedFrames(), 4 * bar);
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(Left(b * bar), 1000) << b;
    EXPECT_EQ(Left(b * bar + 100), 0) << b;
  }
}

}  // namespace
