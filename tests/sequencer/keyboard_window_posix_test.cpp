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
#include "song/song_model.h"
#include "song/track_events.h"
#include "tests/sequencer/keyboard_window_fixture.h"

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
