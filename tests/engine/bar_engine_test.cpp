// The bar engine natively: songs played bar by bar into a recording output, the play layout with
// loops, count-in and tempo changes, the audition and the selection advance.
#include "engine/bar_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/main_window.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "mixer/song_mixer.h"
#include "songview/grid_cells.h"
#include "songview/song_view.h"
#include "tests/engine/play_fixture.h"

namespace {

using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::TestCache;

class BarEngineTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    UseVariableTempo(16);
    bar = SamplesPerBar(0);
  }
  // A one-bar sound on track 0 in the given rows.
  void SoundInRows(int first, int last) {
    MakeSampleTrack(0, 33);
    TestCache::SetSound(0, 1, Impulse(bar, 1000.0f));
    for (int row = first; row <= last; ++row) SetCell(row, 0, 1);
  }
  // Sounds in rows 0 to lastRow, the loop button on and bars first to last selected, with the
  // song cursor at bar 0, at the given division.
  void LoopedSelection(uint16_t division, int lastRow, int16_t first, int16_t last) {
    MixBuffersPerBar = division;
    SoundInRows(0, lastRow);
    LoopButtonState = 1;
    SelectionFirstBar = first;
    SelectionLastBar = last;
    CurrentBar = 0;
  }
  // Four used rows on track 0, each with its own sound (bar b begins at 1000 x (b + 1)), and a
  // fifth sound for row 4; played into bar 1 at four buffers a bar.
  bool StartFourBarsOfTheirOwnSounds() {
    MixBuffersPerBar = 4;
    MakeSampleTrack(0, 33);
    for (int row = 0; row < 5; ++row) {
      TestCache::SetSound(0, row + 1, Impulse(bar, 1000.0f * (row + 1)));
      SetCell(row, 0, static_cast<int16_t>(row < 4 ? row + 1 : 0));
    }
    if (!Start()) return false;
    for (int i = 0; i < 1000 && Output().positions.size() < 6; ++i) Step();
    return Output().positions.size() == 6u;
  }
  // Stops and forgets what a case played, for the next case.
  void EndCase() {
    Stop();
    Posted().clear();
    Output() = {};
    TestCache::Clear();
  }
  int64_t bar = 0;
};

TEST_F(BarEngineTest, AThreeBarSongPlaysItsBarsAndEnds) {
  for (uint16_t division : {1, 4}) {
    SCOPED_TRACE(division);
    MixBuffersPerBar = division;
    SoundInRows(0, 2);
    ASSERT_TRUE(Play());
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Posted()[0], SongEndMessage);
    EXPECT_EQ(PlayOrder[0], 0);
    EXPECT_EQ(PlayOrder[2], 2);
    EXPECT_EQ(PlayOrder[3], PlayOrderEnd);
    EXPECT_EQ(RecordedFrames(), 3 * bar);
    ASSERT_EQ(Output().positions.size(), 3u * division);
    for (size_t i = 0; i < Output().positions.size(); ++i) EXPECT_EQ(Output().positions[i], static_cast<int32_t>(i));
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(Left(b * bar), 1000) << b;
      EXPECT_EQ(Left(b * bar + 1), 0) << b;
    }
    // The Mixer stays held until the main window has handled the end.
    EXPECT_NE(WorkerThreads[MixerThread].lockDepth.load(), 0);
    Stop();
    Posted().clear();
    Output() = {};
    TestCache::Clear();
  }
}

// The song grows or shrinks at its end while it plays: the bars already laid out play once each,
// in order, and the song ends at its new last bar.
TEST_F(BarEngineTest, TheSongGrowingOrShrinkingWhilePlayingPlaysEachBarOnce) {
  const struct {
    const char* name;
    int changedRow;
    int16_t cell;
    int bars;
  } cases[] = {{"grows", 4, 5, 5}, {"shrinks", 3, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StartFourBarsOfTheirOwnSounds());  // into bar 1
    SetCell(c.changedRow, 0, c.cell);
    for (int i = 0; i < 100000 && Posted().empty(); ++i) Step();
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Posted()[0], SongEndMessage);
    EXPECT_EQ(RecordedFrames(), c.bars * bar);
    for (int b = 0; b < c.bars; ++b) EXPECT_EQ(Left(b * bar), 1000 * (b + 1)) << b;
    EndCase();
  }
}

// The Mixer takes where the song ends from the interface thread's note, never from the grid
// itself: a bar added at the end while playing plays once the main timer has noted it.
TEST_F(BarEngineTest, TheMixerTakesTheSongEndTheInterfaceNoted) {
  for (const bool noted : {false, true}) {
    SCOPED_TRACE(noted);
    ASSERT_TRUE(StartFourBarsOfTheirOwnSounds());
    SetCell(4, 0, 5);
    for (int i = 0; i < 100000 && Posted().empty(); ++i) {
      ReadPosition();
      if (noted) NoteSongEndWhilePlaying();
      MixerStep();
      LoadAheadStep();
    }
    EXPECT_EQ(RecordedFrames(), (noted ? 5 : 4) * bar);
    EndCase();
  }
}

// An output whose position goes backwards (a device that restarted) holds the Mixer and asks the
// main window to restart playback where it is, once; during a track audition it plays on.
TEST_F(BarEngineTest, AnOutputThatGoesBackwardsAsksForARestartInPlace) {
  for (const int16_t audition : {0, 1}) {
    SCOPED_TRACE(audition);
    MixBuffersPerBar = 4;
    SoundInRows(0, 7);
    ASSERT_TRUE(Start());
    for (int i = 0; i < 1000 && Output().positions.size() < 6; ++i) Step();
    ASSERT_TRUE(Posted().empty());
    AuditionState = audition;
    LastHeardPosition = CurrentPlayBuffer() + 3;  // heard further on before
    MixerStep();
    if (audition) {
      EXPECT_TRUE(Posted().empty());
      EXPECT_EQ(WorkerThreads[MixerThread].lockDepth.load(), 0);
    } else {
      ASSERT_EQ(Posted().size(), 1u);
      EXPECT_EQ(Posted()[0], RestartInPlaceMessage);
      EXPECT_NE(WorkerThreads[MixerThread].lockDepth.load(), 0);
      MixerStep();  // held: nothing more
      EXPECT_EQ(Posted().size(), 1u);
    }
    AuditionState = 0;
    EndCase();
  }
}

TEST_F(BarEngineTest, ALoopedSelectionRepeatsUpToTheLastEntryAndThenRestarts) {
  SoundInRows(0, 9);
  LoopButtonState = 1;
  SelectionFirstBar = 4;
  SelectionLastBar = 7;
  CurrentBar = 4;
  ASSERT_TRUE(Start());
  EXPECT_EQ(PlayStartRow.load(), 4);
  for (int i : {0, 1, 2, 3, 4, 5, 4097, 8190, 8191}) EXPECT_EQ(PlayOrder[i], 4 + i % 4) << i;
  EXPECT_EQ(BarStarts[8191], int64_t{8191} * bar);
  // Playing goes round the loop.
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_TRUE(Posted().empty());
  EXPECT_GE(RecordedFrames(), 8 * bar);
  // At the limit of the play order the engine asks for a restart at the current bar.
  PreparedEnd = MaxPlayedBars;
  NextMixPosition = MaxPlayedBars;
  MixerStep();
  ASSERT_EQ(Posted().size(), 1u);
  EXPECT_EQ(Posted()[0], RestartAtBarMessage);
}

TEST_F(BarEngineTest, TwoCountInBarsComeFirst) {
  SoundInRows(0, 2);
  CountInBars = 2;
  ASSERT_TRUE(Play());
  EXPECT_EQ(PlayOrder[0], PlayOrderCountIn);
  EXPECT_EQ(PlayOrder[1], PlayOrderCountIn);
  EXPECT_EQ(PlayOrder[2], 0);
  EXPECT_EQ(BarStarts[1], bar);
  EXPECT_EQ(BarStarts[2], 2 * bar);
  EXPECT_EQ(RecordedFrames(), 5 * bar);
  EXPECT_EQ(Left(0), 0);
  EXPECT_EQ(Left(2 * bar), 1000);
  EXPECT_EQ(Left(4 * bar), 1000);
}

TEST_F(BarEngineTest, ATempoCellChangesTheBarLength) {
  SoundInRows(0, 5);
  SetTempoCell(3, 6000);  // 60 BPM from row 3 on: bars twice as long
  PreparePlayRange(0);
  EXPECT_EQ(BarStarts[3], 3 * bar);
  EXPECT_EQ(BarStarts[4] - BarStarts[3], 2 * bar);
  EXPECT_EQ(BarStarts[6] - BarStarts[5], 2 * bar);
  ASSERT_TRUE(Play());
  EXPECT_EQ(RecordedFrames(), 3 * bar + 3 * 2 * bar);
  EXPECT_EQ(Left(3 * bar + 2 * bar), 1000);  // bar 4 starts after one long bar
  Stop();
  SongHead.FixedTempoFlag = 1;
  PreparePlayRange(0);
  EXPECT_EQ(BarStarts[4] - BarStarts[3], bar);
}

TEST_F(BarEngineTest, AnAuditionPlaysTheBarIntoWhichTheLastNoteRings) {
  TrackRecord& r = MakeSampleTrack(0, 16);
  r.LengthInBars = 4;
  SetNotes(0, {{3 * 32 + 28, 36}});
  Notes(0)[0].length = 480;  // a quarter bar from step 28: it ends at step 4 of bar 5
  StartTrackAudition(0, 0, 4, 0);
  EXPECT_EQ(AuditionState, 1);
  EXPECT_EQ(AuditionEndRow, 5);
  EXPECT_EQ(GetGridCell(0, 0), 1);
  EXPECT_EQ(GetGridCell(3, 0), 4);
  EXPECT_EQ(IsPlaying, 1);  // the audition's start of playback laid the range out
  EXPECT_EQ(PlayOrder[4], 4);
  EXPECT_EQ(PlayOrder[5], PlayOrderEnd);
  EndTrackAudition();
  EXPECT_EQ(AuditionState, 0);
  EXPECT_EQ(GetGridCell(0, 0), 0);  // the column is back as it was
  StartTrackAudition(0, 0, 4, 1);
  EXPECT_EQ(AuditionEndRow, 4);
  EXPECT_EQ(IsPlaying, 1);  // the audition's start of playback laid the range out
  EXPECT_EQ(PlayOrder[4], PlayOrderEnd);
  EndTrackAudition();
}

// While the Song Mixer records a looped selection, each pass near its end gets a fresh copy of
// the bars and the loop moves onto it; a loop that is only listened to stays as it is.
TEST_F(BarEngineTest, TheLoopedSelectionAdvancesNearItsEndOnlyWhileTheSongMixerRecords) {
  for (int16_t recording : {1, 0}) {
    LoopedSelection(4, 7, 0, 1);
    SongMixerRecording = recording;
    FirstVisibleBar = 0;
    const int bars = SongHead.BarCount;
    ASSERT_TRUE(Start());
    bool advanced = false;
    for (int i = 0; i < 200 && !advanced; ++i) {
      Step();
      const int64_t heard = GetInterpolatedOutputPosition();
      CurrentBar = static_cast<int16_t>(MapSongBar(CurrentPlayBuffer() / 4));
      const int16_t before = SelectionFirstBar;
      AdvanceSelectionWhilePlaying();
      if (SelectionFirstBar != before) {
        advanced = true;
        EXPECT_EQ(CurrentBar, 1);
        EXPECT_GE(PositionInBar384(heard) / 4, 72);
      }
    }
    Stop();
    SongMixerRecording = 0;
    if (!recording) {
      EXPECT_FALSE(advanced) << "a loop only listened to stays where it is";
      EXPECT_EQ(SongHead.BarCount, bars) << "and no bars are inserted";
      EXPECT_EQ(SelectionFirstBar, 0);
      continue;
    }
    ASSERT_TRUE(advanced);
    EXPECT_EQ(SelectionFirstBar, 2);
    EXPECT_EQ(SelectionLastBar, 3);
    EXPECT_EQ(FirstVisibleBar, 2);
  }
}

// The start prepares the look-ahead's 10 bars; with a preload share ("CacheLoad") it prepares the
// play range ahead (the 29 bars after the first of a 30-bar song), and a start without the
// progress display (as for a render) prepares only what the first two buffers need.
TEST_F(BarEngineTest, TheStartPreloadsThePlayRangeWithAPreloadShare) {
  MixBuffersPerBar = 1;
  MakeSampleTrack(0, 33);
  for (int row = 0; row < 30; ++row) {
    TestCache::SetSound(0, row + 1, Impulse(bar, 100.0f * (row + 1)));
    SetCell(row, 0, static_cast<int16_t>(row + 1));
  }
  struct Case {
    int16_t cacheLoad;
    int showProgress;
    int32_t preparedBars;
  };
  const Case cases[] = {{0, 1, 10}, {4, 1, 29}, {2, 1, 29}, {4, 0, 2}, {0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "CacheLoad " << c.cacheLoad << ", progress " << c.showProgress);
    CacheLoadSetting = c.cacheLoad;
    BufferSpeedSetting = 0;
    IsPlaying = static_cast<int16_t>(StartPlaybackEngine(c.showProgress));
    ASSERT_EQ(IsPlaying, 1);
    EXPECT_EQ(PreparedEnd.load(), c.preparedBars);
    EXPECT_EQ(LookAheadBars, 10);  // given back after the preload
    Stop();
  }
  CacheLoadSetting = 0;
}

// A looped selection laid out again while the song cursor lies outside it: a loop of it already
// laid out from the next bar goes on in phase (rows 3, 4, 2, ...), any other layout starts at the
// selection's first bar.
TEST_F(BarEngineTest, ALoopOfTheSelectionLaidOutAgainGoesOnInPhase) {
  struct Case {
    const char* name;
    std::vector<int16_t> laidOut;  // the play order from the next bar on
    std::vector<int16_t> after;
  };
  const Case cases[] = {
      {"the loop in phase", {3, 4, 2, 3, 4, 2, 3, 4}, {3, 4, 2, 3, 4, 2}},
      {"no loop", {5, 6, 7, 8, 9, 10, 11, 12}, {2, 3, 4, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopedSelection(1, 9, 2, 4);
    const int next = 5;
    for (size_t i = 0; i < c.laidOut.size(); ++i) PlayOrder[next + i] = c.laidOut[i];
    NextMixPosition = next;
    PreparePlayRange(-1);
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(PlayOrder[next + i], c.after[i]) << i;
    NextMixPosition = 0;
  }
  LoopButtonState = 0;
  SelectionFirstBar = SelectionLastBar = -1;
}

TEST_F(BarEngineTest, AStartThatCannotOpenTheOutputsLeavesNothing) {
  SoundInRows(0, 2);
  SetOutputDeviceCalls(nullptr);  // the device layer, with a device that is not there
  AudioDevices.DeviceOut[0] = 40;
  EXPECT_FALSE(Start());
  for (const MixBuffer& b : MixBuffers) EXPECT_EQ(b.pcm, nullptr);
  EXPECT_EQ(FloatMixArea, nullptr);
}

TEST_F(BarEngineTest, CellTests) {
  TrackRecord& r = MakeSampleTrack(0, 33);
  LayOutRows({0, 1, 2, 3, 4});
  SetCell(1, 0, 1);
  SetCell(2, 0, -2);
  EXPECT_EQ(PreviousCellRun(0, 2), -1);  // a stop ends the run
  EXPECT_EQ(PreviousCellRun(0, 0), -1);
  SetCell(2, 0, 2);
  EXPECT_EQ(PreviousCellRun(0, 2), 1);
  r.Intro = 32;
  int lead = 0;
  EXPECT_EQ(TrackLeadInBeforeBar(0, 0, &lead), 1);
  EXPECT_EQ(lead, 24);
  EXPECT_EQ(TrackLeadInBeforeBar(0, 1, &lead), 0);
  r.SkipEnd = 1;
  r.Steps = 34;  // a two-bar sound ends in its second bar
  EXPECT_EQ(TrackLeadInBeforeBar(0, 0, &lead), 2);
  EXPECT_EQ(TrackTailIntoNextBar(0, 2), 8);
  EXPECT_EQ(TrackTailIntoNextBar(0, 1), 0);
  r.Delay = 16;           // 16/128 of a bar late
  r.TimingOffset = -10;   // and 10 ms early
  EXPECT_EQ(TrackStartOffsetFrames(0, 0), bar * 16 / 32 / 4 - 441);
}

}  // namespace

namespace {

using corvina_test::PlayFixture;

class LongSongTest : public PlayFixture {};

TEST_F(LongSongTest, PositionsAndBarStartsPastSixteenAndThirtyTwoBits) {
  UseVariableTempo(4);
  SongSettings.SongTempo = 3000;  // 30 BPM: 352800 frames a bar
  MixBuffersPerBar = 16;
  MakeSampleTrack(0, 33);
  SetCell(0, 0, 1);
  LoopButtonState = 1;
  SelectionFirstBar = 0;
  SelectionLastBar = 0;
  CurrentBar = 0;
  ASSERT_TRUE(Start());
  // Bar starts of a long loop at a slow tempo pass 2^31 frames without wrapping.
  EXPECT_EQ(BarStarts[8191], int64_t{8191} * 352800);
  // A seam to smooth at a position beyond 16 bits is found there.
  const int32_t far = 40000;
  NextMixPosition = far;
  PreparedEnd = far + 16;
  RestartMark = far;
  const int smooths = Output().smooths;
  MixNextBuffer();
  EXPECT_EQ(Output().smooths, smooths + 1);
  EXPECT_EQ(RestartMark.load(), -1);
  EXPECT_EQ(Output().positions.back(), far);
}

}  // namespace
