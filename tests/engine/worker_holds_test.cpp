// The platform-free half of the hold protocol: per-track holds, the engine hold, the sleeps of
// the threads and the time-out text. Natively a hold only keeps its depth, so these tests see
// exactly which holds take the full thread lock.
#include <gtest/gtest.h>

#include <string>

#include "base/breadcrumbs.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "tests/support/song_fixture.h"

namespace {

using corvina_test::SongFixture;

TEST(WorkerThreadRecords, NamesMutexesAndSleeps) {
  const char* names[] = {"Mixer", "Midi", "File", "Preview", "File Preview"};
  const int mutexes[] = {8, 5, 7, 6, 9};
  for (int i = 0; i < WorkerThreadCount; ++i) {
    EXPECT_STREQ(WorkerThreads[i].name, names[i]);
    EXPECT_EQ(WorkerThreadMutexIndex(i), mutexes[i]);
  }
  EXPECT_EQ(WorkerThreadMutexIndex(5), -1);
  // At 120 BPM the Mixer's slice is 8 ms and the File thread sleeps 100 ms when idle.
  EXPECT_EQ(MixerSliceMs(12000), 8u);
  EXPECT_EQ(FileIdleSleepMs(12000), 100u);
  EXPECT_EQ(MixerSliceMs(48000), 2u);
  EXPECT_EQ(FileIdleSleepMs(3000), 400u);
  EXPECT_GT(MixerSliceMs(0), 0u);  // a song without tempo does not divide by zero
  struct Case {
    uint32_t buffers, slices;
  } cases[] = {{1, 16}, {2, 8}, {4, 4}, {8, 2}, {16, 1}, {0, 16}, {32, 1}};
  for (const Case& c : cases) EXPECT_EQ(MixerSliceCount(c.buffers), c.slices) << c.buffers;
}

TEST(WorkerThreadRecords, TimeoutTextNamesTheThreadAndTheCode) {
  for (int16_t slot = 0; slot < BreadcrumbSlotCount; ++slot) SetBreadcrumb(slot, 0);
  SetBreadcrumb(BreadcrumbUiThread, 0x113);
  SetBreadcrumb(BreadcrumbMixerThread, 1002);
  char text[512];
  FormatThreadTimeoutText(FilePreviewThread, text, sizeof text);
  EXPECT_STREQ(text,
               "The following error has occurred:\n\nTimeout in File Preview Thread\n\n"
               "Error Code:  I0113 - 1:03EA - S1542\n\n"
               "Program execution should continue as normal but you are advised to save a "
               "separate copy of the song in case of further problems.\n\n");
  for (int16_t slot = 0; slot < BreadcrumbSlotCount; ++slot) SetBreadcrumb(slot, 0);
}

class TrackHoldTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    for (WorkerThread& t : WorkerThreads) t.lockDepth = 0;
    MakeTrack(0, 0, "drums.wav");  // a sample track with its file
    MakeTrack(1, 1);               // a MIDI track
  }
  void TearDown() override {
    for (WorkerThread& t : WorkerThreads) t.lockDepth = 0;
    for (auto& holds : MixerTrackHolds) holds = 0;
    for (auto& holds : FileTrackHolds) holds = 0;
    SongFixture::TearDown();
  }
  static int Depth(int thread) { return WorkerThreads[thread].lockDepth.load(); }
};

TEST_F(TrackHoldTest, OnlySampleTracksAndTheWholeSongHoldTheFileThread) {
  LockFileThreadForTrack(1);
  EXPECT_EQ(Depth(FileThread), 0);
  EXPECT_EQ(FileTrackHolds[1], 1);
  LockFileThreadForTrack(0);
  EXPECT_EQ(Depth(FileThread), 1);
  LockFileThreadForTrack(-1);
  EXPECT_EQ(Depth(FileThread), 2);
  EXPECT_EQ(FileLockWaiting.load(), 0);
  UnlockFileThreadForTrack(-1);
  UnlockFileThreadForTrack(0);
  UnlockFileThreadForTrack(1);
  EXPECT_EQ(Depth(FileThread), 0);
  EXPECT_EQ(FileTrackHolds[1], 0);
}

TEST_F(TrackHoldTest, AHeldTrackLeavesTheMixerFreeForEveryOtherTrack) {
  HoldTrackFromMixer(0);
  EXPECT_EQ(MixerTrackHolds[0].load(), 1);
  EXPECT_EQ(Depth(MixerThread), 0);  // the first hold takes the full lock only for a moment
  HoldTrackFromMixer(0);
  EXPECT_EQ(MixerTrackHolds[0].load(), 2);
  // With the track held, an edit of it needs no full lock.
  LockMixerForTrack(0);
  EXPECT_EQ(Depth(MixerThread), 0);
  UnlockMixerForTrack(0);
  // Another track's edit does.
  LockMixerForTrack(1);
  EXPECT_EQ(Depth(MixerThread), 1);
  UnlockMixerForTrack(1);
  ReleaseTrackToMixer(0);
  ReleaseTrackToMixer(0);
  ReleaseTrackToMixer(0);  // one release too many changes nothing
  EXPECT_EQ(MixerTrackHolds[0].load(), 0);
  EXPECT_EQ(Depth(MixerThread), 0);
  // The whole song takes and releases the full lock.
  HoldTrackFromMixer(-1);
  EXPECT_EQ(Depth(MixerThread), 1);
  ReleaseTrackToMixer(-1);
  EXPECT_EQ(Depth(MixerThread), 0);
}

// The stop's hold of the whole Mixer: natively it takes the depth and leaves the abort request
// down (the request raised while it waits for a running step is shown under Wine,
// TheStopRaisesTheAbortWhileItWaitsForTheMixer).
TEST_F(TrackHoldTest, TheStopHoldsTheWholeMixerAndLeavesNoAbortBehind) {
  MixAbortRequested.store(1);  // a request left by an earlier stop does not stay
  LockMixerForStop();
  EXPECT_EQ(MixAbortRequested.load(), 0);
  EXPECT_EQ(Depth(MixerThread), 1);
  UnlockMixerForTrack(-1);
  EXPECT_EQ(Depth(MixerThread), 0);
}

TEST_F(TrackHoldTest, PairsHoldTheirThreadsAndAReleaseWithoutHoldStaysAtZero) {
  LockPreviewThreads(0);
  EXPECT_EQ(Depth(PreviewThread), 1);
  EXPECT_EQ(Depth(FilePreviewThread), 1);
  UnlockPreviewThreads(1);
  EXPECT_EQ(Depth(PreviewThread), 0);
  EXPECT_EQ(Depth(FilePreviewThread), 1);
  UnlockPreviewThreads(2);
  UnlockPreviewThreads(0);
  EXPECT_EQ(Depth(PreviewThread), 0);
  EXPECT_EQ(Depth(FilePreviewThread), 0);
  HoldEngine();
  HoldEngine();
  EXPECT_EQ(EngineHoldCount.load(), 2);
  ReleaseEngine();
  ReleaseEngine();
  ReleaseEngine();
  EXPECT_EQ(EngineHoldCount.load(), 0);
}

TEST_F(TrackHoldTest, AReportHaltsEveryThreadUntilItIsEnabledAgain) {
  HaltWorkerThreadsForReport();
  for (const WorkerThread& t : WorkerThreads) EXPECT_EQ(t.timedOut.load(), 1);
  EnableWorkerThread(FilePreviewThread);
  EXPECT_EQ(WorkerThreads[FilePreviewThread].timedOut.load(), 0);
  EXPECT_EQ(WorkerThreads[FilePreviewThread].active.load(), 1);
  EXPECT_EQ(Depth(FilePreviewThread), 0);
  DisableWorkerThread(FilePreviewThread);
  EXPECT_EQ(WorkerThreads[FilePreviewThread].active.load(), 0);
  for (WorkerThread& t : WorkerThreads) t.timedOut = 0;
}

}  // namespace
