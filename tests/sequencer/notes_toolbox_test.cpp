// The Notes Toolbox's key marks as tables: the chord each set of marked keys names (root and
// type), the keys each root and type mark over the note window's key range, the lists of its
// combos, and the keys played on it: a chord of keys replaces the marks and fills the
// selection, a single key toggles its own mark and fills nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/preferences.h"
#include "midi/midi_input.h"
#include "sequencer/note_generation.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/notes_toolbox.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "tests/sequencer/note_view_fixture.h"

namespace {

class NotesToolboxTest : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    LayNoteView(0, 0, false);
    NoteView.lowestKey = 0;
    NoteView.keysShown = 73;
    NoteTypeSetting = 0;
    NoteLengthSetting = 3;
    NoteType2Setting = SpreadFullChords;
    EnterNotesToolbox();
  }
  void TearDown() override {
    LeaveNotesToolbox();
    NoteViewFixture::TearDown();
  }
  static void MarkOnly(std::initializer_list<int> rows) {
    std::memset(MarkedKeys, 0, sizeof MarkedKeys);
    for (int r : rows) MarkedKeys[r] = 1;
  }
  static std::vector<int> Marked() {
    std::vector<int> out;
    for (int r = 0; r < NotesToolboxRows; ++r)
      if (MarkedKeys[r]) out.push_back(r);
    return out;
  }
  static void Play(std::initializer_list<int> rows) {
    for (int r : rows) NotesToolboxKey(r, 1);
    for (int r : rows) NotesToolboxKey(r, 0);
  }
};

// Rows by pitch class: row 24 is C.
constexpr int C = 24, D = 26, E = 28, F = 29, G = 31, A = 33, B = 35;

TEST_F(NotesToolboxTest, MarkedKeysNameTheirChord) {
  struct Case {
    std::vector<int> rows;
    int rootClass;  // -1 none
    int type;
  };
  const Case cases[] = {
      {{C, E, G}, 0, ChordMaj3rd},
      {{D, F, A}, 2, ChordMin3rd},
      {{C, E, G, B}, 0, ChordMaj7th},
      {{C, D, E}, -1, -1},
      {{C, E}, -1, -1},
      {{C}, 0, ChordSinglePitch},
      {{C, C + 12, C + 24}, 0, ChordOctaves},
      {{C, E, G + 12, C + 36}, 0, ChordMaj3rd},  // octaves apart still one chord
      {{C, E, G + 1}, 0, ChordAug5th},
      {{C, F, G}, 0, ChordSus4th},
      {{G, B, D + 12, F + 12}, 7, ChordDom7th},  // the classes above the root pass 12
      {{A, C + 12, E + 12}, 9, ChordMin3rd},
      {{A, C + 12, E + 12, G + 12}, 0, ChordMaj6th},  // C E G A: the walk from C finds it first
      // Inversions name the chord of their root.
      {{E, G, C + 12}, 0, ChordMaj3rd},
      {{G, C + 12, E + 12}, 0, ChordMaj3rd},
      {{C, E, A}, 9, ChordMin3rd},
      {{B, D + 12, G + 12}, 7, ChordMaj3rd},
      {{F, A, C + 12, D + 12}, 2, ChordMin7th},  // walked from C, D's Min 7th comes before F's Maj 6th
  };
  for (const Case& c : cases) {
    std::memset(MarkedKeys, 0, sizeof MarkedKeys);
    for (int r : c.rows) MarkedKeys[r] = 1;
    DetectMarkedChord();
    const int wantRoot = c.rootClass < 0 ? -1 : (12 - c.rootClass) % 12;
    EXPECT_EQ(NotesToolbox.root, wantRoot) << "case with first row " << c.rows[0] << " of " << c.rows.size();
    EXPECT_EQ(NotesToolbox.type, c.type) << "case with first row " << c.rows[0] << " of " << c.rows.size();
    EXPECT_EQ(NotesToolbox.notesComboShown, c.rows.size() > 1 ? 1 : 0);
  }
}

TEST_F(NotesToolboxTest, OnlyMarksInsideTheKeySelectionCount) {
  MarkOnly({C, E, G, A + 12});
  NoteView.keyLow = C;
  NoteView.keyHigh = G;  // rows C .. G
  DetectMarkedChord();
  EXPECT_EQ(NotesToolbox.type, ChordMaj3rd);
}

TEST_F(NotesToolboxTest, RootAndTypeMarkTheirKeysOverTheKeyRange) {
  struct Case {
    int root, type, keyLow, keyHigh;
    std::vector<int> want;
    bool notesShown;
  };
  const Case cases[] = {
      {0, ChordMaj3rd, C, B, {C, E, G}, true},
      {10, ChordMin3rd, C, C + 12, {D, F, A}, true},  // root index 10 is D
      {0, ChordOctaves, 10, 40, {C - 12, C, C + 12}, true},
      {3, ChordSinglePitch, -1, -1, {45}, false},     // A of the 73 rows: lowest + 9 + 36
      {0, ChordBluesScale, C, B, {C, D + 1, F, F + 1, G, A + 1}, true},
      {0, ChordMaj3rd, C, C, {C}, false},             // one row in range: no spread to choose
  };
  for (const Case& c : cases) {
    NoteView.keyLow = static_cast<int16_t>(c.keyLow);
    NoteView.keyHigh = static_cast<int16_t>(c.keyHigh);
    NotesToolbox.root = static_cast<int16_t>(c.root);
    NotesToolbox.type = static_cast<int16_t>(c.type);
    MarkChordKeys();
    EXPECT_EQ(Marked(), c.want) << "type " << c.type;
    EXPECT_EQ(NotesToolbox.notesComboShown != 0, c.notesShown) << "type " << c.type;
  }
}

TEST_F(NotesToolboxTest, SinglePitchFollowsTheRowsShown) {
  NotesToolbox.root = 0;
  NotesToolbox.type = ChordSinglePitch;
  NoteView.lowestKey = 12;
  NoteView.keysShown = 25;
  MarkChordKeys();
  EXPECT_EQ(Marked(), (std::vector<int>{24}));
  NoteView.keysShown = 13;
  MarkChordKeys();
  EXPECT_EQ(Marked(), (std::vector<int>{12}));
}

TEST_F(NotesToolboxTest, ATypeChosenWithoutARootTakesCAndMarksItsKeys) {
  NoteView.keyLow = C;
  NoteView.keyHigh = B;
  ASSERT_EQ(NotesToolbox.root, -1);
  NotesToolboxComboChosen(NotesComboType, ChordSus2nd);
  EXPECT_EQ(NotesToolbox.root, 0);
  EXPECT_EQ(Marked(), (std::vector<int>{C, D, G}));
  NotesToolboxComboChosen(NotesComboRoot, 5);  // G
  EXPECT_EQ(Marked(), (std::vector<int>{D, G, A}));
}

TEST_F(NotesToolboxTest, RhythmLengthAndNotesChoicesAreRememberedAndCurrentHidesTheLength) {
  EXPECT_TRUE(NotesLengthComboShown());
  NotesToolboxComboChosen(NotesComboRhythm, RhythmCurrent);
  EXPECT_FALSE(NotesLengthComboShown());
  EXPECT_EQ(NoteTypeSetting, RhythmCurrent);
  NotesToolboxComboChosen(NotesComboLength, 9);
  EXPECT_EQ(NoteLengthSetting, 9);
  NotesToolboxComboChosen(NotesComboNotes, SpreadArpeggioDown);
  EXPECT_EQ(NoteType2Setting, SpreadArpeggioDown);
  NotesToolboxComboChosen(NotesComboRhythm, RhythmOnBeat);
  EXPECT_TRUE(NotesLengthComboShown());
  // The remembered choices come back on the next opening, those out of range clamped.
  NoteType2Setting = 12;
  NoteTypeSetting = 9;
  NoteLengthSetting = 14;
  EnterNotesToolbox();
  EXPECT_EQ(NotesToolbox.notesMode, SpreadArpeggioUpDown);
  EXPECT_EQ(NotesToolbox.rhythm, RhythmAllOn);
  EXPECT_EQ(NotesToolbox.lengthIndex, 10);
}

TEST_F(NotesToolboxTest, ListsHoldTheirItemsInOrder) {
  char buffer[16];
  EXPECT_EQ(NotesToolboxItemCount(NotesComboRoot), 12);
  EXPECT_STREQ(NotesToolboxItem(NotesComboType, 17, false, buffer, 16), "Blues Scale");
  EXPECT_STREQ(NotesToolboxItem(NotesComboNotes, 7, false, buffer, 16), "Arpeggio Up&Down");
  EXPECT_STREQ(NotesToolboxItem(NotesComboRhythm, 4, false, buffer, 16), "Random 75%");
  EXPECT_STREQ(NotesToolboxItem(NotesComboLength, 10, false, buffer, 16), "1/32");
  EXPECT_STREQ(NotesToolboxItem(NotesComboLength, 10, true, buffer, 16), "1/24");
  EXPECT_STREQ(NotesToolboxItem(NotesComboLength, 8, true, buffer, 16), "1/12");
  // The roots run down from C: index i is the pitch class (12 - i) mod 12.
  char c[16], b[16];
  FormatNoteName(C, c, 16, 0);
  FormatNoteName(B, b, 16, 0);
  EXPECT_EQ(std::string(NotesToolboxItem(NotesComboRoot, 0, false, buffer, 16)), c);
  EXPECT_EQ(std::string(NotesToolboxItem(NotesComboRoot, 1, false, buffer, 16)), b);
}

TEST_F(NotesToolboxTest, AChordPlayedReplacesTheMarksAndFillsTheSelection) {
  MarkOnly({40, 50});
  NoteView.selFirst = 0;
  NoteView.selLast = 31;
  Track(0).NoteCount = 0;
  Play({C, E, G});
  EXPECT_EQ(Marked(), (std::vector<int>{C, E, G}));
  EXPECT_EQ(NotesToolbox.type, ChordMaj3rd);
  EXPECT_EQ(NotesToolbox.root, 0);
  // Full chords at the four quarters of the bar.
  ASSERT_EQ(Track(0).NoteCount, 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Notes(0)[i].time % 8, 0);

  // A single key adds its mark and fills nothing; played again it loses it.
  Play({A + 12});
  EXPECT_EQ(Marked(), (std::vector<int>{C, E, G, A + 12}));
  EXPECT_EQ(Track(0).NoteCount, 12);
  EXPECT_EQ(NotesToolbox.type, ChordMaj6th);
  Play({A + 12});
  EXPECT_EQ(Marked(), (std::vector<int>{C, E, G}));
  EXPECT_EQ(Track(0).NoteCount, 12);
}

TEST_F(NotesToolboxTest, KeysHeldTogetherSettleOnlyWhenTheLastIsReleased) {
  MarkOnly({40});
  NotesToolboxKey(C, 1);
  NotesToolboxKey(E, 1);
  EXPECT_EQ(MarkedKeys[C], 2);
  NotesToolboxKey(C, 0);
  EXPECT_EQ(MarkedKeys[40], 1) << "nothing settles while a key is down";
  NotesToolboxKey(E, 0);
  EXPECT_EQ(Marked(), (std::vector<int>{C, E}));
  // A release of a key that was never pressed changes nothing.
  NotesToolboxKey(G, 0);
  EXPECT_EQ(Marked(), (std::vector<int>{C, E}));
}

TEST_F(NotesToolboxTest, EnteringMarksTheSelectedNotesKeysAndLeavingClearsThem) {
  SetNotes(0, {{0, C}, {0, E}, {0, G}});
  NoteView.selFirst = 0;
  NoteView.selLast = 7;
  EnterNotesToolbox();
  EXPECT_EQ(Marked(), (std::vector<int>{C, E, G}));
  EXPECT_EQ(NotesToolbox.type, ChordMaj3rd);
  LeaveNotesToolbox();
  EXPECT_TRUE(Marked().empty());
  EXPECT_EQ(NotesToolbox.active, 0);
}

TEST_F(NotesToolboxTest, UpdateAndMergeAnswerOnlyWhileAMarkedKeyLiesInTheRows) {
  MarkOnly({});
  EXPECT_EQ(NotesToolboxButtonAt(520, 10), -1);
  MarkOnly({60});
  NoteView.keyLow = 24;
  NoteView.keyHigh = 35;
  EXPECT_EQ(NotesToolboxButtonAt(520, 10), -1) << "the marked key lies outside the selected rows";
  MarkOnly({30});
  EXPECT_EQ(NotesToolboxButtonAt(504, 4), 6);
  EXPECT_EQ(NotesToolboxButtonAt(590, 22), 7);
  EXPECT_EQ(NotesToolboxButtonAt(547, 10), -1);
  EXPECT_EQ(NotesToolboxButtonAt(520, 23), -1);
  // Merge keeps the notes of unmarked rows; Update replaces them.
  SetNotes(0, {{0, 40}});
  NoteView.keyLow = NoteView.keyHigh = -1;
  NoteView.selFirst = 0;
  NoteView.selLast = 7;
  NotesToolboxApply(1);
  EXPECT_EQ(Track(0).NoteCount, 2);
  NotesToolboxApply(0);
  EXPECT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(Notes(0)[0].key, 30);
}

TEST_F(NotesToolboxTest, KeysFromTheInputRoutingOfStepEntryReachTheToolbox) {
  MarkOnly({});
  const int16_t mode = InputTarget.mode;
  InputTarget.mode = 2;
  // With all 73 rows shown a note gives the row note - 12.
  for (int note : {C + 12, E + 12, G + 12}) DispatchNoteInput(note, 1, 100, 2);
  for (int note : {C + 12, E + 12, G + 12}) DispatchNoteInput(note, 0, 100, 2);
  EXPECT_EQ(Marked(), (std::vector<int>{C, E, G}));
  EXPECT_EQ(NotesToolbox.type, ChordMaj3rd);
  // Without the toolbox step entry's keys leave the marks alone.
  LeaveNotesToolbox();
  DispatchNoteInput(A + 12, 1, 100, 2);
  DispatchNoteInput(A + 12, 0, 100, 2);
  EXPECT_TRUE(Marked().empty());
  InputTarget.mode = mode;
}

}  // namespace
