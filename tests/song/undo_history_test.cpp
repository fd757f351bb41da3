#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/heaps.h"
#include "app/menu_state.h"
#include "base/preferences.h"
#include "browser/track_length.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "song/undo_snapshot.h"
#include "engine/memory_budget.h"
#include "sequencer/note_lists.h"
#include "tests/song/song_file_state.h"
#include "songview/track_grouping.h"
#include "tests/support/song_fixture.h"
#include "songview/main_surface.h"
#include "ui/recording_surface.h"

namespace {

using corvina_test::SongFixture;

class UndoHistoryTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    UndoMemoryBudget = 64u << 20;
    ASSERT_TRUE(ResizeBarGrid(12, false));
    MakeTrack(0, 1, "piano.mdf");
  }
  void TearDown() override {
    ClearUndoHistory();
    SetUndoAllocationHook(nullptr);
    MixColumnMode = 0;
    TimingColumnMode = 1;
    SongFixture::TearDown();
  }

  // One undoable edit of a track's volume, as an editor makes it.
  static void SetVolume(int track, int volume) {
    BeginUndoableChange(static_cast<int16_t>(track), 4);
    Track(track).Volume = static_cast<uint8_t>(volume);
    CommitUndoableChange(static_cast<int16_t>(track));
  }
};

TEST(UndoBudgetTest, FollowsPhysicalMemoryAndTheSetting) {
  struct Case {
    uint32_t memoryMB;
    int undoSize;
    uint32_t budgetMB;
  } cases[] = {
      {512, 2, 32}, {8, 0, 1},   {512, 0, 8},   {512, 1, 16}, {512, 3, 64},
      {512, 7, 16}, {512, -1, 16}, {0, 2, 1},    {16, 3, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UndoBudgetForMemory(c.memoryMB, c.undoSize), c.budgetMB << 20)
        << c.memoryMB << " MB, setting " << c.undoSize;
}

TEST(UndoBudgetTest, SetUndoMemoryBudgetTakesTheMemoryBudgetsFigure) {
  uint32_t saved = TotalMemoryMB;
  TotalMemoryMB = 512;
  SetUndoMemoryBudget(2);
  EXPECT_EQ(UndoMemoryBudget, 32u << 20);
  TotalMemoryMB = 8;
  SetUndoMemoryBudget(0);
  EXPECT_EQ(UndoMemoryBudget, 1u << 20);
  TotalMemoryMB = saved;
}

TEST_F(UndoHistoryTest, UndoAndRedoWalkTheSameSteps) {
  SetVolume(0, 10);
  SetVolume(0, 20);
  SetVolume(0, 30);
  ASSERT_EQ(UndoRing.count, 3);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 20);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 10);
  EXPECT_EQ(RedoStack.count, 2);
  ApplyUndoStep(1);
  EXPECT_EQ(Track(0).Volume, 20);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 10);
  ApplyUndoStep(1);
  ApplyUndoStep(1);
  EXPECT_EQ(Track(0).Volume, 30);
  EXPECT_FALSE(RedoStepExists());
  // Empty stores do nothing.
  ApplyUndoStep(1);
  EXPECT_EQ(Track(0).Volume, 30);
}

TEST_F(UndoHistoryTest, ANewEditEmptiesTheRedoStack) {
  SetVolume(0, 10);
  SetVolume(0, 20);
  ApplyUndoStep(0);
  ASSERT_TRUE(RedoStepExists());
  SetVolume(0, 50);
  EXPECT_FALSE(RedoStepExists());
  EXPECT_EQ(UndoRing.count, 2);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 10);
}

TEST_F(UndoHistoryTest, The129thStepOverwritesTheOldest) {
  for (int v = 1; v <= 129; ++v) SetVolume(0, v);
  EXPECT_EQ(UndoRing.count, 128);
  for (int i = 0; i < 128; ++i) ApplyUndoStep(0);
  // The step of the first edit (back to 0) was overwritten: the song stops after it.
  EXPECT_EQ(Track(0).Volume, 1);
  EXPECT_FALSE(UndoStepExists());
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 1);
}

TEST_F(UndoHistoryTest, TrimmingFreesTheOldestAndLeaves126) {
  for (int v = 1; v <= 128; ++v) SetVolume(0, v);
  ASSERT_EQ(UndoRing.count, 128);
  uint32_t step = static_cast<uint32_t>(UndoRing.slots[0].SnapshotSize);
  ASSERT_GT(step, 0u);
  ASSERT_EQ(UndoMemoryUsed, 128 * step);
  // With the oldest slot reused, 127 steps remain; the budget lets 125 of them stay.
  UndoMemoryBudget = 125 * step + step / 2;
  SetVolume(0, 200);
  EXPECT_EQ(UndoRing.count, 126);
  EXPECT_LT(UndoMemoryUsed, UndoMemoryBudget + step);
  // The redo steps the undos make count against the budget too: room for them.
  UndoMemoryBudget = 1u << 30;
  // Every step the count covers still holds its snapshot, the newest first.
  for (int i = 0; i < 126; ++i) {
    ASSERT_TRUE(UndoStepExists()) << i;
    ApplyUndoStep(0);
  }
  EXPECT_EQ(Track(0).Volume, 128 - 125);
  EXPECT_FALSE(UndoStepExists());
}

TEST_F(UndoHistoryTest, TheNewestStepIsNeverTrimmed) {
  SetVolume(0, 1);
  SetVolume(0, 2);
  UndoMemoryBudget = 1;
  SetVolume(0, 3);
  EXPECT_EQ(UndoRing.count, 2);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 2);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 1);
  EXPECT_FALSE(UndoStepExists());
}

TEST_F(UndoHistoryTest, ATrackStepRestoresEverythingOfTheTrack) {
  TrackRecord& r = MakeTrack(2, 2, "synth.dll");
  r.Volume = 90;
  SetNotes(2, {{0, 36}, {8, 40}, {8, 41}, {16, 36}});
  ASSERT_TRUE(ReserveTrackStepEntries(2, 2));
  BlocksOfTrack(2).Controls[0].position = 384;
  BlocksOfTrack(2).Controls[0].value = 7;
  BlocksOfTrack(2).Controls[1].position = 768;
  BlocksOfTrack(2).Controls[1].value = 9;
  r.ControlCount = 2;
  BlocksOfTrack(2).PluginState = HeapAllocZero(GeneralHeap, 40);
  std::memset(BlocksOfTrack(2).PluginState, 0x5A, 40);
  r.PluginStateLength = 40;
  GridRow(3)[2] = 1;
  GridRow(4)[2] = 2;
  UpdateLastUsedTrack();
  std::string before = song_file_test::ModelState();

  BeginUndoableChange(2, 36);
  ClearTrackNotes(2);
  ClearTrackControlEvents(2);
  GridRow(3)[2] = 0;
  GridRow(4)[2] = 0;
  std::memset(BlocksOfTrack(2).PluginState, 0, 40);
  r.Volume = 5;
  CommitUndoableChange(2);
  std::string after = song_file_test::ModelState();
  ASSERT_TRUE(after != before);

  ApplyUndoStep(0);
  EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::ModelState(), before), "same");
  EXPECT_EQ(song_file_test::SongImage().size() > 0, true);
  ApplyUndoStep(1);
  EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::ModelState(), after), "same");
}

TEST_F(UndoHistoryTest, AnUndoneTrackStepLeavesAFreshPendingSnapshot) {
  SetVolume(0, 10);
  SetVolume(0, 20);
  ApplyUndoStep(0);
  ASSERT_EQ(Track(0).Volume, 10);
  // Selecting the track again commits the pending snapshot: it must hold the restored state,
  // so that no step appears that would put the undone value back.
  CommitUndoableChange(0);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 10);
}

TEST_F(UndoHistoryTest, SongSettingsStepsRestoreTheSettingsBlock) {
  SongSettings.MasterVolume = 200;
  BeginUndoableChange(UndoSongLevelRow, 9);
  SongSettings.MasterVolume = 50;
  CommitUndoableChange(UndoSongLevelRow);
  ApplyUndoStep(0);
  EXPECT_EQ(SongSettings.MasterVolume, 200);
  ApplyUndoStep(1);
  EXPECT_EQ(SongSettings.MasterVolume, 50);
}

// Undoing a tempo brings the sample tracks' lengths back with it, as the edit itself changed them.
TEST_F(UndoHistoryTest, UndoingTheSongTempoRefreshesTheSampleTrackLengths) {
  SongHead.FixedTempoFlag = 1;
  SongSettings.SongTempo = 12000;
  TrackRecord& loop = MakeTrack(1, 0, "loop.wav");
  loop.LengthFactor = 1.0f / 6.0f;  // two bars at 120 BPM
  RefreshAllTrackSounds();
  ASSERT_EQ(loop.SoundLength, 2000);
  BeginUndoableChange(UndoSongLevelRow, 7);
  SongSettings.SongTempo = 6000;
  CommitUndoableChange(UndoSongLevelRow);
  RefreshAllTrackSounds();
  ASSERT_EQ(Track(1).SoundLength, 1000);
  ApplyUndoStep(0);
  EXPECT_EQ(SongSettings.SongTempo, 12000);
  EXPECT_EQ(Track(1).SoundLength, 2000);
  ApplyUndoStep(1);
  EXPECT_EQ(Track(1).SoundLength, 1000);
}

// The song-level cells show the tempo the undo and the redo put back at once.
TEST_F(UndoHistoryTest, UndoingTheSongTempoRedrawsTheSongCells) {
#ifdef _WIN32
  GTEST_SKIP() << "the recording surface stands for the main window in the native build only";
#endif
  SongHead.FixedTempoFlag = 1;
  SongSettings.SongTempo = 12000;
  BeginUndoableChange(UndoSongLevelRow, 7);
  SongSettings.SongTempo = 9050;
  CommitUndoableChange(UndoSongLevelRow);
  RecordingSurface window;
  NativeMainSurface = &window;
  auto shown = [&] {
    std::string texts;
    for (const DrawOp& op : window.OpsOf(DrawOp::TextOp)) texts += op.text + "|";
    return texts;
  };
  ApplyUndoStep(0);
  std::string afterUndo = shown();
  window.ops.clear();
  ApplyUndoStep(1);
  std::string afterRedo = shown();
  NativeMainSurface = nullptr;
  EXPECT_NE(afterUndo.find("120.00|"), std::string::npos) << afterUndo;
  EXPECT_NE(afterRedo.find("90.50|"), std::string::npos) << afterRedo;
}

TEST_F(UndoHistoryTest, TheTempoStepOfABarIsSkippedUnderAFixedTempo) {
  SongHead.FixedTempoFlag = 0;
  SetCurrentBar(7);
  BeginUndoableChange(UndoSongLevelRow, 7);
  ASSERT_EQ(PendingSnapshot.bar, 7);
  GridRow(7)[GridTempoCell] = 14000;
  CommitUndoableChange(UndoSongLevelRow);
  BeginUndoableChange(UndoSongLevelRow, 7);
  GridRow(7)[GridTempoCell] = 15000;
  CommitUndoableChange(UndoSongLevelRow);

  SongHead.FixedTempoFlag = 1;
  ApplyUndoStep(0);
  EXPECT_EQ(GridRow(7)[GridTempoCell], 15000) << "not applied under a fixed tempo";
  EXPECT_EQ(UndoRing.count, 1) << "but taken off the store";

  SongHead.FixedTempoFlag = 0;
  SetCurrentBar(2);  // the cursor moved: the redo step still names bar 7
  ApplyUndoStep(0);
  EXPECT_EQ(GridRow(7)[GridTempoCell], 0);
  // The skipped step left 15000 in place; that is what the redo step holds, still for bar 7.
  ApplyUndoStep(1);
  EXPECT_EQ(GridRow(7)[GridTempoCell], 15000);
  EXPECT_EQ(GridRow(2)[GridTempoCell], 0);
}

TEST_F(UndoHistoryTest, AFailedAllocationClearsTheHistoryAndTheEditGoesOn) {
  SetVolume(0, 10);
  SetVolume(0, 20);
  ASSERT_EQ(UndoRing.count, 2);
  SetUndoAllocationHook([](uint32_t) { return false; });
  SetVolume(0, 30);
  EXPECT_EQ(Track(0).Volume, 30);
  EXPECT_FALSE(UndoStepExists());
  EXPECT_EQ(UndoMemoryUsed, 0u);
  SetUndoAllocationHook(nullptr);
  RecordBarUndo(0, 0, 0, 5);
  EXPECT_EQ(UndoRing.count, 1);
}

// The opposite step of an undo or a redo is recorded before the step is restored. When that
// recording cannot be allocated the history is cleared, and the restore must still read the
// step's own block, not a freed one (the sanitizer build stops on the read otherwise).
TEST_F(UndoHistoryTest, AStepWhoseOppositeCannotBeRecordedIsStillRestored) {
  for (int which : {0, 1}) {
    for (bool wholeSong : {false, true}) {
      SCOPED_TRACE(std::string(which ? "redo" : "undo") + (wholeSong ? ", whole song" : ", track"));
      ClearUndoHistory();
      Track(0).Volume = 40;
      std::string before = song_file_test::ModelState();
      if (wholeSong) {
        RecordBarUndo(0, 0, 0, 4);
        Track(0).Volume = 90;
      } else {
        SetVolume(0, 90);
      }
      std::string after = song_file_test::ModelState();
      if (which == 1) {
        ApplyUndoStep(0);
        ASSERT_EQ(Track(0).Volume, 40);
        ASSERT_TRUE(RedoStepExists());
      }
      SetUndoAllocationHook([](uint32_t) { return false; });
      ApplyUndoStep(which);
      SetUndoAllocationHook(nullptr);
      EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::ModelState(), which ? after : before),
                "same");
      EXPECT_FALSE(UndoStepExists());
      EXPECT_FALSE(RedoStepExists());
      EXPECT_EQ(UndoMemoryUsed, 0u);
    }
  }
}

// An undo near the budget trims while it records its redo step: the steps under the one undone
// keep their snapshots and stay in the count.
TEST_F(UndoHistoryTest, TrimmingDuringAnUndoKeepsTheStepsThatStillHoldSnapshots) {
  SetVolume(0, 10);
  SetVolume(0, 20);
  SetVolume(0, 30);
  const int newest = (UndoRing.next + UndoSlotCount - 1) % UndoSlotCount;
  uint32_t step = static_cast<uint32_t>(UndoRing.slots[newest].SnapshotSize);
  ASSERT_GT(step, 0u);
  UndoMemoryBudget = 2 * step;  // the undo's redo snapshot trims the oldest step
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 20);
  EXPECT_EQ(UndoRing.count, 1);
  ASSERT_TRUE(UndoStepExists());
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 10);
  EXPECT_FALSE(UndoStepExists());
  UndoMemoryBudget = 64u << 20;
  ApplyUndoStep(1);
  ApplyUndoStep(1);
  EXPECT_EQ(Track(0).Volume, 30);
}

// A change of a track beyond the table, which cannot grow to hold it, takes no snapshot: there is
// no record to read (the sanitizer build stops on the read otherwise), and the history stays.
size_t g_refused_table_bytes = 0;
bool RefuseTheGrownTable(int, size_t bytes) { return bytes == g_refused_table_bytes; }

TEST_F(UndoHistoryTest, AChangeOfATrackTheTableCannotHoldTakesNoSnapshot) {
  SetVolume(0, 10);
  const int16_t count = UndoRing.count;
  const int16_t row = static_cast<int16_t>(SongHead.TrackCount);
  g_refused_table_bytes = sizeof(TrackRecord) * static_cast<size_t>(row + 2 + 1);
  SetHeapFailureHook(RefuseTheGrownTable);
  BeginUndoableChange(row, 4);
  SetHeapFailureHook(nullptr);
  EXPECT_LE(SongHead.TrackCount, row);
  EXPECT_EQ(PendingSnapshot.block, nullptr);
  EXPECT_EQ(PendingSnapshot.row, -1);
  CommitUndoableChange(row);
  EXPECT_EQ(UndoRing.count, count);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).Volume, 0);
}

TEST_F(UndoHistoryTest, NothingIsRecordedWhileSuspended) {
  UndoSuspended = 1;
  SetVolume(0, 10);
  RecordBarUndo(0, 0, 0, 4);
  RecordUndoMarker(0, 1, 1, 0);
  UndoSuspended = 0;
  EXPECT_FALSE(UndoStepExists());
}

TEST_F(UndoHistoryTest, ClearUndoHistoryFreesEverything) {
  SetVolume(0, 10);
  SetVolume(0, 20);
  ApplyUndoStep(0);
  RecordBarUndo(0, 0, 0, 4);
  ASSERT_GT(UndoMemoryUsed, 0u);
  ClearUndoHistory();
  EXPECT_FALSE(UndoStepExists());
  EXPECT_FALSE(RedoStepExists());
  EXPECT_EQ(UndoMemoryUsed, 0u);
  EXPECT_EQ(PendingSnapshot.row, -1);
  for (const UndoEntry& e : UndoRing.slots) EXPECT_EQ(e.Snapshot, nullptr);
}

TEST_F(UndoHistoryTest, ALevelColumnChangeIsRecodedOnNoteTracksOnly) {
  struct Case {
    int kind;
    int16_t mode;
    int16_t action;
    int expected;
  } cases[] = {
      {1, 1, 4, 149}, {1, 2, 4, 150}, {1, 3, 4, 145}, {1, 0, 4, 4},  {1, 2, 3, 151},
      {1, 3, 3, 146}, {1, 1, 3, 3},   {3, 2, 4, 4},   {3, 3, 3, 3},
  };
  for (const Case& c : cases) {
    MakeTrack(4, c.kind, c.kind == 3 ? "" : "bass.mdf");
    MixColumnMode = c.mode;
    BeginUndoableChange(4, c.action);
    EXPECT_EQ(PendingSnapshot.action, c.expected) << c.kind << " " << c.mode << " " << c.action;
  }
  MakeTrack(4, 1, "bass.mdf");
  struct Timing {
    int16_t mode;
    int expected;
  } timing[] = {{0, 144}, {1, 39}, {2, 147}, {3, 148}};
  for (const Timing& t : timing) {
    TimingColumnMode = t.mode;
    BeginUndoableChange(4, 39);
    EXPECT_EQ(PendingSnapshot.action, t.expected) << t.mode;
  }
}

TEST_F(UndoHistoryTest, ATrackMarkerUndoRemovesTheTracksAndRedoBringsThemBack) {
  MakeTrack(1, 0, "a.wav");
  MakeTrack(2, 0, "b.wav");
  std::string before = song_file_test::SongImage();
  // Two empty tracks opened at 1, the way a paste opens its tracks.
  ASSERT_TRUE(GrowTrackTable(4, false));
  for (int t = 3; t >= 1; --t) MoveTrackRecord(static_cast<int16_t>(t + 2), static_cast<int16_t>(t));
  ResetTrackRecord(1);
  ResetTrackRecord(2);
  MakeTrack(1, 1, "new1.mdf");
  MakeTrack(2, 1, "new2.mdf");
  RecordUndoMarker(0, 1, 2, 0);
  std::string after = song_file_test::SongImage();
  ApplyUndoStep(0);
  EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::SongImage(), before), "same");
  EXPECT_STREQ(Track(1).FileName, "a.wav");
  ApplyUndoStep(1);
  EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::SongImage(), after), "same");
}

TEST_F(UndoHistoryTest, ARecordedStepIsNamedByItsRecodedAction) {
  MakeTrack(4, 1, "bass.mdf");
  MixColumnMode = 2;
  SetVolume(4, 33);
  char out[80] = "";
  DescribeUndoStep(out, 0);
  EXPECT_STREQ(out, "Track 5 Bass change");
  MakeTrack(5, 3, "");
  Track(5).SubKind = 125;
  SetVolume(5, 44);
  DescribeUndoStep(out, 0);
  EXPECT_STREQ(out, "Track 6 Delay Repeat change");
}

// The live insert-copy (action 29) duplicates the selected bars and moves the selection onto the
// copy: its undo moves the selection back, its redo onto the copy again, but only while the
// selection still lies where the step left it.
TEST_F(UndoHistoryTest, AnInsertCopyStepMovesTheSelectionBackAndForth) {
  for (bool userMovedIt : {false, true}) {
    SCOPED_TRACE(userMovedIt ? "selection moved by the user" : "selection on the copy");
    ClearUndoHistory();
    GridRow(8)[0] = 0;
    SelectionFirstBar = 4;
    SelectionLastBar = 7;
    RecordBarUndo(0, 0, 0, 29);
    GridRow(8)[0] = 1;  // the copy
    SelectionFirstBar = 8;
    SelectionLastBar = 11;
    if (userMovedIt) SelectionFirstBar = SelectionLastBar = 2;
    ApplyUndoStep(0);
    EXPECT_EQ(GridRow(8)[0], 0);
    EXPECT_EQ(SelectionFirstBar, userMovedIt ? 2 : 4);
    EXPECT_EQ(SelectionLastBar, userMovedIt ? 2 : 7);
    ApplyUndoStep(1);
    EXPECT_EQ(GridRow(8)[0], 1);
    EXPECT_EQ(SelectionFirstBar, userMovedIt ? 2 : 8);
    EXPECT_EQ(SelectionLastBar, userMovedIt ? 2 : 11);
  }
  SelectionFirstBar = SelectionLastBar = -1;
}

}  // namespace
