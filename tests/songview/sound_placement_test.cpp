#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/message_dialog.h"
#include "song/song_model.h"
#include "songview/grid_cells.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "tests/support/song_fixture.h"

namespace {

class SoundPlacementTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    MakeTrack(0, 0, "C:\\loops\\four.wav").Steps = 36;  // a 4-bar sound
    ASSERT_TRUE(ResizeBarGrid(20, false));
  }
  // The cells of track 0 from bar `from`, `n` of them.
  static std::vector<int> Cells(int from, int n, int track = 0) {
    std::vector<int> out;
    for (int b = from; b < from + n; ++b) out.push_back(GetGridCell(b, track));
    return out;
  }
  static void SetCells(int from, std::initializer_list<int> cells, int track = 0) {
    int b = from;
    for (int v : cells) GridRow(b++)[track] = static_cast<int16_t>(v);
  }
};

TEST_F(SoundPlacementTest, GridCellsOutsideTheGridReadZero) {
  GridRow(3)[5] = 9;
  EXPECT_EQ(GetGridCell(3, 5), 9);
  EXPECT_EQ(GetGridCell(-1, 5), 0);
  EXPECT_EQ(GetGridCell(20, 5), 0);
}

TEST_F(SoundPlacementTest, WritingTheLastBarGrowsTheGridToBarPlusTwo) {
  SetGridCell(19, 4, 7);  // the last bar
  EXPECT_EQ(SongHead.BarCount, 21);
  EXPECT_EQ(GetGridCell(19, 4), 7);
  SetGridCell(10, 4, 3);  // inside: no growth
  EXPECT_EQ(SongHead.BarCount, 21);
  SetGridCell(40, GridTempoCell, 12000);
  EXPECT_EQ(SongHead.BarCount, 42);
  EXPECT_EQ(GetGridCell(40, GridTempoCell), 12000);
  EXPECT_EQ(GetGridCell(39, GridTempoCell), 0);  // growth is zero-filled
}

TEST_F(SoundPlacementTest, RunsArePlacedAndRemoved) {
  EXPECT_EQ(TrackSoundBars(0), 4);
  EXPECT_EQ(PlaceSound(3, 0), 1);
  EXPECT_EQ(Cells(2, 6), (std::vector<int>{0, 1, 2, 3, 4, 0}));
  // Inside a run nothing is removed: a new run starts there.
  EXPECT_EQ(PlaceSound(5, 0), 1);
  EXPECT_EQ(Cells(2, 8), (std::vector<int>{0, 1, 2, 1, 2, 3, 4, 0}));
  // Removing that start lets the cut run go on to its natural end.
  EXPECT_EQ(PlaceSound(5, 0), 1);
  EXPECT_EQ(Cells(2, 8), (std::vector<int>{0, 1, 2, 3, 4, 0, 0, 0}));
  // Removing the first start clears the run.
  EXPECT_EQ(PlaceSound(3, 0), 1);
  EXPECT_EQ(Cells(2, 8), (std::vector<int>(8, 0)));
}

TEST_F(SoundPlacementTest, PlacementStopsBeforeAStartOrAMarker) {
  SetCells(5, {1, 2, 3, 4});
  PlaceSound(3, 0);
  EXPECT_EQ(Cells(3, 6), (std::vector<int>{1, 2, 1, 2, 3, 4}));
  SetCells(12, {-2});
  PlaceSound(10, 0);
  EXPECT_EQ(Cells(10, 4), (std::vector<int>{1, 2, -2, 0}));
}

TEST_F(SoundPlacementTest, StopMarkerClearsTheRestOfTheRun) {
  SetCells(2, {1, 2, 3, 4, 0, 1});
  SetStopCell(0, 3);
  EXPECT_EQ(Cells(2, 6), (std::vector<int>{1, -2, 0, 0, 0, 1}));
  // A marker is not overwritten by a run placed before it.
  PlaceSound(1, 0);
  EXPECT_EQ(GetGridCell(3, 0), -2);
}

TEST_F(SoundPlacementTest, PlacementGrowsTheGrid) {
  EXPECT_EQ(PlaceSound(18, 0), 1);
  EXPECT_EQ(SongHead.BarCount, 24);  // bar + 4 bars + 2
  EXPECT_EQ(Cells(18, 4), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(SoundPlacementTest, PlacementOnTheLiveEditCopy) {
  std::vector<int16_t> copy(SongHead.BarCount + 1000, 0);
  LiveEditRow = {copy.data(), 0, static_cast<int32_t>(copy.size())};
  PlaceSound(2, 0);
  LiveEditRow = {nullptr, -1, 0};
  EXPECT_EQ(GetGridCell(2, 0), 0);
  EXPECT_EQ(copy[2], 1);
  EXPECT_EQ(copy[5], 4);
}

TEST_F(SoundPlacementTest, RelayFollowsANewRunLength) {
  SetCells(0, {1, 2, 3, 4, 0, 1, 2, 3, 4, 0});
  Track(0).Steps = 34;  // now 2 bars
  RelayTrackSoundCells(0);
  EXPECT_EQ(Cells(0, 10), (std::vector<int>{1, 2, 0, 0, 0, 1, 2, 0, 0, 0}));
  RelayTrackSoundCellsTo(0, 3, 0);
  EXPECT_EQ(Cells(0, 10), (std::vector<int>{1, 2, 3, 0, 0, 1, 2, 3, 0, 0}));
  // Single Bar Edit tracks keep their cells.
  Track(0).SingleBarEdit = 1;
  RelayTrackSoundCellsTo(0, 1, 0);
  EXPECT_EQ(GetGridCell(1, 0), 2);
}

TEST_F(SoundPlacementTest, RoundedRelayKeepsShortenedRuns) {
  Track(0).Kind = 1;  // a sequence track: its run length is its length in bars
  Track(0).FileName[0] = 0;
  Track(0).LengthInBars = 4;
  SetCells(0, {1, 2, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0});
  RelayTrackSoundCellsRounded(0, 4, 2);
  EXPECT_EQ(Cells(0, 12), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0, 1, 2, 3, 4}));
}

TEST_F(SoundPlacementTest, GridCellsOfATrack) {
  EXPECT_EQ(TrackHasGridCells(0), 0);
  SetCells(7, {-2});
  EXPECT_EQ(TrackHasGridCells(0), 1);
}

class InsertTracksTest : public corvina_test::SongFixture {};

TEST_F(InsertTracksTest, OpensRoomAndMovesTracksDown) {
  MakeTrack(0, 1);
  MakeTrack(1, 3);
  GridRow(0)[1] = 5;
  MakeTrack(2, 1);
  ASSERT_EQ(InsertEmptyTracks(1, 2), 1);
  EXPECT_TRUE(IsTrackUsed(0));
  EXPECT_FALSE(IsTrackUsed(1));
  EXPECT_FALSE(IsTrackUsed(2));
  EXPECT_EQ(Track(3).Kind, 3);
  EXPECT_EQ(GridRow(0)[3], 5);
  EXPECT_EQ(GridRow(0)[1], 0);
  EXPECT_EQ(Track(4).Kind, 1);
  EXPECT_EQ(SongHead.HighestUsedTrack, 4);
}

TEST_F(InsertTracksTest, LastSlotInUseMovesNothing) {
  GrowTrackTable(998, false);
  MakeTrack(998, 1);
  MakeTrack(10, 1);
  EXPECT_EQ(HasRoomForEmptyTracks(10, 1), 0);
  EXPECT_EQ(InsertEmptyTracks(10, 1), 0);
  EXPECT_TRUE(IsTrackUsed(10));
  EXPECT_EQ(HasRoomForEmptyTracks(11, 2), 1);
  EXPECT_EQ(InsertEmptyTracks(11, 2), 1);  // tracks 11 and 12 are free already
  EXPECT_TRUE(IsTrackUsed(10));
  EXPECT_TRUE(IsTrackUsed(998));
}

TEST_F(InsertTracksTest, RefusedWithoutFreeTracks) {
  GrowTrackTable(998, false);
  for (int t = 0; t < MaxTrackCount; ++t) MakeTrack(t, 1);
  Track(500).Kind = 0;  // one free track only
  EXPECT_EQ(HasRoomForEmptyTracks(0, 2), 0);
  EXPECT_EQ(InsertEmptyTracks(0, 2), 0);
  EXPECT_EQ(InsertEmptyTracks(-1, 1), 0);
}

TEST_F(InsertTracksTest, RoomIsCheckedBeforeAnythingMoves) {
  MakeTrack(0, 1);
  MakeTrack(1, 3);
  EXPECT_EQ(HasRoomForEmptyTracks(0, 3), 1);
  EXPECT_EQ(Track(0).Kind, 1);  // the check changes nothing
  EXPECT_EQ(SongHead.TrackCount, 3);
}

class TempoEstimateTest : public corvina_test::SongFixture {
 protected:
  // The length measure of a 16-bit stereo sound of that many frames at 44100 Hz, as the sample
  // probe reports it: tempo x measure is the sound's length in thousandths of a bar.
  static float MeasureOfFrames(int32_t frames) {
    TrackStream s{};
    s.Format.Channels = 2;
    s.Format.BitsPerSample = 16;
    s.Format.SampleRate = 44100;
    s.ReadLength = frames * 4;
    return SampleLengthFactor(&s);
  }
  // Frames of a sound of that many beats (4 to a bar) at a tempo in hundredths of a BPM.
  static int32_t FramesOfBeats(int beats, int tempo) {
    return static_cast<int32_t>(44100LL * 60 * 100 * beats / tempo);
  }
};

TEST_F(TempoEstimateTest, TheSoundsLengthInBarsMovesTowardsPowersOfTwo) {
  struct Case {
    int beatsAt120;  // the sound's length in beats at 120 BPM
    int songTempo;
    float tempo;     // the estimate
    int bars;        // the bars it lasts at that tempo
  } cases[] = {
      // 8 beats at 120 BPM are 2 bars (b = 2) and estimate 120 BPM.
      {8, 12000, 12000.0f, 2},
      // At 60 BPM the same sound holds 1 bar: 60 BPM is below 90, so the bars double.
      {8, 6000, 12000.0f, 2},
      // 1 bar: at 120 BPM it is that.
      {4, 12000, 12000.0f, 1},
      // 5 bars move to 6, then to 8, on the side of the song tempo: 192 BPM (counted in beats,
      // 20 would move to 24 and give 144 BPM).
      {20, 12000, 19200.0f, 8},
      // 6 bars move to a multiple of four on the side of the song tempo.
      {24, 12000, 16000.0f, 8},
      // At 70 BPM the 3 bars of 120 BPM last 1.75, so 2: 80 BPM is too slow, doubled to 4 bars.
      {12, 7000, 16000.0f, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beatsAt120 << " beats at 120 BPM, song tempo " << c.songTempo);
    SongSettings.SongTempo = static_cast<uint16_t>(c.songTempo);
    const float L = MeasureOfFrames(FramesOfBeats(c.beatsAt120, 12000));
    int bars = 0;
    EXPECT_NEAR(EstimateTempoFromLength(c.songTempo * L, L, &bars), c.tempo, 0.5f);
    EXPECT_EQ(bars, c.bars);
  }
}

TEST_F(TempoEstimateTest, AFastSoundOfTwoBarsOrMoreIsHalved) {
  // 2 bars at 250 BPM: halved to 1 bar at 125 BPM.
  SongSettings.SongTempo = 25000;
  const float L = MeasureOfFrames(FramesOfBeats(8, 25000));
  int bars = 0;
  EXPECT_NEAR(EstimateTempoFromLength(25000 * L, L, &bars), 12500.0f, 0.5f);
  EXPECT_EQ(bars, 1);
}

TEST_F(TempoEstimateTest, ClipboardIsReallocated) {
  EXPECT_EQ(AllocGridClipboard(4096), 1);
  ASSERT_NE(GridClipboard, nullptr);
  EXPECT_EQ(GridClipboard[4095], 0);
}

}  // namespace
