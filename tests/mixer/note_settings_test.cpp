/*
 * Checks note settings at three levels: the value one action makes from a start value, a toolbox
 * action applied to a track with undo, and a fader position turned into a stored value and back.
 * The apply and fader calls take their target from globals: the page number picks notes (0), beats
 * (1) or pitches (2), and a selection variable picks the entry on that page. Tests therefore set
 * page and selection before the call, and the fixture resets them beforehand so that one test's
 * choice cannot steer the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "mixer/note_settings.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

namespace {

class NoteSettingsTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    // A fixed seed makes draws taken from rand repeat from run to run.
    std::srand(7);
    NoteSettingsPage = 0;
    SelectedNote = 0;
    SelectedBeatClass = 0;
    SelectedPitch = -1;
  }
  void TearDown() override {
    ClearUndoHistory();
    NoteSettingsPage = 0;
    SongFixture::TearDown();
  }
  // Every value an action gives from a start value over many draws.
  static std::set<int> Draws(int value, int action, int column, int track = -1) {
    std::set<int> seen;
    // With 128 equally likely results, 4000 draws miss a given one with a chance of about e^-31,
    // so callers can expect both ends of a range to turn up.
    for (int i = 0; i < 4000; ++i) seen.insert(NoteSettingValue(value, track, action, column));
    return seen;
  }
};

TEST_F(NoteSettingsTest, ToolboxActionsKeepToTheirRanges) {
  struct Case {
    const char* what;
    int value, action, column;
    int low, high;
  };
  const Case cases[] = {
      {"Random 0-100% on Stereo", 0, 1, 3, -64, 63},
      {"Random 0-100% on Attack", 0, 1, 4, 0, 127},
      {"Random 0-10% on Velocity", 0, 4, 2, -6, 6},
      {"Random 0-10% on Slide", 0, 4, 6, 0, 12},
      {"Random 0-50% on Detune", 0, 2, 5, -33, 32},
      {"Random +/-1 on 127 of Attack", 127, 5, 4, 126, 127},
      {"Random +/-1 on 63 of Offset", 63, 5, 0, 62, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::set<int> seen = Draws(c.value, c.action, c.column);
    // The set is ordered, so its first and last elements are the smallest and largest draw.
    // Equality checks both that the limit is reached and that it is not passed.
    EXPECT_EQ(*seen.begin(), c.low);
    EXPECT_EQ(*seen.rbegin(), c.high);
  }
}

TEST_F(NoteSettingsTest, StepsMoveSignedValuesAwayFromOrTowardsZero) {
  struct Case {
    int value, action, column, result;
  };
  // Action 6 moves away from zero and 7 towards it, so -5 gives -6 or -4. Zero has no direction on
  // signed column 3 and stays. Values at a limit (127, 63, -64) stay too, and action 9, past the
  // toolbox's last action 7, gives 0 just as action 0 does.
  const Case cases[] = {
      {-5, 6, 3, -6}, {-5, 7, 3, -4}, {0, 6, 3, 0}, {0, 7, 3, 0},  {5, 6, 3, 6},
      {5, 7, 3, 4},   {0, 7, 4, 0},   {10, 6, 4, 11}, {127, 6, 6, 127}, {63, 6, 0, 63},
      {-64, 6, 2, -64}, {40, 0, 2, 0}, {40, 9, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " action " << c.action << " column "
                                    << c.column);
    EXPECT_EQ(NoteSettingValue(c.value, -1, c.action, c.column), c.result);
  }
}

TEST_F(NoteSettingsTest, ANoteLengthKeepsToTheTracksLongest) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\Drums\\kick.wav");
  r.Steps = 16;
  r.NoteLengthInSteps = 1;
  const int longest = SliderToNoteLength(0, 1, 127);  // 120: one step of sixteen
  EXPECT_EQ(longest, 120);
  // Increase stops at 120 here although the column's general limit is 127, because a track is
  // passed. With track -1, as in the last check below, draws go up to 127.
  EXPECT_EQ(NoteSettingValue(longest, 0, 6, 1), longest);
  EXPECT_EQ(*Draws(0, 1, 1, 0).rbegin(), longest);
  EXPECT_EQ(*Draws(0, 1, 1, -1).rbegin(), 127);
}

TEST_F(NoteSettingsTest, TheCurrentNoteAloneChangesAndOneUndoRestoresAll) {
  MakeTrack(0, 0, "C:\\Loops\\loop.wav");
  SetNotes(0, {{0, 36}, {8, 38}, {16, 40}});
  for (int n = 0; n < 3; ++n) Notes(0)[n].stereo = static_cast<int16_t>(-5 - n);
  SelectedNote = 1;
  // The column argument is one higher than the column it changes, because 0 stands for all
  // settings: 4 means column 3.
  ApplyNoteSettingsTool(0, 1, 4, 6);  // "Current Note", "Stereo", "Increase"
  EXPECT_EQ(Notes(0)[0].stereo, -5);
  EXPECT_EQ(Notes(0)[1].stereo, -7);
  EXPECT_EQ(Notes(0)[2].stereo, -7);
  ApplyNoteSettingsTool(0, 0, 0, 0);  // "All Notes", "All Settings", "Reset"
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Notes(0)[n].stereo, 0);
  // Undo runs backwards one call at a time: the first step brings back -7 in notes 1 and 2
  // together, the second brings note 1 back to -6.
  ApplyUndoStep(0);
  EXPECT_EQ(Notes(0)[1].stereo, -7);
  EXPECT_EQ(Notes(0)[2].stereo, -7);
  ApplyUndoStep(0);
  EXPECT_EQ(Notes(0)[1].stereo, -6);
  // A selected note beyond the list is no note: nothing changes.
  SelectedNote = 3;
  ApplyNoteSettingsTool(0, 1, 0, 0);
  EXPECT_EQ(Notes(0)[2].stereo, -7);
}

TEST_F(NoteSettingsTest, BeatAndPitchValuesLiveInTheTrackRecord) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\Loops\\loop.wav");
  NoteSettingsPage = 1;
  SelectedBeatClass = 2;
  ApplyNoteSettingsTool(0, 1, 4, 6);  // beat class 2, "Stereo" (column 3), "Increase" from 0
  // The beat bytes are read as one flat run of 7 columns by 6 classes, 42 in total, at index
  // column x 6 + class. The pitch table is the other way round: pitch first, then column.
  const uint8_t* beats = &r.BeatSettings[0][0];
  for (int i = 0; i < 42; ++i) EXPECT_EQ(beats[i], 0) << i;  // 0 stays 0 on a signed column
  ApplyNoteSettingsTool(0, 1, 5, 6);  // "Attack" (column 4): 0 -> 1 at 4 x 6 + 2
  EXPECT_EQ(beats[4 * 6 + 2], 1);
  NoteSettingsPage = 2;
  SelectedPitch = 40;
  ApplyNoteSettingsTool(0, 1, 7, 6);  // "Slide" (column 6) of pitch 40
  EXPECT_EQ(r.PitchSettings[40][6], 1);
  ApplyNoteSettingsTool(0, 0, 2, 6);  // "Length" of every pitch
  EXPECT_EQ(r.PitchSettings[0][1], 1);
  EXPECT_EQ(r.PitchSettings[72][1], 1);
  EXPECT_EQ(r.PitchSettings[40][6], 1);
}

TEST_F(NoteSettingsTest, FadersWriteTheValuesOfTheirRows) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\Loops\\loop.wav");
  r.Steps = 32;
  r.OnePitch = 0;
  SetNotes(0, {{0, 36}, {8, 38}});
  SelectedNote = 1;
  struct Case {
    const char* what;
    int length, row, position;
    bool press, reset;
    int written;
  };
  // At 32 steps a step is 60 long, and row 1 sets just the part beyond the whole steps. Position
  // 64 gives a part of 30. A length of exactly 180 counts as two steps plus a full part, so it
  // becomes 120 + 30 = 150, while 200 becomes 180 + 30 = 210.
  const Case cases[] = {
      {"fine length of exactly three steps", 180, 1, 64, false, false, 150},
      {"fine length past three steps", 200, 1, 64, false, false, 210},
      {"a press at 0 gives a part of 1", 180, 1, 0, true, false, 121},
      {"the reset box keeps the whole steps", 180, 1, 0, false, true, 180},
      {"velocity at the left", 180, 2, 0, false, false, -64},
      {"velocity at the right keeps to 63", 180, 2, 127, false, false, 63},
      {"attack", 180, 4, 90, false, false, 90},
      {"the reset box of a signed row", 180, 3, 90, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, since the fader call may have rewritten it in the case before.
    Notes(0)[1].length = static_cast<int16_t>(c.length);
    ASSERT_TRUE(WriteNoteSettingFromFader(0, c.row, c.position, c.press, c.reset));
    // Indexing from fine by row relies on the note's settings lying in memory in row order.
    EXPECT_EQ((&Notes(0)[1].fine)[c.row], c.written);
    EXPECT_EQ((&Notes(0)[0].fine)[c.row], 0);  // the other note keeps its values
  }
  Notes(0)[1].length = 150;
  // The way back: 150 is 30 past two steps, and 30 x 127 / 60 = 63.5 shows as 64.
  EXPECT_EQ(GetNoteSettingValue(0, 1, 1, nullptr), 64);
  // The beats page writes the selected class's byte.
  NoteSettingsPage = 1;
  SelectedBeatClass = 3;
  ASSERT_TRUE(WriteNoteSettingFromFader(0, 4, 100, false, false));
  EXPECT_EQ((&r.BeatSettings[0][0])[4 * 6 + 3], 100);
  // A selected note beyond the list writes nothing.
  NoteSettingsPage = 0;
  SelectedNote = 2;
  EXPECT_FALSE(WriteNoteSettingFromFader(0, 2, 10, false, false));
}

TEST_F(NoteSettingsTest, AOnePitchTracksLengthShowsOnTheFaderWithItsOverMark) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\Drums\\kick.wav");
  r.Steps = 16;
  r.OnePitch = 1;
  SetNotes(0, {{0, 36}});
  struct Case {
    int length, value;
    bool over;
  };
  // With one pitch the fader spans the whole length, here 120 for 127 positions: 60 gives 63.5,
  // shown as 64. A length of 300 is held at 127 and sets the over mark.
  const Case cases[] = {{120, 127, false}, {60, 64, false}, {1, 1, false}, {0, 0, false}, {300, 127, true}};
  for (const Case& c : cases) {
    Notes(0)[0].length = static_cast<int16_t>(c.length);
    bool over = false;
    EXPECT_EQ(GetNoteSettingValue(0, 0, 1, &over), c.value) << c.length;
    EXPECT_EQ(over, c.over) << c.length;
  }
  SelectedNote = 0;
  // Position 64 writes 64 x 120 / 127 = 60.5, cut to 60, which reads back as 64 in the table
  // above.
  ASSERT_TRUE(WriteNoteSettingFromFader(0, 1, 64, false, false));
  EXPECT_EQ(Notes(0)[0].length, 60);
}

}  // namespace
