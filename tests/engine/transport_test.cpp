// The transport commands over the bar engine with a recording output: start and stop, the cue
// before a start from the space bar, the song cursor and follow-play.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/main_timer.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "songview/song_view.h"
#include "tests/engine/play_fixture.h"
#include "ui/drawing.h"

namespace corvina_test {
namespace {

int g_answer = AnswerOk;
std::string g_asked;
int Answer(const char* text, const char* title, unsigned) {
  g_asked = std::string(title) + ": " + text;
  return g_answer;
}

uint32_t g_now = 100000;
uint32_t Now() { return g_now; }
bool g_mouseDown = false;
bool MouseDown() { return g_mouseDown; }

class TransportTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    MakeSampleTrack(0, 33);
    TestCache::SetSound(0, 1, Constant(88200, 1000.0f));
    for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
    LoopButtonState = 0;
    SetMessageAnswerHook(Answer);
    g_asked.clear();
    g_answer = AnswerOk;
    SetTimerClock(Now);
    SetMouseButtonProbe(MouseDown);
    g_mouseDown = false;
  }
  void TearDown() override {
    StopPlay(0);
    CueSongSetting = 0;
    KeyboardStart = 0;
    SetTimerClock(nullptr);
    SetMouseButtonProbe(nullptr);
    SetMessageAnswerHook(nullptr);
    PlayFixture::TearDown();
  }
};

TEST_F(TransportTest, StartPlaysFromTheCursorAndStopCloses) {
  SetCurrentBar(2);
  StartPlay(0);
  ASSERT_EQ(IsPlaying, 1);
  EXPECT_TRUE(Output().open);
  EXPECT_EQ(PlayStartRow.load(), 2);
  EXPECT_EQ(Output().writes, 2);  // the first two buffers are mixed before the outputs run
  EXPECT_EQ(WorkerThreads[MixerThread].active.load(), 1);
  EXPECT_EQ(EngineHoldCount.load(), 0);
  for (const WorkerThread& t : WorkerThreads) EXPECT_EQ(t.lockDepth.load(), 0) << t.name;
  StartPlay(0);  // already playing: nothing more
  EXPECT_EQ(Output().writes, 2);
  SetCurrentBeat(3);
  StopPlay(1);
  EXPECT_EQ(IsPlaying, 0);
  EXPECT_FALSE(Output().open);
  EXPECT_EQ(CurrentBeat, 1);  // the cursor goes back to beat 1
  EXPECT_EQ(WorkerThreads[MixerThread].active.load(), 0);
  for (const WorkerThread& t : WorkerThreads) EXPECT_EQ(t.lockDepth.load(), 0) << t.name;
}

TEST_F(TransportTest, AStartThatCannotOpenLeavesPlaybackStopped) {
  SetOutputDeviceCalls(nullptr);  // the device layer, with a device that is not there
  AudioDevices.DeviceOut[0] = 40;
  StartPlay(0);
  EXPECT_EQ(IsPlaying, 0);
  EXPECT_EQ(WorkerThreads[MixerThread].active.load(), 0);
  EXPECT_EQ(EngineHoldCount.load(), 0);
}

// An output that fails while the start mixes its first buffers: the fault ends the start.
bool g_throwOpen = false;
int g_throwCloses = 0;
int16_t ThrowOpen(int16_t, int16_t) {
  g_throwOpen = true;
  return 1;
}
void ThrowResume() {}
void ThrowClose(int16_t) {
  g_throwOpen = false;
  ++g_throwCloses;
}
void ThrowWrite(int16_t, int32_t, int16_t) { throw std::runtime_error("device fault"); }
int16_t ThrowRecycle(int32_t) { return 0; }
void ThrowSmooth(int32_t, int16_t) {}
const OutputDeviceCalls kThrowingOutput = {ThrowOpen, ThrowResume, ThrowClose, ThrowWrite, ThrowRecycle, ThrowSmooth};

TEST_F(TransportTest, AStartEndedByAFaultReleasesTheEngineAndTheNextStartPlays) {
  g_throwCloses = 0;
  SetOutputDeviceCalls(&kThrowingOutput);
  StartPlay(0);
  EXPECT_EQ(IsPlaying, 0);
  EXPECT_EQ(EngineHoldCount.load(), 0);
  for (const WorkerThread& t : WorkerThreads) EXPECT_EQ(t.lockDepth.load(), 0) << t.name;
  EXPECT_EQ(OfflineRenderActive.load(), 0);
  EXPECT_FALSE(g_throwOpen);
  EXPECT_EQ(FloatMixArea, nullptr);
  // The next start plays.
  UseRecordingOutput();
  StartPlay(0);
  ASSERT_EQ(IsPlaying, 1);
  EXPECT_EQ(Output().writes, 2);
}

TEST_F(TransportTest, CueOnSongStartAsksBeforeASpaceBarStart) {
  CueSongSetting = 1;
  KeyboardStart = 1;
  g_answer = AnswerCancel;
  StartPlay(1);
  EXPECT_EQ(g_asked, "Cue on Song Start: Press OK or start a midi input device to begin playback.");
  EXPECT_EQ(IsPlaying, 0);  // Cancel stops it again at once
  EXPECT_FALSE(Output().open);
  EXPECT_EQ(CueWaiting.load(), 0);

  g_asked.clear();
  g_answer = AnswerOk;
  StartPlay(1);
  EXPECT_FALSE(g_asked.empty());
  EXPECT_EQ(IsPlaying, 1);
  StopPlay(0);

  g_asked.clear();
  KeyboardStart = 0;  // a start from elsewhere is not cued
  StartPlay(1);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(IsPlaying, 1);
}

TEST_F(TransportTest, TheCursorTimeFollowsBarBeatAndTempo) {
  struct Case {
    int bar, beat, tempo, seconds;
  } cases[] = {{0, 1, 12000, 0}, {0, 3, 12000, 1}, {1, 1, 12000, 2}, {3, 4, 6000, 15}, {1862, 3, 12000, 3725}};
  for (const Case& c : cases) EXPECT_EQ(PositionSecondsAt(c.bar, c.beat, c.tempo), c.seconds) << c.bar;
  SongSettings.SongTempo = 12000;
  SetCurrentBar(4);
  EXPECT_EQ(CurrentBeat, 1);
  EXPECT_EQ(PositionSeconds, 8);
  SetCurrentBeat(2);
  EXPECT_EQ(PositionSeconds, 8);  // 8.5 s shows as 8
}

class FollowPlayTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    SongPanels.visibleBars = 8;
    FirstVisibleBar = 0;
    FollowPlay = 1;
  }
};

TEST_F(FollowPlayTest, TheViewAdvancesByTheVisibleBarsLessOne) {
  struct Case {
    int visible, first, cursor, after;
  } cases[] = {
      {8, 0, 7, 0},    // in view: nothing moves
      {8, 0, 8, 7},    // past the last visible bar: the last one stays in view as the first
      {8, 7, 20, 14},  // one step at a time
      {8, 10, 4, 4},   // before the view: the cursor's bar becomes the first
      {1, 5, 6, 6},    // one visible bar: by one
  };
  for (const Case& c : cases) {
    SongPanels.visibleBars = c.visible;
    FirstVisibleBar = static_cast<int16_t>(c.first);
    CurrentBar = static_cast<int16_t>(c.cursor);
    FollowPlayTick();
    EXPECT_EQ(FirstVisibleBar, c.after) << c.first << " " << c.cursor;
  }
}

TEST_F(FollowPlayTest, FollowPlayComesBackTwentySecondsAfterAScroll) {
  SetFollowState(0);  // a manual scroll at g_now
  CurrentBar = 30;
  g_now += 20000;
  FollowPlayTick();
  EXPECT_EQ(FollowPlay, 0);
  EXPECT_EQ(FirstVisibleBar, 0);
  g_now += 1;
  g_mouseDown = true;  // not while the button is held
  FollowPlayTick();
  EXPECT_EQ(FollowPlay, 0);
  g_mouseDown = false;
  FollowPlayTick();
  EXPECT_EQ(FollowPlay, 1);
  EXPECT_EQ(FirstVisibleBar, 7);
}

TEST_F(FollowPlayTest, NothingMovesDuringATrackAudition) {
  AuditionState = 1;
  CurrentBar = 30;
  FollowPlayTick();
  EXPECT_EQ(FirstVisibleBar, 0);
  AuditionState = 0;
}

}  // namespace
}  // namespace corvina_test
