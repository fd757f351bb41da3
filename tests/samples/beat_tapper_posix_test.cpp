// The beat tapper on a real WAV file with a scripted clock and preview: the least-squares fit,
// taps at a steady tempo with a few ms of jitter giving the tempo and the first downbeat, the
// count-in, ignored key releases and repeats, the tables that stop storing when full, too few taps
// and Esc leaving the track as it was, and too short a sound refused with its message.
#include "samples/beat_tapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "browser/track_length.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "samples/progress_dialog.h"
#include "samples/progress_dialog_posix.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "tests/samples/stream_fixture.h"

namespace {

constexpr int kRate = 44100;

// The scripted engine: the heard position follows a millisecond clock, the sound began at
// position 0 and sounds until it is stopped.
int64_t g_tapNowMs = 0;
bool g_tapSounding = false;
int g_tapStops = 0;
bool g_tapPlayWorks = true;

bool ScriptedPlay(int16_t) {
  g_tapSounding = g_tapPlayWorks;
  return g_tapPlayWorks;
}
bool ScriptedSounding() { return g_tapSounding; }
void ScriptedStop() {
  ++g_tapStops;
  g_tapSounding = false;
}
int64_t ScriptedPosition() { return g_tapNowMs * kRate / 1000; }
int64_t ScriptedSoundStart() { return 0; }

const BeatTapperServices kScripted{nullptr, ScriptedPlay, ScriptedSounding, ScriptedStop, ScriptedPosition,
                                   ScriptedSoundStart};

// A few ms of jitter that does not average out by accident: -4 .. +4 ms.
int Jitter(int i) {
  static const int kJitter[] = {3, -2, 4, -4, 1, -3, 2, 0, -1, 4, -2, 3, -4, 1};
  return kJitter[i % 14];
}

class BeatTapperTest : public stream_test::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    ResetProgressView();
    SetBeatTapperServices(&kScripted);
    g_tapNowMs = 0;
    g_tapSounding = false;
    g_tapStops = 0;
    g_tapPlayWorks = true;
    PlaybackRateIndex = 3;
    SongSettings.SongTempo = 12000;
    savedLatency_ = DeviceLatencyMs;
    DeviceLatencyMs = 0;
  }
  void TearDown() override {
    if (BeatTapper.Active) FinishBeatTapper();
    SetBeatTapperServices(nullptr);
    DeviceLatencyMs = savedLatency_;
    NoteWindowTrack = -1;
    ResetProgressView();
    StreamTest::TearDown();
  }

  // A mono 16-bit sample track of some seconds, made the current track.
  TrackRecord& SampleTrack(double seconds) {
    stream_test::WavShape shape;
    shape.data.assign(static_cast<size_t>(seconds * kRate) * 2, '\0');
    wavPath_ = Write("loops\\loop.wav", stream_test::MakeWav(shape));
    TrackRecord& r = MakeTrack(2, 0, wavPath_.c_str());
    NoteWindowTrack = 2;
    return r;
  }

  void Tap(int64_t atMs, int key = 'A') {
    g_tapNowMs = atMs;
    EXPECT_EQ(HandleBeatTap(key, 1, 0), 1);
    EXPECT_EQ(HandleBeatTap(key, 0, 0), 1);  // the release is taken and ignored
  }
  // Ticks of the main timer while the clock runs on, until the tapper ends (at most 10 s).
  void TickUntilDone() {
    for (int i = 0; i < 200 && BeatTapper.Active; ++i) {
      g_tapNowMs += 50;
      BeatTapperTick();
    }
  }

  std::string wavPath_;
  int16_t savedLatency_ = 0;
};

TEST(FitTapLine, LeastSquaresThroughTapNumberAndTime) {
  struct Case {
    std::vector<float> x;
    float intercept, slope;
  };
  const Case cases[] = {
      {{0, 500, 1000, 1500, 2000}, 0.0f, 500.0f},
      {{100, 350, 600, 850}, 100.0f, 250.0f},
      // Symmetric jitter around 400 ms beats: the line goes through the middle.
      {{10, 390, 790, 1210}, 0.0f, 400.0f},
      {{7}, 7.0f, 0.0f},
  };
  for (const Case& c : cases) {
    std::vector<float> y;
    for (size_t i = 0; i < c.x.size(); ++i) y.push_back(static_cast<float>(i));
    float intercept = -1, slope = -1;
    FitTapLine(y.data(), c.x.data(), static_cast<int>(c.x.size()), &intercept, &slope);
    EXPECT_NEAR(slope, c.slope, 1e-3) << c.x.size();
    EXPECT_NEAR(intercept, c.intercept, 1e-3) << c.x.size();
  }
}

// The sound's beats lie at 250 ms + k x 500 ms; the user counts in on the first four and taps on
// the following ones, each a few ms off.
TEST_F(BeatTapperTest, SteadyTapsWithJitterGiveTheTempoAndTheFirstDownbeat) {
  struct Case {
    int16_t latencyMs;
    double downbeatMs;
  };
  for (const Case c : {Case{0, 250.0}, Case{20, 230.0}}) {
    SCOPED_TRACE(c.latencyMs);
    TrackRecord& r = SampleTrack(12.0);
    r.SampleTempo = 9000;
    r.WindowEnd = 300000;
    DeviceLatencyMs = c.latencyMs;
    g_tapStops = 0;
    ProgressView = ProgressDialogView{};
    StartBeatTapper();
    ASSERT_TRUE(BeatTapper.Active);
    EXPECT_EQ(r.SampleTempo, 0);
    EXPECT_EQ(r.WindowEnd, 0);
    EXPECT_STREQ(ProgressView.caption, "Beat Tapper...");
    EXPECT_STREQ(ProgressView.mainText, "Waiting for input...");
    int beat = 0;
    for (; beat < 4; ++beat) {
      Tap(250 + 500 * beat + Jitter(beat));
      EXPECT_EQ(std::string(ProgressView.mainText), "Beat " + std::to_string(beat + 1));
    }
    // The count-in is not timed.
    EXPECT_EQ(BeatTapper.Taps, 0);
    Tap(250 + 500 * beat + Jitter(beat));
    ++beat;
    EXPECT_EQ(BeatTapper.Taps, 1);
    EXPECT_STREQ(ProgressView.mainText, "Beat 5");
    for (; beat < 24; ++beat) Tap(250 + 500 * beat + Jitter(beat));
    EXPECT_EQ(BeatTapper.Taps, 20);
    EXPECT_EQ(std::string(ProgressView.mainText).rfind("Tempo = 1", 0), 0u) << ProgressView.mainText;
    // Silence for more than four beats stops the sound; the next tick finishes.
    TickUntilDone();
    EXPECT_FALSE(BeatTapper.Active);
    EXPECT_EQ(g_tapStops, 1);
    EXPECT_EQ(ProgressDialogState.Dialog, nullptr);
    EXPECT_NEAR(r.SampleTempo, 12000, 10);  // 120 BPM within 0.1
    EXPECT_NEAR(static_cast<int32_t>(r.WindowStart), c.downbeatMs * kRate / 1000, 5.0 * kRate / 1000);
    EXPECT_EQ(LoadFileTempo(wavPath_.c_str()), r.SampleTempo);
    EXPECT_EQ(BeatTapper.Times, nullptr);
  }
}

TEST_F(BeatTapperTest, RepeatsAndReleasesAreNotTaps) {
  SampleTrack(12.0);
  StartBeatTapper();
  ASSERT_TRUE(BeatTapper.Active);
  constexpr intptr_t kRepeat = static_cast<intptr_t>(1) << 30;
  for (int i = 0; i < 4; ++i) Tap(500 * i);
  g_tapNowMs = 2000;
  EXPECT_EQ(HandleBeatTap('A', 1, 0), 1);
  EXPECT_EQ(HandleBeatTap('A', 1, kRepeat), 1);
  EXPECT_EQ(HandleBeatTap('A', 1, kRepeat), 1);
  EXPECT_EQ(HandleBeatTap('A', 0, 0), 1);
  EXPECT_EQ(BeatTapper.Taps, 1);
  // A MIDI note comes as key 0.
  g_tapNowMs = 2500;
  EXPECT_EQ(HandleBeatTap(0, 1, 0), 1);
  EXPECT_EQ(BeatTapper.Taps, 2);
  // Not tapping, keys are the caller's.
  ProgressDialogState.Cancel.store(1);
  BeatTapperTick();
  EXPECT_FALSE(BeatTapper.Active);
  EXPECT_EQ(HandleBeatTap('A', 1, 0), 0);
}

// Mend: the tables hold 10,000 timed taps; later taps are taken but not stored.
TEST_F(BeatTapperTest, MoreTapsThanTheTablesHoldStopStoring) {
  SampleTrack(12.0);
  StartBeatTapper();
  ASSERT_TRUE(BeatTapper.Active);
  for (int i = 0; i < 4; ++i) Tap(500 * i);
  const int total = BeatTapTableSize + 50;
  for (int i = 0; i < total; ++i) {
    g_tapNowMs = 2000 + 500LL * i;
    ASSERT_EQ(HandleBeatTap('A', 1, 0), 1);
  }
  EXPECT_EQ(BeatTapper.Taps, BeatTapTableSize);
  // Taps exactly 500 ms apart.
  EXPECT_STREQ(ProgressView.mainText, "Tempo = 120.00");
  EXPECT_EQ(BeatTapper.Times[BeatTapTableSize - 1], 2000 + 500 * (BeatTapTableSize - 1));
  // The taps not stored still keep the tapping going.
  g_tapNowMs += 300;
  BeatTapperTick();
  EXPECT_TRUE(BeatTapper.Active);
  EXPECT_EQ(g_tapStops, 0);
  TickUntilDone();
  EXPECT_FALSE(BeatTapper.Active);
  EXPECT_EQ(Track(2).SampleTempo, 12000);
}

TEST_F(BeatTapperTest, TooFewTapsOrEscLeaveTheTrackAsItWas) {
  TrackRecord& r = SampleTrack(12.0);
  // A window start past the first bar stays where it is while tapping.
  r.WindowStart = 100000;
  r.WindowEnd = 400000;
  r.SampleTempo = 9000;
  StartBeatTapper();
  ASSERT_TRUE(BeatTapper.Active);
  EXPECT_EQ(r.WindowStart, 100000);
  for (int i = 0; i < 8; ++i) Tap(500 * i);
  TickUntilDone();
  EXPECT_FALSE(BeatTapper.Active);
  EXPECT_EQ(r.WindowStart, 100000);
  EXPECT_EQ(r.WindowEnd, 400000);
  EXPECT_EQ(r.SampleTempo, 9000);
  EXPECT_EQ(ProgressDialogState.Dialog, nullptr);

  // Esc during the tapping: cancelled at the next tick, the sound stopped.
  g_tapStops = 0;
  StartBeatTapper();
  ASSERT_TRUE(BeatTapper.Active);
  for (int i = 0; i < 10; ++i) Tap(10000 + 500 * i);
  EXPECT_EQ(HandleBeatTap(27, 1, 0), 1);
  BeatTapperTick();
  EXPECT_FALSE(BeatTapper.Active);
  EXPECT_EQ(g_tapStops, 1);
  EXPECT_EQ(r.WindowStart, 100000);
  EXPECT_EQ(r.WindowEnd, 400000);
  EXPECT_EQ(r.SampleTempo, 9000);
}

TEST_F(BeatTapperTest, ASoundShorterThanFourBarsIsRefused) {
  // 7.9 s: less than 4 bars of 2 s at 120 BPM.
  SampleTrack(7.9);
  StartBeatTapper();
  EXPECT_FALSE(BeatTapper.Active);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].title, "Beat Tapper");
  EXPECT_EQ(Messages[0].text.rfind("The beat tapper can only be used with audio samples which are at least 4 bars long.", 0), 0u);
  EXPECT_EQ(ProgressView.opened, 0);
  // From a window start 4 s in, even 10 s are too short.
  Messages.clear();
  TrackRecord& r = SampleTrack(10.0);
  r.WindowStart = 4 * kRate;
  StartBeatTapper();
  EXPECT_FALSE(BeatTapper.Active);
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_EQ(r.WindowStart, 4 * kRate);
}

TEST_F(BeatTapperTest, WithoutASoundThatPlaysTheTapperEndsAtTheNextTick) {
  TrackRecord& r = SampleTrack(12.0);
  r.SampleTempo = 9000;
  g_tapPlayWorks = false;
  StartBeatTapper();
  BeatTapperTick();
  EXPECT_FALSE(BeatTapper.Active);
  EXPECT_EQ(r.SampleTempo, 9000);
  EXPECT_EQ(ProgressDialogState.Dialog, nullptr);
}

}  // namespace
