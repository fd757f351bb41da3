// Keyboard recording without devices: the heard position and the clock set by the test over a
// play layout of consecutive bars at 120 BPM (88,200 frames a bar, one mix buffer a bar), and the
// notes recorded as the note preview hands them over. Step recording moves its cursor by the step
// size and rests; loop recording keeps only the last pass; realtime positions land on the take's
// grid with their fine offsets; the commit writes the take into the keyboard's track (or a new
// track) with its grid, length and, for one key in a bar, a one-pitch pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/preferences.h"
#include "engine/transport_timing.h"
#include "midi/midi_input.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

int64_t g_kbHeard = 0;
uint32_t g_kbNow = 1000;
int64_t KbHeardNow() { return g_kbHeard; }
uint32_t KbClockNow() { return g_kbNow; }

constexpr int64_t kKbBar = 88200;

class KeyboardRecordingTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    ClearUndoHistory();
    ASSERT_TRUE(ResizeBarGrid(8, false));
    LayOutRows({0, 1, 2, 3, 4, 5, 6, 7});
    TrackRecord& r = MakeTrack(0, 0, "C:\\Sounds\\Piano.wav");
    r.Steps = 1;
    r.NoteLengthInSteps = 1;
    r.OnePitch = 0;
    SongHead.HighestUsedTrack = 0;
    GridRow(0)[0] = 1;
    SetKeyboardPositionSource(KbHeardNow);
    SetEngineClock(KbClockNow);
    KeyboardDirectInput = 1;
    g_kbHeard = 0;
    g_kbNow = 1000;
    saved_[0] = PSizeSetting[0];
    saved_[1] = PSizeSetting[1];
  }
  void TearDown() override {
    KeyboardRecordFlag = 0;
    KeyboardRecordMode = 0;
    KeyboardTrack = -1;
    KeyboardSoundPath[0] = 0;
    RecordingBuffer.count = 0;
    KeyboardTake.origin = -1;
    KeyboardDirectInput = 0;
    PSizeSetting[0] = saved_[0];
    PSizeSetting[1] = saved_[1];
    SetKeyboardPositionSource(nullptr);
    SetEngineClock(nullptr);
    SelectionFirstBar = SelectionLastBar = -1;
    LoopButtonState = 0;
    ClearUndoHistory();
    EngineSongTest::TearDown();
  }
  // The state a record button leaves (without starting the song).
  static void Begin(int mode, int16_t track = 0) {
    RecordingBuffer.count = 0;
    KeyboardTake.origin = -1;
    KeyboardRecordMode = static_cast<int16_t>(mode);
    KeyboardRecordFlag = 1;
    KeyboardStepCursor = 0;
    KeyboardTrack = track;
    std::snprintf(KeyboardSoundPath, sizeof KeyboardSoundPath, "%s", "C:\\Sounds\\Piano.wav");
  }
  // A key held from one heard position for a time.
  static void Play(int row, int64_t at, uint32_t heldMs = 100) {
    g_kbHeard = at;
    RecordKeyboardNote(row, 100);
    g_kbNow += heldMs;
    RecordKeyboardNoteOff(row);
  }
  using Taken = std::tuple<int, int, int>;  // position, row, fine
  static std::vector<Taken> Take() {
    std::vector<Taken> out;
    for (int i = 0; i < RecordingBuffer.count; ++i)
      out.emplace_back(RecordingBuffer.notes[i].time, RecordingBuffer.notes[i].key, RecordingBuffer.notes[i].fine);
    return out;
  }
  static std::vector<Taken> TrackNotes(int t) {
    std::vector<Taken> out;
    for (int i = 0; i < Track(t).NoteCount; ++i) {
      const NoteEvent& n = BlocksOfTrack(t).Notes[i];
      out.emplace_back(n.time, n.key, n.fine);
    }
    return out;
  }
  int16_t saved_[2] = {};
};

TEST_F(KeyboardRecordingTest, StepRecordingMovesTheCursorByTheStepSize) {
  PSizeSetting[1] = 6;  // "1/8": 4 steps
  Begin(2);
  RecordKeyboardNote(36, 100);
  RecordKeyboardNote(40, 90);
  RecordKeyboardNote(-1, 0);  // a rest: the cursor moves on, nothing is recorded
  RecordKeyboardNote(43, 0);
  const std::vector<Taken> want = {{0, 36, 0}, {4, 40, 0}, {12, 43, 0}};
  EXPECT_EQ(Take(), want);
  EXPECT_EQ(KeyboardStepCursor, 16);
  EXPECT_EQ(RecordingBuffer.notes[0].velocity, 36);
  EXPECT_EQ(RecordingBuffer.notes[1].velocity, 26);
  EXPECT_EQ(RecordingBuffer.notes[2].velocity, 0);  // the default velocity
}

TEST_F(KeyboardRecordingTest, StepLengthsOfEveryStepSize) {
  const int want[9] = {512, 256, 128, 64, 32, 8, 4, 2, 2};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    PSizeSetting[1] = static_cast<int16_t>(i);
    Begin(2);
    RecordKeyboardNote(36, 100);
    EXPECT_EQ(KeyboardStepCursor, want[i]);
    EXPECT_EQ(KeyboardTakeStepsPerBar(), i == 7 ? 24 : 32);
  }
}

TEST_F(KeyboardRecordingTest, TheRestButtonOfStepRecordingAdvancesWithoutANote) {
  PSizeSetting[1] = 6;
  Begin(2);
  KeyboardRecordButton(0);  // "Loop Recording" while step recording: a rest
  EXPECT_EQ(KeyboardStepCursor, 4);
  EXPECT_EQ(RecordingBuffer.count, 0);
  RecordKeyboardNote(38, 100);
  EXPECT_EQ(RecordingBuffer.notes[0].time, 4);
  // "Realtime Recording" while step recording: the notes go and the cursor is back at the start.
  KeyboardRecordButton(1);
  EXPECT_EQ(RecordingBuffer.count, 0);
  EXPECT_EQ(KeyboardStepCursor, 0);
  EXPECT_EQ(KeyboardRecordFlag, 1);
}

TEST_F(KeyboardRecordingTest, RealtimeNotesLandOnTheNearestStepOfTheTakesGrid) {
  struct Case {
    const char* what;
    int quantise;
    int64_t at;
    int position, fine;
  };
  const Case cases[] = {
      {"a beat of bar 0", 2, kKbBar / 4, 8, 0},
      {"just before the beat, quantised", 2, kKbBar / 4 - 600, 8, 0},
      {"Off: the nearest step with its offset", 0, kKbBar / 32 * 3 + 1000, 3, 46},
      {"Off: before the step, a negative offset", 0, kKbBar / 32 * 6 - 1000, 6, -46},
      {"1/12: the 24-step grid", 3, kKbBar / 3, 8, 0},
      {"bar 1's second beat", 4, kKbBar + kKbBar / 4, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PSizeSetting[0] = static_cast<int16_t>(c.quantise);
    Begin(1);
    Play(30, c.at);
    ASSERT_EQ(RecordingBuffer.count, 1);
    EXPECT_EQ(RecordingBuffer.notes[0].time, c.position);
    EXPECT_EQ(RecordingBuffer.notes[0].fine, c.fine);
  }
}

TEST_F(KeyboardRecordingTest, TheFirstNoteFixesTheTakesOriginAtTheFirstSelectedBar) {
  // Bars 2 and 3 selected: a note in song bar 2 is at the take's start.
  SelectionFirstBar = 2;
  SelectionLastBar = 3;
  Begin(1);
  Play(30, 2 * kKbBar + kKbBar / 2);
  Play(31, 3 * kKbBar);
  const std::vector<Taken> want = {{16, 30, 0}, {32, 31, 0}};
  EXPECT_EQ(Take(), want);
}

TEST_F(KeyboardRecordingTest, LoopRecordingOverTwoBarsKeepsOnlyTheLastPass) {
  SelectionFirstBar = 0;
  SelectionLastBar = 1;
  LoopButtonState = 1;
  LayOutRows({0, 1, 0, 1, 0, 1});
  PSizeSetting[0] = 4;
  Begin(0);
  Play(36, 0);
  Play(38, kKbBar);
  EXPECT_EQ(RecordingBuffer.count, 2);
  // The second pass: each note drops what was played a whole loop or more before.
  Play(40, 2 * kKbBar + kKbBar / 2);
  Play(41, 3 * kKbBar + kKbBar / 4);
  const std::vector<Taken> want = {{16, 40, 0}, {40, 41, 0}};
  EXPECT_EQ(Take(), want);
  // The keys of the dropped pass are no longer marked as recorded.
  EXPECT_EQ(RecordingBuffer.keys[36], 0);
  EXPECT_EQ(RecordingBuffer.keys[38], 0);
  EXPECT_EQ(RecordingBuffer.keys[41], 1);
}

TEST_F(KeyboardRecordingTest, ANoteAtTheSamePositionAndRowIsRecordedOnce) {
  PSizeSetting[0] = 2;
  Begin(1);
  Play(36, kKbBar / 4);
  Play(36, kKbBar / 4 + 500);
  Play(37, kKbBar / 4 + 500);
  EXPECT_EQ(RecordingBuffer.count, 2);
}

TEST_F(KeyboardRecordingTest, ThePreviewAndTheStoppedRecorderRecordNothing) {
  Begin(3);
  KeyboardRecordFlag = 2;
  Play(36, kKbBar / 4);
  EXPECT_EQ(RecordingBuffer.count, 0);
  KeyboardRecordFlag = 0;
  Play(36, kKbBar / 4);
  EXPECT_EQ(RecordingBuffer.count, 0);
}

TEST_F(KeyboardRecordingTest, AStepTakeGoesIntoTheTrackOnItsGridInOneUndoStep) {
  SetNotes(0, {{0, 10}});
  PSizeSetting[1] = 6;  // "1/8"
  Begin(2);
  RecordKeyboardNote(36, 100);
  RecordKeyboardNote(40, 100);
  RecordKeyboardNote(43, 100);
  CommitKeyboardRecording();
  const std::vector<Taken> want = {{0, 36, 0}, {4, 40, 0}, {8, 43, 0}};
  EXPECT_EQ(TrackNotes(0), want);  // the track's earlier note is gone
  const TrackRecord& r = Track(0);
  EXPECT_EQ(r.Steps, 8);
  EXPECT_EQ(r.NoteLengthInSteps, 1);
  EXPECT_EQ(r.Triplet, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(BlocksOfTrack(0).Notes[i].triggerLength, 240);
    EXPECT_EQ(BlocksOfTrack(0).Notes[i].length, 0);
  }
  EXPECT_EQ(RecordingBuffer.count, 0);
  ASSERT_TRUE(UndoStepExists());
  ApplyUndoStep(0);
  const std::vector<Taken> before = {{0, 10, 0}};
  EXPECT_EQ(TrackNotes(0), before);
}

TEST_F(KeyboardRecordingTest, AOneKeyTakeOfABarBecomesAOnePitchPattern) {
  Track(0).Pitch = 0;
  PSizeSetting[1] = 6;
  Begin(2);
  RecordKeyboardNote(40, 100);
  RecordKeyboardNote(-1, 0);
  RecordKeyboardNote(40, 100);
  CommitKeyboardRecording();
  const TrackRecord& r = Track(0);
  EXPECT_EQ(r.Pitch, 40);  // row 36 sounds as the recorded row 40
  EXPECT_EQ(r.OnePitch, 1);
  EXPECT_EQ(r.Steps, 8);  // notes on 0 and 8: the coarsest grid that holds them
  const std::vector<Taken> want = {{0, 36, 0}, {8, 36, 0}};
  EXPECT_EQ(TrackNotes(0), want);
}

TEST_F(KeyboardRecordingTest, ARealtimeTakeGetsItsLengthAndSnappedNoteLengths) {
  PSizeSetting[0] = 4;
  Begin(1);
  Play(36, 0, 250);               // an eighth of a bar at 120 BPM (2,000 ms a bar)
  Play(38, kKbBar / 2, 1000);     // half a bar
  Play(40, kKbBar + kKbBar / 2, 100);  // bar 1: the take spans two bars
  CommitKeyboardRecording();
  const TrackRecord& r = Track(0);
  EXPECT_EQ(r.Steps, 1);
  EXPECT_EQ(r.NoteLengthInSteps, 2);
  const NoteEvent* n = BlocksOfTrack(0).Notes;
  ASSERT_EQ(r.NoteCount, 3);
  EXPECT_EQ(n[0].length, 240);
  EXPECT_EQ(n[0].triggerLength, 240);
  EXPECT_EQ(n[1].length, 960);
  EXPECT_EQ(n[1].triggerLength, 960);
  EXPECT_EQ(n[2].time, 48);
}

TEST_F(KeyboardRecordingTest, ATakeWithoutATrackGoesIntoANewTrackAfterTheLastUsedOne) {
  MakeTrack(3, 0, "C:\\Sounds\\Other.wav");
  SongHead.HighestUsedTrack = 3;
  PSizeSetting[1] = 5;
  Begin(2, -1);
  RecordKeyboardNote(36, 100);
  RecordKeyboardNote(38, 100);
  CommitKeyboardRecording();
  ASSERT_GT(SongHead.TrackCount, 5);
  EXPECT_TRUE(IsTrackUsed(5));
  EXPECT_EQ(Track(5).NoteCount, 2);
  EXPECT_EQ(BlocksOfTrack(5).Notes[1].time, 8);
  EXPECT_EQ(Track(0).NoteCount, 0);
}

TEST_F(KeyboardRecordingTest, ATakeInAnEmptySongGoesIntoTrackZero) {
  ResetTrackRecord(0);
  SongHead.HighestUsedTrack = 0;
  PSizeSetting[1] = 5;
  Begin(2, -1);
  RecordKeyboardNote(36, 100);
  RecordKeyboardNote(38, 100);
  CommitKeyboardRecording();
  EXPECT_TRUE(IsTrackUsed(0));
  EXPECT_EQ(Track(0).NoteCount, 2);
}

TEST_F(KeyboardRecordingTest, XDiscardsTheTakeAndEscCommitsIt) {
  PSizeSetting[1] = 6;
  Begin(2);
  RecordKeyboardNote(36, 100);
  KeyboardWindowKey('X', 1, 0);
  EXPECT_EQ(RecordingBuffer.count, 0);
  EXPECT_EQ(KeyboardRecordFlag, 1);
  RecordKeyboardNote(38, 100);
  RecordKeyboardNote(40, 100);
  KeyboardWindowKey(0x1B, 1, 0);
  EXPECT_EQ(KeyboardRecordFlag, 0);
  const std::vector<Taken> want = {{4, 38, 0}, {8, 40, 0}};
  EXPECT_EQ(TrackNotes(0), want);
}

}  // namespace

namespace {

// Where a realtime take into a new track is placed: at the bar its first note was played in, or
// a bar later when the take began on the last step before it and moved back to the start. With
// the loop button on and no selection the take counts from the song's start and moves back a bar
// when nothing was played in the first.
TEST_F(KeyboardRecordingTest, ANewTracksSoundIsPlacedWhereTheTakeWasPlayed) {
  struct Case {
    const char* what;
    int loop;
    int64_t first, second;
    int bar, position;
  };
  const Case cases[] = {
      {"the first note in bar 2", 0, 2 * kKbBar + kKbBar / 4, 2 * kKbBar + kKbBar / 2, 2, 8},
      {"a take from the last step of bar 1", 0, 2 * kKbBar - kKbBar / 32, 2 * kKbBar + kKbBar / 4, 2, 0},
      {"the loop button on", 1, 2 * kKbBar + kKbBar / 4, 2 * kKbBar + kKbBar / 2, 1, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int t = 1; t < SongHead.TrackCount; ++t) ResetTrackRecord(static_cast<int16_t>(t));
    SongHead.HighestUsedTrack = 0;
    LoopButtonState = static_cast<uint8_t>(c.loop);
    PSizeSetting[0] = 4;
    Begin(1, -1);
    Play(36, c.first);
    Play(38, c.second);
    CommitKeyboardRecording();
    ASSERT_TRUE(IsTrackUsed(2));
    ASSERT_EQ(Track(2).NoteCount, 2);
    EXPECT_EQ(BlocksOfTrack(2).Notes[0].time, c.position);
    EXPECT_GT(GridRow(c.bar)[2], 0);
    for (int b = 0; b < c.bar; ++b) EXPECT_EQ(GridRow(b)[2], 0) << b;
  }
}

}  // namespace

namespace {

// A one-key take into a new track whose sound is a set: the key's own sample becomes the track's
// sound, played at row 36 as a one-pitch pattern without a pitch change; a set that does not load
// gives an ordinary take of the set.
TEST_F(KeyboardRecordingTest, AOneKeyTakeOfASetTakesTheKeysOwnSample) {
  corvina_test::TempFolder folder;
  std::string lines;
  for (int k = 0; k <= 40; ++k) lines += "k" + std::to_string(k) + ".wav\r\n";
  const std::string set = folder.File("Drums.set");
  ASSERT_TRUE(corvina_test::WriteWholeFile(set, lines));
  struct Case {
    const char* what;
    std::string sound;
    const char* file;
    int key, onePitch;
  };
  const Case cases[] = {
      {"the key's own sample", set, "k40.wav", 36, 1},
      {"a set that is not there", folder.File("Missing.set"), "Missing.set", 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int t = 1; t < SongHead.TrackCount; ++t) ResetTrackRecord(static_cast<int16_t>(t));
    SongHead.HighestUsedTrack = 0;
    PSizeSetting[1] = 6;
    Begin(2, -1);
    std::snprintf(KeyboardSoundPath, sizeof KeyboardSoundPath, "%s", c.sound.c_str());
    RecordKeyboardNote(40, 100);
    RecordKeyboardNote(-1, 0);
    RecordKeyboardNote(40, 100);
    CommitKeyboardRecording();
    ASSERT_TRUE(IsTrackUsed(2));
    const TrackRecord& r = Track(2);
    const std::string file(r.FileName);
    EXPECT_EQ(file.substr(file.size() - std::strlen(c.file)), c.file);
    EXPECT_EQ(r.OnePitch, c.onePitch);
    EXPECT_EQ(r.Pitch, 0);
    ASSERT_EQ(r.NoteCount, 2);
    EXPECT_EQ(BlocksOfTrack(2).Notes[1].key, c.key);
    EXPECT_EQ(BlocksOfTrack(2).Notes[1].time, 8);
  }
}

}  // namespace
