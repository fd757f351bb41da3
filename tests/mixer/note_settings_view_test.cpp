// The note settings page's lists, titles, row texts and opening page, and its faders and Copy and
// Paste driven through the press and release the window hands on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "mixer/drum_key_names.h"
#include "mixer/mixer_strips.h"
#include "mixer/note_settings.h"
#include "mixer/note_settings_view.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

namespace {

class NoteSettingsViewTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    NoteSettingsPage = 0;
    SelectedNote = 0;
    SelectedBeatClass = 0;
    SelectedPitch = -1;
    NoteCopyValid = false;
    TrackRecord& r = MakeTrack(0, 0, "tone.wav");
    r.Steps = 32;
    r.OnePitch = 0;
    // Step 0 on key 30; step 45 on key 40 twice (the second a repeat) and on key 52.
    const struct {
      int time, key, velocity;
    } notes[] = {{0, 30, -5}, {45, 40, 10}, {45, 40, 0}, {45, 52, 0}};
    ReserveTrackNotes(0, 4);
    NoteEvent* n = BlocksOfTrack(0).Notes;
    for (int i = 0; i < 4; ++i) {
      n[i] = NoteEvent{};
      n[i].time = static_cast<uint16_t>(notes[i].time);
      n[i].key = static_cast<int16_t>(notes[i].key);
      n[i].velocity = static_cast<int16_t>(notes[i].velocity);
      n[i].length = 60;
    }
    r.NoteCount = 4;
    NoteSettingsTrack = 0;
  }
  void TearDown() override {
    NoteSettingsTrack = -1;
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  static std::string Name(int key) {
    char name[16];
    FormatNoteName(key, name, sizeof name, 2);
    return name;
  }
  // A press and release on a row's fader at a position, or on its reset box.
  static void DragRow(int row, int position, bool reset = false) {
    const int K = MixerKnobWidth(NoteSettingsSlot);
    const int x = reset ? 104 : 40 + K / 2 + 90 + position, y = NoteSettingsRowTop(row) + 10;
    DragNoteSettings(x, y, 0);
    NoteSettingsButtonUp();
  }
  static void PressButton(int x) {
    DragNoteSettings(x, 158, 0);
    NoteSettingsButtonUp();
  }
};

TEST_F(NoteSettingsViewTest, TheNotesAreListedByPositionThenFromTheHighestPitch) {
  const std::vector<NoteSettingsLine> lines = NoteSettingsListLines(0, 0);
  ASSERT_EQ(lines.size(), 4u);
  // Step 0: bar 1, beat 1, step 1; step 45 of a 32-step bar: bar 2, beat 2, step 6.
  EXPECT_EQ(lines[0].item, 0);
  EXPECT_EQ(lines[0].text, " 1:1:1\t" + Name(30) + "\t\t\t-05\t\t\t\t");
  EXPECT_EQ(lines[1].item, 3);
  EXPECT_EQ(lines[1].text.substr(0, 7 + Name(52).size()), " 2:2:6\t" + Name(52));
  EXPECT_EQ(lines[2].text.substr(0, 2), " \t") << "a later note of the same position has no position";
  EXPECT_EQ(lines[2].text.substr(2, Name(40).size()), Name(40));
  EXPECT_EQ(lines[3].text[0], '?') << "a second note of the same position and pitch";
  // Beats: six classes; pitches: the three keys with notes, from the highest.
  const std::vector<NoteSettingsLine> beats = NoteSettingsListLines(0, 1);
  ASSERT_EQ(beats.size(), 6u);
  EXPECT_EQ(beats[4].text.substr(0, 15), "offbeat 1/16ths");
  Track(0).Triplet = 1;
  EXPECT_EQ(NoteSettingsListLines(0, 1)[3].text.substr(0, 14), "offbeat 1/6ths");
  Track(0).Triplet = 0;
  const std::vector<NoteSettingsLine> pitches = NoteSettingsListLines(0, 2);
  ASSERT_EQ(pitches.size(), 3u);
  EXPECT_EQ(pitches[0].item, 52);
  EXPECT_EQ(pitches[2].item, 30);
}

TEST_F(NoteSettingsViewTest, TitlesLabelsAndValueTextsFollowThePage) {
  SelectedNote = 1;
  char text[128];
  BuildNoteSettingsTitle(text, sizeof text);
  EXPECT_EQ(std::string(text), "Track 1 Notes - 2:2:6 - " + Name(40));
  NoteSettingsPage = 1;
  SelectedBeatClass = 2;
  BuildNoteSettingsTitle(text, sizeof text);
  EXPECT_STREQ(text, "Track 1 Beats - beats 2 + 4");
  NoteSettingsRowLabel(0, 1, 1, text, sizeof text);
  EXPECT_STREQ(text, "Length Adjust");
  NoteSettingsPage = 0;
  NoteSettingsRowLabel(0, 0, 1, text, sizeof text);
  EXPECT_STREQ(text, "Fine Length Adj.");
  NoteSettingsValueText(0, 0, 2, text, sizeof text);
  EXPECT_STREQ(text, "+10");
  SelectedNote = 0;
  NoteSettingsValueText(0, 0, 2, text, sizeof text);
  EXPECT_STREQ(text, "-05");
  NoteSettingsValueText(0, 0, 3, text, sizeof text);
  EXPECT_STREQ(text, "") << "a zero shows a blank box";
  // Rows: seven for a sample track, six with the one-pitch flag, three for a MIDI track.
  EXPECT_EQ(NoteSettingsRowCount(0), 7);
  Track(0).OnePitch = 1;
  EXPECT_EQ(NoteSettingsRowCount(0), 6);
  MakeTrack(1, 1, "Piano");
  EXPECT_EQ(NoteSettingsRowCount(1), 3);
}

TEST_F(NoteSettingsViewTest, FadersWriteTheCurrentNoteAndCopyAndPasteCarryAllSeven) {
  SelectedNote = 0;
  DragRow(2, 100);  // velocity: position - 64
  EXPECT_EQ(BlocksOfTrack(0).Notes[0].velocity, 36);
  EXPECT_EQ(BlocksOfTrack(0).Notes[1].velocity, 10) << "only the current note";
  DragRow(4, 127);  // attack
  EXPECT_EQ(BlocksOfTrack(0).Notes[0].attack, 127);
  DragRow(2, 0, true);
  EXPECT_EQ(BlocksOfTrack(0).Notes[0].velocity, 0) << "the reset box";
  ApplyUndoStep(0);
  EXPECT_EQ(BlocksOfTrack(0).Notes[0].velocity, 36) << "one undo step a drag";
  // Copy from note 0, Paste into note 3.
  const int K = MixerKnobWidth(NoteSettingsSlot);
  PressButton(K + 230);
  ASSERT_TRUE(NoteCopyValid);
  SelectedNote = 3;
  PressButton(K + 270);
  EXPECT_EQ(BlocksOfTrack(0).Notes[3].velocity, 36);
  EXPECT_EQ(BlocksOfTrack(0).Notes[3].attack, 127);
}

TEST_F(NoteSettingsViewTest, AFreshOpenMovesToAPageThatHoldsValues) {
  // Notes hold values (velocities): the notes page stays; the beats page without beat values
  // moves to the notes page.
  EXPECT_EQ(NoteSettingsOpeningPage(0, 0), 0);
  EXPECT_EQ(NoteSettingsOpeningPage(0, 1), 0);
  Track(0).PitchSettings[30][2] = 5;
  EXPECT_EQ(NoteSettingsOpeningPage(0, 1), 2) << "pitch values before note values";
  for (int i = 0; i < 4; ++i) BlocksOfTrack(0).Notes[i].velocity = 0;
  Track(0).PitchSettings[30][2] = 0;
  EXPECT_EQ(NoteSettingsOpeningPage(0, 0), 1) << "no values anywhere: the beats page";
  // A track without notes refuses the notes and pitches pages, saying why.
  static std::vector<std::string> said;
  said.clear();
  const MessageAnswerHook before = GetMessageAnswerHook();
  SetMessageAnswerHook([](const char* text, const char*, unsigned) {
    said.push_back(text);
    return static_cast<int>(AnswerOk);
  });
  Track(0).NoteCount = 0;
  EXPECT_FALSE(ChooseNoteSettingsPage(0));
  EXPECT_FALSE(ChooseNoteSettingsPage(2));
  EXPECT_TRUE(ChooseNoteSettingsPage(1));
  SetMessageAnswerHook(before);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "You should add some notes to Track 1 before adjusting the note settings.");
  EXPECT_EQ(said[1], "You should add some notes to Track 1 before adjusting the pitch settings.");
}

}  // namespace

namespace {

// A simple trigger track's notes page has the "Note Length" row: the value rows move 26 pixels
// down (a drag still finds its row), the combo offers whole bars and the straight or triplet
// lengths, shows the selected note's length rounded up to whole steps, and a choice writes both
// of the note's length fields as one undo step.
TEST_F(NoteSettingsViewTest, ASimpleTriggerTracksNotesPageChoosesTheNoteLength) {
  const int plainTop = NoteSettingsRowTop(0);
  const int plainHeight = NoteSettingsClientSize().height;
  TrackRecord& r = Track(0);
  r.Steps = 1;
  r.NoteLengthInSteps = 16;
  ASSERT_TRUE(NoteSettingsShowsLengthRow());
  EXPECT_EQ(NoteSettingsRowTop(0), plainTop + 26);
  EXPECT_EQ(NoteSettingsClientSize().height, plainHeight + 26);
  NoteSettingsPage = 1;
  EXPECT_FALSE(NoteSettingsShowsLengthRow()) << "the notes page only";
  NoteSettingsPage = 0;

  const struct {
    int choice;
    const char* name;
    int length;
  } straight[] = {{0, "16 bars", 30720}, {4, "1 bar", 1920}, {5, "1/2", 960}, {8, "1/16", 120}, {9, "1/32", 60}};
  EXPECT_EQ(TriggerNoteLengthChoiceCount(0), 10);
  for (const auto& c : straight) {
    EXPECT_STREQ(NoteLengthChoiceName(0, c.choice), c.name);
    EXPECT_EQ(NoteLengthChoiceValue(0, c.choice), c.length);
  }
  NoteEvent* n = BlocksOfTrack(0).Notes;
  EXPECT_EQ(NoteLengthChoiceOfNote(0, 0), 9) << "60: 1/32";
  n[0].length = 0;
  n[0].triggerLength = 100;
  EXPECT_EQ(NoteLengthChoiceOfNote(0, 0), 8) << "100 rounds up to the step: 1/16";
  n[0].triggerLength = 1000;
  EXPECT_EQ(NoteLengthChoiceOfNote(0, 0), -1) << "1020 is no choice";

  SelectedNote = 0;
  EXPECT_TRUE(ChooseNoteLength(5));
  EXPECT_EQ(n[0].length, 960);
  EXPECT_EQ(n[0].triggerLength, 960);
  EXPECT_FALSE(ChooseNoteLength(5)) << "the same length again changes nothing";
  ApplyUndoStep(0);
  n = BlocksOfTrack(0).Notes;
  EXPECT_EQ(n[0].length, 0);
  EXPECT_EQ(n[0].triggerLength, 1000);

  // The velocity row, 26 pixels lower, takes a drag; the length row above it stays.
  SelectedNote = 1;
  DragRow(2, 100);
  n = BlocksOfTrack(0).Notes;
  EXPECT_NE(n[1].velocity, 10);
  EXPECT_EQ(n[1].length, 60);

  r.Triplet = 1;
  EXPECT_EQ(TriggerNoteLengthChoiceCount(0), 9);
  EXPECT_STREQ(NoteLengthChoiceName(0, 5), "1/3");
  EXPECT_EQ(NoteLengthChoiceValue(0, 8), 80);
}

// The notes and pitches titles name the key as the note window does when it shows this track with
// named keys, else by its pitch.
TEST_F(NoteSettingsViewTest, TitlesNameTheKeyAsTheNoteWindowDoes) {
  std::snprintf(DrumKeyNames[30], sizeof DrumKeyNames[30], "Kick");
  NoteWindowTrack = 0;
  NoteWindowKeyNames = 1;
  SelectedNote = 0;
  char title[128];
  BuildNoteSettingsTitle(title, sizeof title);
  EXPECT_STREQ(title, "Track 1 Notes - 1:1:1 - Kick");
  NoteSettingsPage = 2;
  SelectedPitch = 30;
  BuildNoteSettingsTitle(title, sizeof title);
  EXPECT_STREQ(title, "Track 1 Pitches - Kick");
  NoteWindowKeyNames = 0;
  BuildNoteSettingsTitle(title, sizeof title);
  EXPECT_EQ(std::string(title), "Track 1 Pitches - " + Name(30));
  NoteWindowTrack = -1;
  DrumKeyNames[30][0] = 0;
}

}  // namespace
