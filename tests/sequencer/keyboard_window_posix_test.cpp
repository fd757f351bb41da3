// The keyboard window's opening and closing with the input target, natively, where a stand-in
// handle marks it open: the keyboard becomes the input target, a running take is committed when
// it closes, and a key reaches the take through the input routing moved once by the transpose.
#include <gtest/gtest.h>

#include <string>

#include "base/preferences.h"
#include "midi/midi_input.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "sequencer/recording_playback.h"
#include "songview/button_commands.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "plugins/plugin_programs.h"
#include "samples/sample_sets.h"
#include "tests/sequencer/keyboard_window_fixture.h"
#include "tests/support/test_support.h"

namespace {

using KeyboardWindowNativeTest = corvina_test::KeyboardWindowFixture;

TEST_F(KeyboardWindowNativeTest, OpeningMakesTheKeyboardTheInputTargetAndClosingEndsIt) {
  OpenKeyboardWindow(1);
  ASSERT_TRUE(KeyboardWindowExists());
  EXPECT_EQ(InputTarget.mode, 6);
  EXPECT_TRUE(NoteInputGoesToKeyboard());
  EXPECT_EQ(KeyboardWindowOctave(), 2);
  KeyboardComboChosen(KeyboardComboTranspose, 1);
  EXPECT_EQ(KeyboardWindowOctave(), 1);
  OpenKeyboardWindow(0);
  EXPECT_FALSE(KeyboardWindowExists());
  EXPECT_NE(InputTarget.mode, 6);
  EXPECT_EQ(KeyboardWindowOctave(), 2);
}

TEST_F(KeyboardWindowNativeTest, ClosingTheWindowCommitsARunningTake) {
  OpenKeyboardWindow(1);
  ASSERT_TRUE(KeyboardWindowExists());
  KeyboardRecordButton(2);  // step recording into the keyboard's track 0
  EXPECT_EQ(KeyboardRecordFlag, 1);
  EXPECT_EQ(KeyboardTrack, 0);
  EXPECT_TRUE(KeyboardWindowCapturesKeys());
  EXPECT_EQ(KeyboardRecordingMode(), 1);
  EXPECT_EQ(KeyboardRecordSubMode(), 2);
  RecordKeyboardNote(36, 100);
  CloseKeyboardTools();
  EXPECT_FALSE(KeyboardWindowExists());
  EXPECT_EQ(KeyboardRecordFlag, 0);
  EXPECT_EQ(KeyboardRecordingMode(), -1);
  ASSERT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(BlocksOfTrack(0).Notes[0].key, 36);
}

// A key of the window goes through the input routing and the note preview into the take, moved
// once by the window's transpose.
TEST_F(KeyboardWindowNativeTest, AKeyIsRecordedAtItsTransposedRow) {
  OpenKeyboardWindow(1);
  ASSERT_EQ(InputTarget.mode, 6);
  PSizeSetting[1] = 6;
  KeyboardRecordButton(2);
  struct Case {
    int transpose, key, row;
  };
  const Case cases[] = {{2, 36, 36}, {1, 36, 48}, {4, 50, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transpose);
    RecordingBuffer.count = 0;
    KeyboardComboChosen(KeyboardComboTranspose, c.transpose);
    DispatchNoteInput(c.key + 12, 1, -1, 6);
    DispatchNoteInput(c.key + 12, 0, -1, 6);
    ASSERT_EQ(RecordingBuffer.count, 1);
    EXPECT_EQ(RecordingBuffer.notes[0].key, c.row);
  }
  RecordingBuffer.count = 0;
  PSizeSetting[1] = 6;
}

}  // namespace

namespace {

std::string g_namedSet;
bool NamedSetSound(char* path, int size, int16_t* track) {
  *track = -1;
  std::snprintf(path, static_cast<size_t>(size), "%s", g_namedSet.c_str());
  return true;
}

// A set whose keys carry labels: the window shows the name area below the keys, with the
// transpose "Off" and its combo hidden, and a click on a name plays (and records) its key.
TEST_F(KeyboardWindowNativeTest, ASetWithNamesShowsItsKeysNamesAndPlaysThem) {
  corvina_test::TempFolder folder;
  std::string image;
  const int16_t version = MultisampleSetVersion;
  image.append(reinterpret_cast<const char*>(&version), 2);
  for (int16_t key : {int16_t{36}, int16_t{38}}) {
    MultisampleKey record{};
    std::snprintf(record.SampleFile, sizeof record.SampleFile, "%s", key == 36 ? "kick.wav" : "snare.wav");
    std::snprintf(record.Label, sizeof record.Label, "%s", key == 36 ? "Kick" : "Snare");
    record.Level = 127;
    image.append(reinterpret_cast<const char*>(&key), 2);
    image.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  g_namedSet = folder.File("Drums.set");
  ASSERT_TRUE(corvina_test::WriteWholeFile(g_namedSet, image));
  SetKeyboardSoundSource(NamedSetSound);
  KeyboardWindowState.transpose = 1;
  OpenKeyboardWindow(1);
  ASSERT_EQ(InputTarget.mode, 6);
  EXPECT_EQ(KeyboardWindowState.keyNamesShown, 1);
  EXPECT_STREQ(KeyboardKeyNames[36], "Kick");
  EXPECT_STREQ(KeyboardKeyNames[38], "Snare");
  EXPECT_EQ(KeyboardWindowOctave(), 2);
  KeyboardComboList list;
  KeyboardComboContents(KeyboardComboTranspose, &list);
  EXPECT_EQ(list.shown, 0);
  int width = 0, height = 0, plain = 0;
  KeyboardClientSize(6, &width, &height);
  KeyboardWindowState.keyNamesShown = 0;
  KeyboardClientSize(6, &width, &plain);
  KeyboardWindowState.keyNamesShown = 1;
  EXPECT_EQ(height - plain, KeyboardNameAreaHeight);
  PSizeSetting[1] = 6;
  KeyboardRecordButton(2);
  int l, t, r, b;
  ASSERT_TRUE(KeyboardNameCellRect(38, &l, &t, &r, &b));
  const int top = KeyboardNameAreaTop(6);
  KeyboardMouse((l + r) / 2, top + (t + b) / 2, 1);
  KeyboardMouse((l + r) / 2, top + (t + b) / 2, 0);
  ASSERT_EQ(RecordingBuffer.count, 1);
  EXPECT_EQ(RecordingBuffer.notes[0].key, 38);
  KeyboardRecordFlag = 0;
  RecordingBuffer.count = 0;
}

}  // namespace

namespace {

// Note recording takes over the recording buffer: a running keyboard take goes into its track
// first, nothing of it lost.
TEST_F(KeyboardWindowNativeTest, NoteRecordingCommitsARunningKeyboardTakeFirst) {
  OpenKeyboardWindow(1);
  PSizeSetting[1] = 6;
  KeyboardRecordButton(2);
  RecordKeyboardNote(36, 100);
  RecordKeyboardNote(40, 100);
  NoteWindowTrack = 0;
  StartNoteRecordingMode(2);
  StopNoteRecordingMode();
  NoteWindowTrack = -1;
  EXPECT_EQ(KeyboardRecordFlag, 0);
  ASSERT_EQ(Track(0).NoteCount, 2);
  EXPECT_EQ(BlocksOfTrack(0).Notes[1].time, 4);
}

}  // namespace

namespace {

TEST_F(KeyboardWindowNativeTest, ClosingTheWindowLetsTheKeyboardButtonOpenItAgain) {
  KeyboardShown = 1;
  OpenKeyboardWindow(1);
  ASSERT_TRUE(KeyboardWindowExists());
  CloseKeyboardTools();
  EXPECT_EQ(KeyboardShown, 0);
}

// While note recording enters steps without the song, a right click on the keyboard is a rest:
// the recording position moves on by the step size.
TEST_F(KeyboardWindowNativeTest, ARightClickIsARestOfStepEntry) {
  OpenKeyboardWindow(1);
  InputTarget.mode = 0;
  NoteRecordingActive = 1;
  NoteRecordingMode = 2;
  NoteRecordingTrack = 0;
  RecordingWithSong = 0;
  RecordingChoice[0] = 6;  // "1/4"
  RecordingPosition = 0;
  NoteWindowTrack = 0;
  KeyboardRightClick(1);
  KeyboardRightClick(0);
  const int32_t rested = RecordingPosition;
  RecordingWithSong = 1;
  KeyboardRightClick(1);
  KeyboardRightClick(0);
  EXPECT_EQ(RecordingPosition, rested);  // with the song playing along: nothing
  NoteRecordingActive = 0;
  NoteRecordingMode = -1;
  NoteRecordingTrack = -1;
  RecordingWithSong = 0;
  RecordingPosition = -1;
  RecordingChoice[0] = 4;
  NoteWindowTrack = -1;
  EXPECT_GT(rested, 0);
}

}  // namespace
