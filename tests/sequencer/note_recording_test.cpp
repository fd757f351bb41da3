// Note recording without devices: the recording state as the recording playback leaves it (a
// 2-bar loop after a 1-bar count-in at 120 BPM and 44100 Hz, 88,200 frames a bar), the output
// position and the clock set by the test, and the keys played through the recorder. The notes land
// at their quantised steps, loop recording replaces the earlier pass, the bar count of mode 1 runs
// on, step entry moves on by its step size, and the take goes into the track as one step.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "engine/transport_timing.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "base/preferences.h"
#include "sequencer/common_keys.h"
#include "midi/midi_input.h"
#include "plugins/preset_audition.h"
#include "sequencer/note_window_combos.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/recording_playback.h"
#include "sequencer/track_windows.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/engine/engine_fixture.h"

namespace {

int64_t g_heard = 0;
uint32_t g_now = 1000;
int64_t HeardNow() { return g_heard; }
uint32_t ClockNow() { return g_now; }

constexpr int64_t kBar = 88200;
constexpr int64_t kStep = kBar / 32;  // 2756.25 frames: positions below are worked out from the bar

class NoteRecordingTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    ClearUndoHistory();
    TrackRecord& r = MakeTrack(0, 1);
    r.Steps = 16;
    r.NoteLengthInSteps = 1;
    r.OnePitch = 0;
    SongHead.HighestUsedTrack = 0;
    ASSERT_TRUE(ResizeBarGrid(8, false));
    GridRow(0)[0] = 1;
    GridRow(1)[0] = 2;
    SelectionFirstBar = 0;
    SelectionLastBar = 1;
    LayNoteView(0, 0, false);
    SetRecordingPositionSource(HeardNow);
    SetEngineClock(ClockNow);
    g_heard = 0;
    g_now = 1000;
    Begin(0);
  }
  void TearDown() override {
    RecordingPlayback.running.store(0);
    RecordingWithSong = 0;
    NoteRecordingActive = 0;
    NoteRecordingMode = -1;
    NoteRecordingTrack = -1;
    RecordingPosition = -1;
    RecordingChoice[0] = 4;
    RecordingChoice[1] = 0;
    ClearRecordedNotes();
    SetRecordingPositionSource(nullptr);
    SetEngineClock(nullptr);
    SelectionFirstBar = SelectionLastBar = -1;
    NoteWindowTrack = -1;
    ClearUndoHistory();
    EngineSongTest::TearDown();
  }
  // The state the start of recording leaves with the playback running.
  static void Begin(int mode) {
    BeginRecordingTake();
    NoteRecordingActive = 1;
    NoteRecordingMode = static_cast<int16_t>(mode);
    NoteRecordingTrack = 0;
    RecordingWithSong = mode == 2 ? 0 : 1;
    RecordingPlayback.running.store(1);
    RecordingPlayback.firstBar = 0;
    RecordingPlayback.lastBar = 1;
    RecordingPlayback.barCount = 2;
    RecordingPlayback.countIn = mode == 15 ? 0 : 1;
    RecordingPosition = mode == 2 ? 0 : -1;
  }
  // A key held from one heard position to another.
  static void Play(int key, int64_t from, int64_t to) {
    g_heard = from;
    RecordNoteInput(key, 100, 100);
    g_heard = to;
    g_now += 50;
    RecordNoteInput(key, 0, 0);
  }
  using Taken = std::tuple<int, int, int>;  // position, key, fine
  static std::vector<Taken> Take() {
    std::vector<Taken> out;
    for (int i = 0; i < RecordingBuffer.count; ++i)
      out.emplace_back(RecordingBuffer.notes[i].time, RecordingBuffer.notes[i].key, RecordingBuffer.notes[i].fine);
    return out;
  }
};

TEST_F(NoteRecordingTest, NotesLandAtTheirQuantisedStepsAfterTheCountIn) {
  RecordingChoice[1] = 4;  // "1/16": two steps of 32
  Play(36, kBar, kBar + 1000);                   // the loop's first beat
  Play(38, kBar + kBar / 4 - 500, kBar + kBar / 2);  // just before beat 2: step 8
  Play(40, 2 * kBar + kBar / 2 + 900, 3 * kBar);     // beat 3 of the second loop bar: step 48
  Play(41, kBar / 2, kBar);                       // in the count-in: not recorded
  const std::vector<Taken> want = {{0, 36, 0}, {8, 38, 0}, {48, 40, 0}};
  EXPECT_EQ(Take(), want);
  // Lengths in 1/1920 bar, trigger lengths raised to the ladder.
  EXPECT_EQ(RecordingBuffer.notes[1].length, (kBar / 4 + 500) * 1920 / kBar);
  EXPECT_EQ(RecordingBuffer.notes[1].triggerLength, 960);
}

TEST_F(NoteRecordingTest, QuantiseChoicesPickTheStep) {
  struct Case {
    const char* what;
    int choice;
    int64_t at;
    int position, fine;
  };
  const Case cases[] = {
      {"1/4 just before step 8 lands on 8", 2, kBar + 79 * kStep / 10, 8, 0},
      {"1/4 just after step 11 stays on 8", 2, kBar + 113 * kStep / 10, 8, 0},
      {"Off: the nearest step and its offset", 0, kBar + 33 * kStep / 10, 3, 38},
      {"Off: just before a step, a negative offset", 0, kBar + 58 * kStep / 10, 6, -25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(0);
    RecordingChoice[1] = static_cast<int16_t>(c.choice);
    Play(36, c.at, c.at + kStep);
    ASSERT_EQ(RecordingBuffer.count, 1);
    EXPECT_EQ(RecordingBuffer.notes[0].time, c.position);
    EXPECT_EQ(RecordingBuffer.notes[0].fine, c.fine);
  }
}

TEST_F(NoteRecordingTest, LoopRecordingReplacesTheEarlierPass) {
  RecordingChoice[1] = 4;
  Play(36, kBar, kBar + 1000);
  Play(38, kBar + kBar / 2, kBar + kBar / 2 + 1000);
  EXPECT_EQ(RecordingBuffer.count, 2);
  // One loop (4 s) later a new note drops the notes of the first pass.
  g_now += 4000;
  Play(40, 3 * kBar + kBar / 4, 3 * kBar + kBar / 4 + 1000);
  const std::vector<Taken> want = {{8, 40, 0}};
  EXPECT_EQ(Take(), want);
}

TEST_F(NoteRecordingTest, ModeOneRunsOnPastTheLoopFromTheFirstNote) {
  Begin(1);
  RecordingChoice[1] = 4;
  Play(36, kBar + kBar / 2, kBar + kBar / 2 + 1000);      // loop bar 0, the first recorded bar
  Play(38, 3 * kBar + kBar / 4, 3 * kBar + kBar / 2);     // the loop wrapped: sequence bar 2
  Play(40, 4 * kBar, 4 * kBar + 1000);                    // sequence bar 3
  const std::vector<Taken> want = {{16, 36, 0}, {72, 38, 0}, {96, 40, 0}};
  EXPECT_EQ(Take(), want);
}

TEST_F(NoteRecordingTest, TheRealtimePreviewRecordsNothing) {
  Begin(15);
  Play(36, kBar, kBar + 1000);
  EXPECT_EQ(RecordingBuffer.count, 0);
}

TEST_F(NoteRecordingTest, AnInstrumentTrackHoldsItsKeysNoteSlotWhileTheKeyIsDown) {
  Track(0).Kind = 2;
  Track(0).Velocity = 64;
  Begin(0);
  g_heard = kBar;
  RecordNoteInput(40, 100, 100);
  EXPECT_EQ(PreviewNoteSlots[40].State.load(), 1);
  EXPECT_EQ(PreviewNoteSlots[40].Velocity.load(), 100);
  EXPECT_EQ(PreviewNoteSlots[41].State.load(), 0);
  g_heard = kBar + 1000;
  RecordNoteInput(40, 0, 0);
  EXPECT_EQ(PreviewNoteSlots[40].State.load(), 0);
  EXPECT_EQ(RecordingBuffer.count, 1) << "and the note is recorded";
}

TEST_F(NoteRecordingTest, AnInstrumentThatCannotBeAuditionedEndsTheStart) {
  Track(0).Kind = 2;
  std::snprintf(Track(0).FileName, sizeof Track(0).FileName, "%s", "Absent.qxs");
  NoteWindowTrack = 0;
  NoteRecordingActive = 0;  // not recording yet
  NoteRecordingMode = NoteRecordingTrack = -1;
  RecordingPlayback.running.store(0);
  LoopButtonState = 0;
  StartNoteRecordingMode(0);
  EXPECT_EQ(LoopButtonState, 0) << "the loop's playback was not started";
  EXPECT_EQ(NoteRecordingActive, 0);
  EXPECT_EQ(NoteRecordingMode, -1);
  EXPECT_EQ(NoteRecordingTrack, -1);
  EXPECT_EQ(RecordingPlayback.running.load(), 0);
}

TEST_F(NoteRecordingTest, AStepSizeChosenAfterANoteMovesThePositionByTheNewStep) {
  Begin(2);
  RecordingChoice[0] = 6;  // "1/4": 8 steps
  Play(36, 0, 0);
  ASSERT_EQ(RecordingPosition, 8);
  NoteWindowComboChosen(0, 7);  // "1/8"
  EXPECT_EQ(RecordingChoice[0], 7);
  EXPECT_EQ(RecordingPosition, 4) << "one 1/8 step after the note";
  Play(38, 0, 0);
  EXPECT_EQ(RecordingPosition, 8);
  // A position off the old step's grid stays where it is.
  RecordingPosition = 6;
  NoteWindowComboChosen(0, 5);  // "1/2"
  EXPECT_EQ(RecordingPosition, 6);
}

TEST_F(NoteRecordingTest, StepEntryAdvancesWhenEveryKeyIsUp) {
  Begin(2);
  RecordingChoice[0] = 6;  // "1/4": notes of 480, the position moves on by 8 steps
  RecordNoteInput(36, 100, 100);
  RecordNoteInput(40, 100, 100);  // a chord: the same position
  RecordNoteInput(36, 0, 0);
  EXPECT_EQ(RecordingPosition, 0);
  RecordNoteInput(40, 0, 0);
  EXPECT_EQ(RecordingPosition, 8);
  RecordNoteInput(43, 100, 100);
  RecordNoteInput(43, 100, 100);  // pressed twice without a release: once
  RecordNoteInput(43, 0, 0);
  EXPECT_EQ(RecordingPosition, 16);
  const std::vector<Taken> want = {{0, 36, 0}, {0, 40, 0}, {8, 43, 0}};
  EXPECT_EQ(Take(), want);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RecordingBuffer.notes[i].triggerLength, 480);
  // A whole bar a step: 32 steps.
  RecordingChoice[0] = 4;
  RecordNoteInput(45, 100, 100);
  RecordNoteInput(45, 0, 0);
  EXPECT_EQ(RecordingPosition, 48);
  EXPECT_EQ(RecordingBuffer.notes[3].triggerLength, 1920);
}

// A key of the computer keyboard reaches the recording the way every input does: the common key
// handler, the input layer's note entry, the recording.
TEST_F(NoteRecordingTest, AComputerKeyIsRecordedThroughTheInputLayer) {
  Begin(2);
  RecordingChoice[0] = 6;
  NoteView.keysShown = 73;
  NoteView.lowestKey = 0;
  const int16_t mode = InputTarget.mode;
  InputTarget.mode = 0;
  PCKeyboardSetting = 0;
  EXPECT_EQ(HandleCommonKeyDown(nullptr, 'Q', 1, 1), 1);
  EXPECT_EQ(HandleCommonKeyDown(nullptr, 'Q', 0, 0), 1);
  InputTarget.mode = mode;
  // 'Q' plays note 36, row 24 of the 73 rows from note 12.
  const std::vector<Taken> want = {{0, 24, 0}};
  EXPECT_EQ(Take(), want);
  EXPECT_EQ(RecordingPosition, 8) << "the step moved on when the key came up";
}

TEST_F(NoteRecordingTest, TheTakeGoesIntoTheTrackAsOneUndoableStep) {
  SetNotes(0, {{4, 50}});
  Begin(2);
  RecordingChoice[0] = 6;
  RecordNoteInput(36, 100, 100);
  RecordNoteInput(36, 0, 0);
  RecordNoteInput(38, 100, 100);
  RecordNoteInput(38, 0, 0);
  ASSERT_TRUE(CommitRecordedNotes());
  ASSERT_EQ(Track(0).NoteCount, 3);
  EXPECT_EQ(Notes(0)[0].key, 36);
  EXPECT_EQ(Notes(0)[1].time, 4);
  EXPECT_EQ(Notes(0)[2].time, 8);
  EXPECT_EQ(RecordingBuffer.count, 0);
  ApplyUndoStep(0);
  ASSERT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(Notes(0)[0].key, 50);
}

// The note window the recording runs in closes with its track's windows: the recording ends and
// its take goes into the track. Another track's windows leave it running.
TEST_F(NoteRecordingTest, ClosingTheTracksWindowsEndsTheRecordingWithItsTake) {
  ASSERT_EQ(NoteWindowTrack, 0);
  Begin(2);
  RecordingChoice[0] = 6;
  RecordNoteInput(36, 100, 100);
  RecordNoteInput(36, 0, 0);
  CloseTrackWindows(1);
  EXPECT_EQ(NoteRecordingActive, 1);
  EXPECT_EQ(NoteWindowTrack, 0);
  CloseTrackWindows(0);
  EXPECT_EQ(NoteWindowTrack, -1);
  EXPECT_EQ(NoteRecordingActive, 0);
  ASSERT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(Notes(0)[0].key, 36);
}

TEST_F(NoteRecordingTest, ATakeTheTrackCannotHoldIsKeptAndReported) {
  ASSERT_TRUE(ReserveTrackNotes(0, MaxTrackNotes - 1));
  for (int i = 0; i < MaxTrackNotes - 1; ++i) {
    Notes(0)[i] = NoteEvent{};
    Notes(0)[i].time = static_cast<uint16_t>(i + 100);
    Notes(0)[i].key = 1;
  }
  Track(0).NoteCount = MaxTrackNotes - 1;
  Begin(2);
  for (int key = 36; key < 39; ++key) {
    RecordNoteInput(key, 100, 100);
    RecordNoteInput(key, 0, 0);
  }
  EXPECT_FALSE(CommitRecordedNotes());
  EXPECT_EQ(Track(0).NoteCount, MaxTrackNotes - 1);
  EXPECT_EQ(RecordingBuffer.count, 3);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("not enough room"), std::string::npos);
}

TEST_F(NoteRecordingTest, TheBufferStopsAtItsCapacity) {
  Begin(2);
  // A take three notes short of the limit, on another key.
  for (int i = 0; i < RecordingBufferCapacity - 3; ++i) {
    RecordingBuffer.notes[i] = NoteEvent{};
    RecordingBuffer.notes[i].time = static_cast<uint16_t>(i);
    RecordingBuffer.notes[i].key = 1;
  }
  RecordingBuffer.count = RecordingBufferCapacity - 3;
  RecordingChoice[0] = 9;  // 1/32: one step
  for (int i = 0; i < 5; ++i) {
    RecordNoteInput(36, 100, 100);
    RecordNoteInput(36, 0, 0);
  }
  EXPECT_EQ(RecordingBuffer.count, RecordingBufferCapacity);
  EXPECT_EQ(RecordingBuffer.notes[RecordingBufferCapacity - 1].key, 36);
}

TEST_F(NoteRecordingTest, TheFirstComboHoldsTheRecordingsChoices) {
  struct Case {
    int mode;
    std::vector<std::string> items;
    int entry, chosen;
  };
  const Case cases[] = {
      {2, {"16 Bars", "8 Bars", "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/32"}, 6, 6},
      {0, {"Off", "1/2", "1/4", "1/8", "1/16", "1/32"}, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Begin(c.mode);
    NoteComboList list;
    NoteWindowComboList(0, &list);
    ASSERT_TRUE(list.shown);
    std::vector<std::string> items(list.items, list.items + list.count);
    EXPECT_EQ(items, c.items);
    NoteWindowComboChosen(0, c.entry);
    EXPECT_EQ(RecordingChoice[c.mode == 2 ? 0 : 1], c.chosen);
    NoteWindowComboList(0, &list);
    EXPECT_EQ(list.selected, c.entry);
  }
  // The realtime preview takes no choice.
  Begin(15);
  NoteComboList list;
  NoteWindowComboList(0, &list);
  EXPECT_FALSE(list.shown);
}

// The bar the ruler shows while recording with the song: the loop bar heard (the first during the
// count-in) as the sequence bar that plays there; in mode 1 the bar count runs on from the first
// recorded note. The note window moves on to that bar as the loop plays.
TEST_F(NoteRecordingTest, TheRulerShowsTheSequenceBarHeardAndTheViewFollowsIt) {
  SelectionFirstBar = 2;
  SelectionLastBar = 3;
  GridRow(2)[0] = 17;  // the loop plays the sequence's bars 17 and 18 (16 and 17 counted from 0)
  RecordingPlayback.firstBar = 2;
  RecordingPlayback.lastBar = 3;
  struct Case {
    const char* what;
    int mode;
    int64_t heard;
    int bar;
  };
  const Case cases[] = {
      {"the count-in shows the loop's first bar", 0, kBar / 2, 16},
      {"the loop's first bar", 0, kBar + 10, 16},
      {"its second bar", 0, 2 * kBar + kBar / 2, 17},
      {"the loop again", 0, 3 * kBar + 5, 16},
      {"no count-in in the realtime preview", 15, kBar + 5, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(c.mode);
    g_heard = c.heard;
    EXPECT_EQ(RecordingRulerBar(), c.bar);
  }

  // The view follows the bar heard: bar 17 lies on the second page.
  Begin(0);
  LayNoteView(0, 0, false);
  g_heard = kBar + 10;
  FollowRecordingInNoteWindow();
  EXPECT_EQ(NoteView.page, 1);
  EXPECT_EQ(NoteView.firstColumn, 0);
  g_heard = 2 * kBar + 10;
  FollowRecordingInNoteWindow();
  EXPECT_EQ(NoteView.page, 1);
  EXPECT_EQ(NoteView.firstColumn, 32);
  // Not while step entry runs.
  Begin(2);
  NoteView.page = 0;
  NoteView.firstColumn = 0;
  g_heard = kBar + 10;
  FollowRecordingInNoteWindow();
  EXPECT_EQ(NoteView.page, 0);

  // Mode 1: the first note fixes the bar the count runs on from.
  Begin(1);
  RecordingChoice[1] = 4;
  Play(36, 2 * kBar + 100, 2 * kBar + 2000);  // the loop's second bar: sequence bar 17
  g_heard = 4 * kBar + 10;                    // two bars on
  EXPECT_EQ(RecordingRulerBar(), 19);
}

// While recording the grid shows the take's notes where they were played and the recording
// position as the cursor column.
TEST_F(NoteRecordingTest, TheGridShowsTheTakeAndTheRecordingPosition) {
  RecordingChoice[1] = 4;
  Play(36, kBar + kBar / 4, kBar + kBar / 2);  // step 8
  ASSERT_EQ(RecordingBuffer.count, 1);
  ASSERT_EQ(Track(0).NoteCount, 0) << "not in the track yet";
  static uint8_t looks[73][NoteViewMaxColumns];
  ComputeNoteCellLooks(looks);
  auto look = [](int column, int key) { return looks[NoteView.lowestKey + NoteView.keysShown - 1 - key][column - NoteView.firstColumn]; };
  ASSERT_TRUE(36 >= NoteView.lowestKey && 38 < NoteView.lowestKey + NoteView.keysShown);
  EXPECT_EQ(look(8, 36), NoteLookStart);
  EXPECT_EQ(look(8, 38), NoteLookCursor) << "the recording position";
  EXPECT_NE(look(9, 38), NoteLookCursor);
  EXPECT_NE(look(4, 36), NoteLookStart);
  StopNoteRecordingMode();
  ComputeNoteCellLooks(looks);
  EXPECT_NE(look(8, 38), NoteLookCursor) << "no cursor once recording stopped";
}

}  // namespace
