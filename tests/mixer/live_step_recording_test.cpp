// Live step recording of an effect track while the song plays: a controller value becomes a step
// at the heard position (through the play layout), rounded down to the track's step size, clears
// what lies up to a bar ahead, gives the bar an effect value to play under, and the effect curve
// the engine mixes from then holds the value.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/output_devices.h"
#include "engine/transport_timing.h"
#include "mixer/mixer_control.h"
#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "songview/grid_cells.h"
#include "tests/support/song_fixture.h"

namespace {

uint32_t LiveStepClock = 1000;
uint32_t LiveStepClockNow() { return LiveStepClock; }
uint32_t LiveStepHeardBytes = 0;
bool LiveStepMme(uint32_t* bytes) {
  *bytes = LiveStepHeardBytes;
  return true;
}

class LiveStepRecording : public corvina_test::SongFixture {
 protected:
  static constexpr int kTrack = 1;
  void SetUp() override {
    SongFixture::SetUp();
    ResizeBarGrid(16, false);
    MakeTrack(0, 0, "drums.wav");
    TrackRecord& e = MakeTrack(kTrack, 3);
    e.SubKind = 6;
    e.PatternSource = 2;
    e.PatternResolution = 32;
    MixBuffersPerBar = 1;
    LiveStepClock = 1000;
    LiveStepHeardBytes = 0;
    SetEngineClock(LiveStepClockNow);
    SetOutputPositionSource({nullptr, nullptr, LiveStepMme});
    OutputRunning = 1;
    OutputBits = 16;
    ResetPositionBookkeeping();
    LayOutRows({0, 1, 2, 3});
    IsPlaying = 1;
  }
  void TearDown() override {
    IsPlaying = 0;
    OutputRunning = 0;
    ResetPositionBookkeeping();
    SetOutputPositionSource({});
    SetEngineClock(nullptr);
    ClearPlayLayout();
    SongFixture::TearDown();
  }
  // The output has played up to a tick of a song bar (16-bit stereo frames); a fresh reading, as
  // after a restart, so that it may lie before the last.
  static void Hear(int songBar, int tick) {
    ResetPositionBookkeeping();
    const int64_t frames = BarStarts[songBar] + SamplesPerBar(PlayOrder[songBar]) * tick / 384 + 1;
    LiveStepHeardBytes = static_cast<uint32_t>(frames * 4);
    LiveStepClock += 100;
    ASSERT_EQ(ReadOutputPosition(0), 1);
  }
  static int16_t StepAt(int32_t position) { return GetStepEntryValue(kTrack, position); }
};

TEST_F(LiveStepRecording, TheValueLandsOnTheStepHeardRoundedDownToTheStepSize) {
  struct Case {
    int resolution, songBar, tick;
    int32_t expected;  // bar x 384 + the tick of the step
  } cases[] = {
      {32, 0, 0, 0},
      {32, 2, 100, 2 * 384 + 96},  // 12 ticks a step
      {32, 3, 383, 3 * 384 + 372},
      {24, 1, 100, 384 + 96},      // 16 ticks a step
      {24, 1, 95, 384 + 80},
      {96, 2, 7, 2 * 384 + 4},     // 4 ticks a step
  };
  for (const Case& c : cases) {
    FreeTrackStepEntries(kTrack);
    Track(kTrack).ControlCount = 0;
    Track(kTrack).PatternResolution = static_cast<int16_t>(c.resolution);
    Hear(c.songBar, c.tick);
    RecordLiveStepValue(kTrack, 77);
    EXPECT_EQ(Track(kTrack).ControlCount, 1) << c.resolution << " steps, bar " << c.songBar << " tick " << c.tick;
    EXPECT_EQ(StepAt(c.expected), 77) << c.resolution << " steps, bar " << c.songBar << " tick " << c.tick;
  }
}

TEST_F(LiveStepRecording, TheLoopedRowIsTheOneHeardNotTheSongBar) {
  LayOutRows({4, 5, 4, 5});
  Hear(2, 200);
  RecordLiveStepValue(kTrack, 40);
  EXPECT_EQ(StepAt(4 * 384 + 192), 40) << "song bar 2 plays row 4";
}

TEST_F(LiveStepRecording, WhatLiesUpToABarAheadGivesWay) {
  const int32_t at = 2 * 384 + 96;
  for (int32_t p : {at - 12, at, at + 12, at + 200, at + 383, at + 384}) SetStepEntry(kTrack, p, 10, 0);
  Hear(2, 96);
  RecordLiveStepValue(kTrack, 90);
  EXPECT_EQ(StepAt(at - 12), 10) << "the step before stays";
  EXPECT_EQ(StepAt(at), 90);
  EXPECT_EQ(StepAt(at + 12), -1);
  EXPECT_EQ(StepAt(at + 200), -1);
  EXPECT_EQ(StepAt(at + 383), -1);
  EXPECT_EQ(StepAt(at + 384), 10) << "a whole bar on, the old steps play again";
  EXPECT_EQ(Track(kTrack).ControlCount, 3);
}

TEST_F(LiveStepRecording, ABarWithoutAValueInForceGetsTheFullDepth) {
  Hear(2, 0);
  RecordLiveStepValue(kTrack, 64);
  EXPECT_EQ(GetGridCell(2, kTrack), EffectCellValueBase + 127);
  EXPECT_EQ(GetGridCell(1, kTrack), 0);
  // With a value in force earlier, the grid is left as it is.
  SetGridCell(2, kTrack, 0);
  SetGridCell(0, kTrack, static_cast<int16_t>(EffectCellValueBase + 50));
  Hear(3, 0);
  RecordLiveStepValue(kTrack, 64);
  EXPECT_EQ(GetGridCell(3, kTrack), 0);
  EXPECT_EQ(GetGridCell(0, kTrack), EffectCellValueBase + 50);
}

TEST_F(LiveStepRecording, TheRecordedStepsPlayBackInTheEffectCurve) {
  Hear(1, 0);
  RecordLiveStepValue(kTrack, 100);
  Hear(1, 192);
  RecordLiveStepValue(kTrack, 20);
  EXPECT_EQ(Track(kTrack).LengthInBars, 2) << "the sequence now reaches bar 1";
  float curve[EffectCurveTicks];
  ASSERT_TRUE(GetEffectCurve(kTrack, 1, curve, -1));
  EXPECT_FLOAT_EQ(curve[0], 100.0f);
  EXPECT_FLOAT_EQ(curve[191], 100.0f);
  EXPECT_FLOAT_EQ(curve[192], 20.0f);
  EXPECT_FLOAT_EQ(curve[383], 20.0f);
}

TEST_F(LiveStepRecording, NothingIsWrittenWhileStoppedOrOffTheLayout) {
  Hear(1, 0);
  IsPlaying = 0;
  RecordLiveStepValue(kTrack, 100);
  EXPECT_EQ(Track(kTrack).ControlCount, 0);
  IsPlaying = 1;
  RecordLiveStepValue(0, 100);  // a sample track takes no steps
  EXPECT_EQ(Track(0).ControlCount, 0);
  LayOutRows({PlayOrderCountIn, 1});
  Hear(0, 100);
  RecordLiveStepValue(kTrack, 100);
  EXPECT_EQ(Track(kTrack).ControlCount, 0) << "a count-in bar has no row";
}

}  // namespace
