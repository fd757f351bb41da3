// Playing a song through the real worker threads under Wine: "Mixer" and "File" play into the
// recording output on their own, and the transport messages come from the Mixer thread.
#pragma once

#include <windows.h>

#include "base/app_state.h"
#include "engine/worker_threads.h"
#include "tests/engine/play_fixture.h"

namespace corvina_test {

class PlayThreadsFixture : public PlayFixture {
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
  // Starts the engine with the threads held, as Start Play does, and lets them play; false when
  // the engine did not start.
  bool StartOnThreads() {
    LockMixerForTrack(-1);
    LockFileThreadForTrack(-1);
    const bool started = Start();
    if (started) EnableSongThreads();
    UnlockFileThreadForTrack(-1);
    UnlockMixerForTrack(-1);
    return started;
  }
  // Starts the engine with the threads held, lets them play and waits (polling, up to the given
  // seconds: the machine may be loaded) for the first transport message. False when the engine
  // did not start.
  bool PlayOnThreads(int seconds) {
    if (!StartOnThreads()) return false;
    for (int i = 0; i < seconds * 10 && PostedCount() == 0; ++i) Sleep(100);
    DisableSongThreads();
    return true;
  }
};

}  // namespace corvina_test
