// The keyboard window's geometry, captions and combos without a window: the key under a point
// (black keys before white ones, the line between two white keys to the left one), the name
// cells, the panel's record buttons and when they answer, the caption of each input mode, the
// trigger-length ladder.
#include <gtest/gtest.h>

#include <string>

#include "base/preferences.h"
#include "midi/midi_input.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/multisample_editor.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "tests/sequencer/keyboard_window_fixture.h"
#include "ui/tooltip.h"

namespace {

using KeyboardWindowTest = corvina_test::KeyboardWindowFixture;

TEST_F(KeyboardWindowTest, TheKeyUnderAPoint) {
  // 14-pixel white keys from C: C 0-14, D 14-28, E 28-42; C# from 9 to 18, 28 high.
  struct Case {
    const char* what;
    int x, y, key;
  };
  const Case cases[] = {
      {"C", 2, 40, 0},
      {"the line between C and D picks C", 14, 40, 0},
      {"C# over the white keys", 12, 10, 1},
      {"C#'s right edge", 18, 28, 1},
      {"below C#: D", 17, 29, 2},
      {"E has no black key to its right", 40, 5, 4},
      {"F", 44, 40, 5},
      {"the top key", 42 * 14 + 5, 40, 72},
      {"the key area's bottom row", 2, 3 * 14 + 4, 0},
      {"below the keys", 2, 3 * 14 + 5, -1},
      {"right of the keyboard", 43 * 14 + 2, 20, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeyboardKeyAt(c.x, c.y), c.key);
  }
}

TEST_F(KeyboardWindowTest, ABaseNoteOnABlackKeyStartsTheKeyboardASemitoneLower) {
  BuildKeyboardLayout(2);  // D: D is white, the keyboard starts there
  EXPECT_EQ(KeyboardWindowState.firstSemitone, 2);
  EXPECT_EQ(KeyboardWindowState.keyIsBlack[1], 1);  // D#
  EXPECT_EQ(KeyboardWindowState.keyIsBlack[2], 0);  // E
  EXPECT_EQ(KeyboardWindowState.keyIsBlack[3], 0);  // F
  BuildKeyboardLayout(3);  // D#: one lower, D
  EXPECT_EQ(KeyboardWindowState.firstSemitone, 2);
  int whites = 0;
  for (int k = 0; k < KeyboardKeyCount; ++k) whites += KeyboardWindowState.keyIsBlack[k] ? 0 : 1;
  EXPECT_EQ(whites, KeyboardWhiteKeys);
}

TEST_F(KeyboardWindowTest, TheNameCells) {
  const int x0 = KeyboardSize + 4;
  const int column = 7 * 14 + 1;
  EXPECT_EQ(KeyboardNameCellKey(x0 + 1, 1), 66);
  EXPECT_EQ(KeyboardNameCellKey(x0 + 5 * column + 3, 1), 71);
  EXPECT_EQ(KeyboardNameCellKey(x0 + 1, 11 * 16 + 2), 0);
  EXPECT_EQ(KeyboardNameCellKey(x0 + 6 * column + 1, 1), -1);  // beside the six columns
  EXPECT_EQ(KeyboardNameCellKey(x0 - 2, 1), -1);
}

TEST_F(KeyboardWindowTest, TheRecordButtonsAnswerByWhatRuns) {
  InputTarget.mode = 6;
  EXPECT_EQ(KeyboardPanelButtonAt(20, 10), 13);
  EXPECT_EQ(KeyboardPanelButtonAt(60, 10), 12);
  EXPECT_EQ(KeyboardPanelButtonAt(100, 10), 11);
  EXPECT_EQ(KeyboardPanelButtonAt(100, 30), 0);
  KeyboardRecordFlag = 1;
  KeyboardRecordMode = 2;  // step recording: its button and the rest (loop) button
  EXPECT_EQ(KeyboardPanelButtonAt(20, 10), 13);
  EXPECT_EQ(KeyboardPanelButtonAt(60, 10), 0);
  EXPECT_EQ(KeyboardPanelButtonAt(100, 10), 11);
  KeyboardRecordMode = 1;  // realtime: the loop button only once the buffer holds notes
  EXPECT_EQ(KeyboardPanelButtonAt(20, 10), 0);
  EXPECT_EQ(KeyboardPanelButtonAt(100, 10), 0);
  RecordingBuffer.count = 1;
  EXPECT_EQ(KeyboardPanelButtonAt(100, 10), 11);
  RecordingBuffer.count = 0;
  InputTarget.mode = 5;
  KeyboardRecordFlag = 0;
  EXPECT_EQ(KeyboardPanelButtonAt(20, 10), 0);
}

TEST_F(KeyboardWindowTest, TheCaptionOfEachInputMode) {
  InputTarget.track = 0;
  struct Case {
    int mode, flag;
    bool sound;
    const char* title;
  };
  const Case cases[] = {
      {6, 0, true, "Grand Piano.wav"},
      {6, 1, true, "Grand Piano.wav recording"},
      {6, 2, true, "Grand Piano.wav preview"},
      {6, 0, false, "Track 1 - Piano"},
      {5, 0, true, "Track 1 - Piano"},
      {1, 0, true, "MultiSample Editor - Untitled Set"},  // the set's name
      {-1, 0, true, "<Track 1 - Piano>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    InputTarget.mode = static_cast<int16_t>(c.mode);
    KeyboardRecordFlag = static_cast<int16_t>(c.flag);
    HasSound() = c.sound;
    if (c.flag == 1) std::snprintf(KeyboardSoundPath, sizeof KeyboardSoundPath, "%s", "C:\\Sounds\\Grand Piano.wav");
    EXPECT_EQ(Title(), c.title);
  }
  InputTarget.mode = -1;
  InputTarget.track = -1;
  EXPECT_EQ(Title(), "<Keyboard>");
}

TEST_F(KeyboardWindowTest, TheCombosFollowTheRecordMode) {
  InputTarget.mode = 6;
  KeyboardComboList list;
  KeyboardComboContents(KeyboardComboQuantise, &list);
  EXPECT_EQ(list.shown, 0);  // only while recording
  KeyboardRecordFlag = 1;
  KeyboardRecordMode = 2;
  PSizeSetting[1] = 8;
  KeyboardComboContents(KeyboardComboQuantise, &list);
  EXPECT_EQ(list.shown, 1);
  ASSERT_EQ(list.count, 9);
  EXPECT_STREQ(list.items[8], "1/16");
  EXPECT_EQ(list.selected, 8);  // index 8 is a valid entry of this list
  KeyboardComboChosen(KeyboardComboQuantise, 7);
  EXPECT_EQ(PSizeSetting[1], 7);
  KeyboardRecordMode = 1;
  PSizeSetting[0] = 3;
  KeyboardComboContents(KeyboardComboQuantise, &list);
  ASSERT_EQ(list.count, 5);
  EXPECT_STREQ(list.items[3], "1/12");
  EXPECT_EQ(list.selected, 3);
  KeyboardComboChosen(KeyboardComboQuantise, 9);  // past the list: refused
  EXPECT_EQ(PSizeSetting[0], 3);
  PSizeSetting[0] = 0;
  PSizeSetting[1] = 6;
  KeyboardComboContents(KeyboardComboTranspose, &list);
  EXPECT_EQ(list.shown, 1);
  EXPECT_STREQ(list.items[list.selected], "Off");
}

TEST_F(KeyboardWindowTest, TheTriggerLengthLadder) {
  struct Case {
    int length;
    bool triplet;
    int trigger;
  };
  const Case cases[] = {{700, false, 960}, {700, true, 1920}, {61, false, 120}, {61, true, 80},
                        {15361, false, 30720}, {60, false, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    NoteEvent n{};
    n.length = static_cast<int16_t>(c.length);
    SnapNoteLength(&n, c.triplet);
    EXPECT_EQ(n.triggerLength, c.trigger);
  }
  NoteEvent zero{};
  zero.triggerLength = 77;
  SnapNoteLength(&zero, false);
  EXPECT_EQ(zero.triggerLength, 77);  // a length of 0 is left alone
}

}  // namespace

namespace {

TEST_F(KeyboardWindowTest, TheHoverTooltipNamesTheRecordButtons) {
  InputTarget.mode = 6;
  struct Case {
    int x;
    const char* text;
  };
  const Case cases[] = {{20, "Step Recording"}, {60, "Realtime Recording"}, {100, "Loop Recording"}, {134, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[100];
    ToolTipTextOfKind(7, c.x, 12, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  InputTarget.mode = 5;
  char text[100];
  ToolTipTextOfKind(7, 20, 12, text, sizeof text);
  EXPECT_STREQ(text, "");
}

}  // namespace

namespace {

// Keys are dimmed where no input goes: every key without an input mode; in the note window's
// modes the keys outside its rows, and in the Notes Toolbox those outside its key range.
TEST_F(KeyboardWindowTest, KeysOutsideWhereInputGoesAreDimmed) {
  NoteWindowTrack = 0;
  NoteView.lowestKey = 24;
  NoteView.keysShown = 25;
  NoteView.keyLow = NoteView.keyHigh = -1;
  struct Case {
    const char* what;
    int mode, keyLow, keyHigh, key;
    bool dimmed;
  };
  const Case cases[] = {
      {"no input mode", -1, -1, -1, 30, true},
      {"the keyboard's own mode", 6, -1, -1, 5, false},
      {"note recording: below the rows", 0, -1, -1, 23, true},
      {"note recording: the lowest row", 0, -1, -1, 24, false},
      {"note recording: above the rows", 0, -1, -1, 49, true},
      {"the toolbox: inside its key range", 2, 30, 35, 35, false},
      {"the toolbox: outside its key range", 2, 30, 35, 29, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputTarget.mode = static_cast<int16_t>(c.mode);
    NoteView.keyLow = static_cast<int16_t>(c.keyLow);
    NoteView.keyHigh = static_cast<int16_t>(c.keyHigh);
    EXPECT_EQ(KeyboardKeyDimmed(c.key), c.dimmed);
  }
  NoteView.keyLow = NoteView.keyHigh = -1;
  NoteWindowTrack = -1;
}

// The MultiSample Editor's panel buttons answer by the editor's state.
TEST_F(KeyboardWindowTest, TheEditorsPanelButtonsByItsState) {
  InputTarget.mode = 1;
  NewMultiSampleSet();
  struct Case {
    const char* what;
    int selected;    // -1 none
    bool withSample;  // the selected key (or key 10 without a selection) holds a sample
    int x, y, code;
  };
  const Case cases[] = {
      {"New File", -1, false, 6, 4, 1},
      {"Open File", -1, false, 69, 24, 2},
      {"Save File", -1, false, 70, 12, 3},
      {"Add Folder Files", -1, false, 133, 12, 7},
      {"below the buttons", -1, false, 20, 25, 0},
      {"GM Drum Names box", -1, false, 160, 12, 8},
      {"Timestretch Sample", 10, true, 160, 12, 5},
      {"no slider without a key", -1, false, 480, 12, 0},
      {"Sample Level", 10, false, 464, 12, 9},
      {"Add Folder Note Names on an empty set", -1, false, 560, 12, 6},
      {"no note search once a key holds a sample", -1, true, 560, 12, 0},
      {"Remove Sample", 10, true, 588, 12, 4},
      {"no Remove Sample on an empty key", 12, true, 588, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewMultiSampleSet();
    if (c.withSample) SetMultiSampleKey("C:\\Sounds\\Kick.wav", 10, 1);
    MultiSampleSelectedKey = static_cast<int16_t>(c.selected);
    EXPECT_EQ(KeyboardPanelButtonAt(c.x, c.y), c.code);
  }
  MultiSampleSelectedKey = -1;
  NewMultiSampleSet();
  InputTarget.mode = -1;
}

// In the editor a key is chosen by the mouse's release and plays nothing; the name cells show
// the editor's names, with the General MIDI drum names on empty keys 11..40 while asked for.
TEST_F(KeyboardWindowTest, TheEditorsKeysAreChosenOnReleaseAndNamed) {
  InputTarget.mode = 1;
  SetMultiSampleEditorOpen(true);
  NewMultiSampleSet();
  MultiSampleSelectedKey = -1;
  OpenKeyboardWindow(1);
  const int top = KeyboardKeyAreaTop(1);
  KeyboardMouse(2, top + 40, 1);
  EXPECT_EQ(MultiSampleSelectedKey, -1) << "nothing before the release";
  EXPECT_EQ(MidiInputKeys[0].down, 0);
  KeyboardMouse(2, top + 40, 0);
  EXPECT_EQ(MultiSampleSelectedKey, 0);
  SetMultiSampleKey("C:\\Sounds\\Kick.wav", 10, 1);
  BuildKeyNames(1, nullptr);
  char name[64];
  KeyboardCellName(10, name, sizeof name);
  EXPECT_STREQ(name, "Kick");
  KeyboardCellName(11, name, sizeof name);
  EXPECT_STREQ(name, "+ 1");
  MultiSampleGmDrumNames = 1;
  KeyboardCellName(11, name, sizeof name);
  EXPECT_STREQ(name, "+ 1") << "a named key keeps its name";
  KeyboardCellName(5, name, sizeof name);
  EXPECT_STREQ(name, "") << "below key 11";
  NewMultiSampleSet();
  BuildKeyNames(1, nullptr);
  const struct {
    int key;
    const char* name;
  } drums[] = {{11, "[GM Acoustic BD]"}, {40, "[GM Low Conga]"}, {41, ""}, {10, ""}};
  for (const auto& d : drums) {
    KeyboardCellName(d.key, name, sizeof name);
    EXPECT_STREQ(name, d.name) << d.key;
  }
  MultiSampleGmDrumNames = 0;
  MultiSampleSelectedKey = -1;
  SetMultiSampleEditorOpen(false);
  InputTarget.mode = -1;
}

}  // namespace
