// The bar engine under Wine through the real worker threads: "Mixer" and "File" play a song into
// the recording output on their own and the end of the song is posted from the Mixer thread.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "app/main_window.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "tests/engine/threads_win_fixture.h"

namespace {

using corvina_test::Impulse;
using corvina_test::TestCache;

class BarEngineThreadsTest : public corvina_test::PlayThreadsFixture {};

TEST_F(BarEngineThreadsTest, TheThreadsPlayASongToItsEnd) {
  UseVariableTempo(8);
  SongSettings.SongTempo = 48000;  // short bars: 22050 frames
  MixBuffersPerBar = 2;
  const int64_t bar = SamplesPerBar(0);
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Impulse(bar, 1000.0f));
  for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
  // Generous: the machine may be loaded; the song itself lasts two seconds.
  ASSERT_TRUE(PlayOnThreads(60));
  ASSERT_EQ(PostedCount(), 1);
  EXPECT_EQ(Posted()[0], SongEndMessage);
  ASSERT_EQ(RecordedFrames(), 4 * bar);
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(Left(b * bar), 1000) << b;
    EXPECT_EQ(Left(b * bar + 100), 0) << b;
  }
}

}  // namespace
