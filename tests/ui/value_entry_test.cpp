// In-place value entry and its range checks: key sequences with the text, caret and result they
// give, the range rows with their messages, and the stores of the tempo path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_texts.h"
#include "tests/support/song_fixture.h"
#include "ui/range_checks.h"
#include "ui/value_edit.h"

namespace {

// Messages in the order they were shown. SetUp empties the list once per test, so a comparison
// with the whole list also proves that earlier steps of the same test showed nothing.
std::vector<std::string> g_messages;
// Takes the place of the message box through the answer hook, so a refused value does not wait for
// a user. A null text is kept as an empty string, since std::string cannot be built from null.
int RecordEntryMessage(const char* text, const char*, unsigned) {
  g_messages.push_back(text ? text : "");
  return 1;
}

// The editor and the mix column work on globals, so this fixture sets them before each test and
// puts the shared ones back afterwards. A test begins an edit with a text, a kind and a track,
// sends keys, and ends the edit to store the value.
class ValueEntry : public corvina_test::SongFixture {
 protected:
  // The base class goes first, so that nothing it sets up can overwrite the settings made here.
  void SetUp() override {
    SongFixture::SetUp();
    g_messages.clear();
    SetMessageAnswerHook(RecordEntryMessage);
    MixColumnMode = 0;
    TrackDetailsHidden = 0;
    ValueEdit = ValueEditState{};
    // Typing into the cell itself: the keypad's own tests drive the keypad.
    KeypadSetting = 0;
    ResizeBarGrid(16, false);
    SetCurrentBar(0);
  }
  void TearDown() override {
    // An edit left open is ended first: ending it may store into the song or show a message, so
    // the song and the hook must still be in place.
    if (ValueEdit.active) EndValueEdit();
    SetMessageAnswerHook(nullptr);
    MixColumnMode = 0;
    KeypadSetting = 1;
    SongFixture::TearDown();
  }
  // The track is -1 when the song's tempo is edited instead of a track's value.
  static void Begin(const char* text, int kind, int track) {
    BeginValueEdit(text, UiRect{0, 0, 40, 14}, kind, track, nullptr);
  }
  // Sends keys; "H" Home, "E" End, "<" Left, ">" Right, "B" Backspace, "D" Delete, "+", "-", ".".
  static std::string Keys(const char* keys, std::vector<int>* results = nullptr) {
    // Digits pass through unchanged, because their character codes equal their virtual key codes.
    // The letters in the switch stand for editing keys, so they cannot be sent as letters; a test
    // calls ValueEditKey directly for that.
    for (const char* k = keys; *k; ++k) {
      int key = *k;
      switch (*k) {
        case 'H': key = KeyHome; break;
        case 'E': key = KeyEnd; break;
        case '<': key = KeyLeft; break;
        case '>': key = KeyRight; break;
        case 'B': key = KeyBack; break;
        case 'D': key = KeyDelete; break;
        case '+': key = KeyOemPlus; break;
        case '-': key = KeyPadSubtract; break;
        case '.': key = KeyOemPeriod; break;
        default: break;
      }
      // 1 means the editor used the key, 0 that it is left for others.
      const int taken = ValueEditKey(key);
      if (results) results->push_back(taken);
    }
    return ValueEdit.text;
  }
};

TEST_F(ValueEntry, KeySequencesGiveTheirTextAndCaret) {
  struct Case {
    const char* what;
    int kind, mode;
    const char* start;
    const char* keys;
    const char* text;
    int caret;
  };
  // A new edit has its whole text selected, so the first digit or Backspace replaces or clears all
  // of it. In "1H2" the 1 replaces 100, Home moves the caret to 0 and 2 goes in before it: 21,
  // caret 1. In "123<<D" the caret goes from 3 to 1 and Delete removes the 2: 13, caret 1.
  const Case cases[] = {
      {"the first digit replaces the whole value", 4, 0, "100", "5", "5", 1},
      {"Backspace right after the begin clears everything", 4, 0, "100", "B", "", 0},
      {"digits go in at the caret", 4, 0, "100", "1H2", "21", 1},
      {"no more than the longest text", 4, 0, "100", "1234", "123", 3},
      {"a sign only at the start", 4, 1, "0", "+5", "+5", 2},
      {"a sign put in front after Home", 4, 1, "0", "5H+", "+5", 1},
      {"a sign after a digit is refused", 4, 1, "0", "5+", "5", 1},
      {"no sign where the value has none", 4, 0, "100", "-5", "5", 1},
      {"no point in a level", 4, 0, "100", "1.5", "15", 2},
      {"a point in a tempo", 7, 0, "120.00", "98.5", "98.5", 4},
      {"Left, Right and Delete", 7, 0, "120.00", "123<<D", "13", 1},
      {"Left stops at the start, Right at the end", 4, 0, "1", "9<<<>>>", "9", 1},
      {"Delete at the end deletes nothing", 4, 0, "1", "12D", "12", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSongToDefaults(1);
    KeypadSetting = 0;  // the defaults read the preferences again
    MakeTrack(0, 0, "loop.wav");
    MixColumnMode = static_cast<int16_t>(c.mode);
    Begin(c.start, c.kind, c.kind == 7 ? -1 : 0);
    EXPECT_EQ(Keys(c.keys), c.text);
    EXPECT_EQ(ValueEdit.caret, c.caret);
    // Drops the edit without EndValueEdit, so that a case checks typing alone and neither stores
    // its text nor shows a message.
    ValueEdit.active = 0;
  }
}

TEST_F(ValueEntry, RefusedKeysAreNotTakenAndSpaceStillReachesTheTransport) {
  MakeTrack(0, 0, "loop.wav");
  Begin("100", 4, 0);
  std::vector<int> taken;
  Keys("5+", &taken);
  // The digit is taken; the plus is not, as a level in mix mode 0 has no sign.
  EXPECT_EQ(taken, (std::vector<int>{1, 0}));
  EXPECT_EQ(ValueEditKey('Q'), 0);
  EXPECT_EQ(ValueEditKey(KeyTab), 1);
  // Space ends the edit (storing the value) but is not taken.
  EXPECT_EQ(ValueEditKey(KeySpace), 0);
  EXPECT_FALSE(ValueEdit.active);
  EXPECT_EQ(Track(0).Volume, 5);
}

TEST_F(ValueEntry, ATimeIsEditedAsADecimal) {
  MakeTrack(0, 0, "loop.wav");
  Begin("1:30", 39, 0);
  // The colon becomes a point and the last zero goes, but the digits are not converted: 1:30 opens
  // as 1.3, not as 1.5.
  EXPECT_STREQ(ValueEdit.text, "1.3");
  EXPECT_EQ(ValueEdit.maxChars, 5);
  EXPECT_EQ(ValueEdit.pointAllowed, 1);
  // Kind 39 also edits the timing offset, where a later test types -120, so whether a sign is
  // allowed depends on more than the kind.
  EXPECT_EQ(ValueEdit.signAllowed, 0);
}

TEST_F(ValueEntry, EnterOnAnUnchangedValueClosesAndEscStores) {
  MakeTrack(0, 0, "loop.wav").Volume = 100;
  Begin("100", 4, 0);
  // Nothing was typed, so Enter closes the edit. After a change it stores and stays open, as the
  // next test shows.
  ValueEditKey(KeyEnter);
  EXPECT_FALSE(ValueEdit.active);
  EXPECT_EQ(Track(0).Volume, 100);
  // Esc has no cancel: the typed value is stored.
  Begin("100", 4, 0);
  Keys("64");
  ValueEditKey(KeyEscape);
  EXPECT_FALSE(ValueEdit.active);
  EXPECT_EQ(Track(0).Volume, 64);
}

TEST_F(ValueEntry, EnterOnAChangedValueStoresAndEditsOn) {
  MakeTrack(0, 0, "loop.wav").Volume = 100;
  Begin("100", 4, 0);
  Keys("90");
  ValueEditKey(KeyEnter);
  EXPECT_EQ(Track(0).Volume, 90);
  // Stops here if the edit has closed, since its text and selection would then prove nothing.
  ASSERT_TRUE(ValueEdit.active);
  EXPECT_STREQ(ValueEdit.text, "90");
  // Both characters of 90 are selected, so the next digit typed would start a new value.
  EXPECT_EQ(ValueEdit.selLength, 2);  // the new value is selected
}

// One typed value with the facts that choose its range. r is the number with its fraction and n
// the same number cut towards zero, so -12.5 comes with -12. Rows for tracks that are no effect
// (trackKind other than 3) carry effect code 255.
struct RangeCase {
  const char* what;
  int kind, trackKind, effectCode, mode;
  double r;
  long n;
  const char* message;  // "" accepted
};

TEST_F(ValueEntry, TheRangeRowsAndTheirMessages) {
  // The kind alone does not fix the range: for kind 4, 0 is accepted as a track's level but
  // refused as the level of effect 2. Effect code 14 has two limits with a message each: 1000 is
  // told 1 to 999, and 251 is told 1 to 250. The -12.5 row needs the fraction, because its whole
  // part -12 would be in range.
  const RangeCase cases[] = {
      {"length 0", 2, 0, 255, 0, 0, 0, "Valid range for Length is 1 to 999"},
      {"length 999", 2, 0, 255, 0, 999, 999, ""},
      {"release 128", 3, 0, 255, 3, 128, 128, "Valid range for Release is 0 to 127"},
      {"treble -128", 3, 0, 255, 2, -128, -128, "Valid range for Track Treble is -127 to 127"},
      {"pan 128", 3, 0, 255, 0, 128, 128, "Valid range for Track Stereo is -127 to 127"},
      {"pan -127", 3, 0, 255, 0, -127, -127, ""},
      {"delay repeat 9", 4, 3, 125, 0, 9, 9, "Valid range for Delay Repeat is 1 to 8"},
      {"bass 200", 4, 0, 255, 2, 200, 200, "Valid range for Track Bass is -127 to 127"},
      {"attack -1", 4, 0, 255, 3, -1, -1, "Valid range for Attack is 0 to 127"},
      {"velocity -65", 4, 0, 255, 1, -65, -65, "Valid range for Velocity is -64 to +63"},
      {"velocity -64", 4, 0, 255, 1, -64, -64, ""},
      {"effect level 0", 4, 3, 2, 0, 0, 0, "Valid range for Effect Level is 1 to 127"},
      {"level 0", 4, 0, 255, 0, 0, 0, ""},
      {"level 128 in Meters mode", 4, 0, 255, 4, 128, 128, "Valid range for Level is 0 to 127"},
      {"tempo 29.99", 7, 0, 255, 0, 29.99, 29, "Valid range for BPM is 30 to 480"},
      {"tempo 480", 7, 0, 255, 0, 480, 480, ""},
      {"tempo 0 is no change", 7, 0, 255, 0, 0, 0, ""},
      {"track tempo 481", 14, 0, 255, 0, 481, 481, "Valid range for BPM is 30 to 480"},
      {"harmoniser -12.5", 23, 3, 19, 0, -12.5, -12, "Valid range for Harmoniser Pitch is -12 to +12 semitones"},
      {"harmoniser 12.9", 23, 3, 19, 0, 12.9, 12, ""},
      {"delay pitch 13", 23, 3, 125, 0, 13, 13, "Valid range for Delay Pitch is -12 to +12 semitones"},
      {"pitch shift 0", 23, 3, 127, 0, 0, 0, "Valid range for Pitch Shift Range is 1 to 48 semitones"},
      {"modulator 49", 23, 3, 8, 0, 49, 49, "Valid range for Modulator Pitch Range is 1 to 48 semitones"},
      {"sample pitch 48.5", 23, 0, 255, 0, 48.5, 48, ""},
      {"sample pitch -48.5", 23, 0, 255, 0, -48.5, -48, "Valid range for Sample Pitch is -48 to +48 semitones"},
      {"MIDI pitch 49", 23, 1, 255, 0, 49, 49, "Valid range for Midi Pitch is -48 to +48 semitones"},
      {"flanger delay 51", 39, 3, 13, 0, 51, 51, "Valid range for Flanger Delay is 1 to 50"},
      {"echo 10000", 39, 3, 21, 0, 10000, 10000, "Valid range for Delay is 1 to 9999ms"},
      {"reverb delay 0", 39, 3, 20, 0, 0, 0, "Valid range for Delay is 1 to 999ms"},
      {"compressor 1000", 39, 3, 14, 0, 1000, 1000, "Valid range for Delay is 1 to 999ms"},
      {"compressor 251", 39, 3, 14, 0, 251, 251, "Valid range for Delay is 1 to 250ms"},
      {"expander 250", 39, 3, 122, 0, 250, 250, ""},
      {"offset -1000", 39, 0, 255, 0, -1000, -1000, "Valid range for Delay is -999 to 999 ms"},
      {"other effects have no delay check", 39, 3, 2, 0, 5000, 5000, ""},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    RangeCheckFacts f;
    f.kind = c.kind;
    f.trackKind = c.trackKind;
    f.effectCode = c.effectCode;
    f.mixMode = c.mode;
    char message[200];
    // An empty expected message stands for acceptance, so the expected result is 1 there and 0
    // elsewhere.
    EXPECT_EQ(CheckValueRange(f, c.r, c.n, message, sizeof message), c.message[0] ? 0 : 1);
    // The buffer starts uninitialised, so this also requires the check to write an empty string
    // when it accepts a value.
    EXPECT_STREQ(message, c.message);
  }
}

TEST_F(ValueEntry, TypedValuesAreStoredOrRefusedWithTheModelUnchanged) {
  // Velocity is stored with 64 added to the value shown: 64 reads as 0, -64 is stored as 0 and +63
  // as 127.
  MakeTrack(0, 0, "loop.wav").Velocity = 64;
  MixColumnMode = 1;
  Begin("0", 4, 0);
  Keys("-64");
  EXPECT_EQ(EndValueEdit(), 1);
  EXPECT_EQ(Track(0).Velocity, 0);
  Begin("-64", 4, 0);
  Keys("+63");
  EXPECT_EQ(EndValueEdit(), 1);
  EXPECT_EQ(Track(0).Velocity, 127);
  // A refused value shows its message and changes nothing.
  Begin("+63", 4, 0);
  Keys("-65");
  EXPECT_EQ(EndValueEdit(), 0);
  EXPECT_EQ(Track(0).Velocity, 127);
  // Exactly one message, so the two accepted values before it showed none.
  EXPECT_EQ(g_messages, (std::vector<std::string>{"Valid range for Velocity is -64 to +63"}));
  // A sample pitch is stored in tenths, the point allowed.
  MixColumnMode = 0;
  Begin("0", 23, 0);
  Keys("48.5");
  EXPECT_EQ(EndValueEdit(), 1);
  EXPECT_EQ(Track(0).Pitch, 485);
}

TEST_F(ValueEntry, LengthMixAndTimingValuesAreStoredByKindAndMode) {
  // The getters capture nothing, so they convert to plain function pointers and each row can name
  // the field it checks. Treble is read through int8_t so that its byte compares as a signed
  // number.
  struct Case {
    const char* what;
    int kind, mode;
    const char* typed;
    int (*get)(const TrackRecord&);
    int value;
  } cases[] = {
      {"length of 8 bars", 2, 0, "8", [](const TrackRecord& r) { return int(r.Steps); }, 40},
      {"pan", 3, 0, "-20", [](const TrackRecord& r) { return int(r.Pan); }, -20},
      {"treble", 3, 2, "-100", [](const TrackRecord& r) { return int(static_cast<int8_t>(r.Treble)); }, -100},
      {"release", 3, 3, "90", [](const TrackRecord& r) { return int(r.Release); }, 90},
      {"pan in the meters mode", 3, 4, "7", [](const TrackRecord& r) { return int(r.Pan); }, 7},
      {"offset", 39, 0, "-120", [](const TrackRecord& r) { return int(r.TimingOffset); }, -120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSongToDefaults(1);
    ResizeBarGrid(16, false);
    TrackRecord& r = MakeTrack(0, 0, "loop.wav");
    // Steps above 32 count whole bars: 36 is 32 + 4 bars, and typing 8 must give 32 + 8 = 40.
    r.Steps = 36;
    MixColumnMode = c.mode;
    Begin("1", c.kind, 0);
    // The first Backspace clears the selected text; the second finds nothing and does no harm.
    Keys("BB");
    Keys(c.typed);
    EXPECT_EQ(EndValueEdit(), 1);
    EXPECT_EQ(c.get(Track(0)), c.value);
    EXPECT_TRUE(g_messages.empty());
  }
  // A length re-lays the track's run to the new number of bars.
  ResetSongToDefaults(1);
  ResizeBarGrid(16, false);
  // 34 is a length of two bars, which PlaceSound lays out as cells 1 and 2, numbered within the
  // run, with 0 in the bar after it.
  MakeTrack(0, 0, "loop.wav").Steps = 34;
  PlaceSound(0, 0);
  ASSERT_EQ(GetGridCell(1, 0), 2);
  ASSERT_EQ(GetGridCell(2, 0), 0);
  Begin("2", 2, 0);
  Keys("B4");
  EXPECT_EQ(EndValueEdit(), 1);
  std::vector<int> cells;
  // Reads one bar more than the new length, so that a run laid too long is noticed as well.
  for (int b = 0; b < 5; ++b) cells.push_back(GetGridCell(b, 0));
  EXPECT_EQ(cells, (std::vector<int>{1, 2, 3, 4, 0}));
  // A timing value out of range is refused with its message and stores nothing.
  Begin("0", 39, 0);
  Keys("B1000");
  EXPECT_EQ(EndValueEdit(), 0);
  EXPECT_EQ(Track(0).TimingOffset, 0);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"Valid range for Delay is -999 to 999 ms"}));
}

TEST_F(ValueEntry, APlayLengthGivingFiveHundredBpmIsRefusedWithTheTempo) {
  TrackRecord& r = MakeTrack(0, 0, "loop.wav");
  r.LengthFactor = 0.01f;
  // Tempos are stored in hundredths, so this is 120.00 BPM.
  r.SampleTempo = 12000;
  Begin("1", 6, 0);
  Keys("0.5");
  EXPECT_EQ(EndValueEdit(), 0);
  ASSERT_EQ(g_messages.size(), 1u);
  // Looks for the part with the computed tempo only, so the wording before it is not pinned.
  // 500.00 is above the limit of 480.
  EXPECT_NE(g_messages[0].find("is 500.00\r\n\r\nThis value should be between 30 and 480 bpm."), std::string::npos)
      << g_messages[0];
  EXPECT_EQ(Track(0).SampleTempo, 12000);
}

TEST_F(ValueEntry, TheTempoPathStoresTheBarTempoOrNothingWhenItChangesNothing) {
  SongSettings.SongTempo = 12000;
  // With the flag clear, the bar under the cursor is the one edited.
  SongHead.FixedTempoFlag = 0;
  // Bar 4 gets a tempo of its own.
  SetCurrentBar(4);
  Begin("120.00", 7, -1);
  Keys("130");
  EXPECT_EQ(EndValueEdit(), 1);
  // 130 is stored as 13000 in this bar's cell, and the song tempo stays as it was.
  EXPECT_EQ(GridRow(4)[GridTempoCell], 13000);
  EXPECT_EQ(SongSettings.SongTempo, 12000);
  // The tempo in force at the bar before: no tempo cell.
  SetCurrentBar(6);
  Begin("130.00", 7, -1);
  Keys("130");
  // Bar 4 already set 130, so typing it at bar 6 is accepted with result 1 but leaves the cell at
  // 0, which means no change of tempo here.
  EXPECT_EQ(EndValueEdit(), 1);
  EXPECT_EQ(GridRow(6)[GridTempoCell], 0);
  // Bar 0 sets the song tempo.
  SetCurrentBar(0);
  Begin("120.00", 7, -1);
  Keys("95.5");
  EXPECT_EQ(EndValueEdit(), 1);
  EXPECT_EQ(SongSettings.SongTempo, 9550);
  // Out of range: the message, nothing stored.
  SetCurrentBar(2);
  Begin("95.50", 7, -1);
  Keys("500");
  EXPECT_EQ(EndValueEdit(), 0);
  EXPECT_EQ(GridRow(2)[GridTempoCell], 0);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"Valid range for BPM is 30 to 480"}));
  // A fixed tempo edits bar 0 whatever the cursor says.
  SongHead.FixedTempoFlag = 1;
  SetCurrentBar(5);
  EXPECT_EQ(GetEditBar(), 0);
}

TEST_F(ValueEntry, UndoingATypedTempoRestoresTheSongTempoAndTheBarCellInOneStep) {
  // A new song has a fixed tempo; a song with tempo changes edits the cursor's bar, and at bar 0
  // that is the song tempo too. Either way the tempo and the bar's cell come back together.
  struct Case {
    int fixed;
    int bar;
    int songTempoAfter;  // bar 0's edit is the song tempo, a later bar's is not
  } cases[] = {{1, 0, 14000}, {0, 0, 14000}, {0, 3, 12000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fixed " << c.fixed << ", bar " << c.bar);
    ClearUndoHistory();
    // 64 << 20 is 67108864, meant to leave ample room for the snapshot, as the checks below need
    // the step to be kept.
    UndoMemoryBudget = 64u << 20;
    SongHead.FixedTempoFlag = static_cast<int16_t>(c.fixed);
    SongSettings.SongTempo = 12000;
    // The song is not rebuilt between cases, and each one ends with a redo that leaves 14000 in
    // its bar. Without this loop and the tempo reset above, the next case would not start from
    // 120.00.
    for (int b = 0; b < SongHead.BarCount; ++b) GridRow(b)[GridTempoCell] = 0;
    SetCurrentBar(c.bar);
    // The press on the tempo cell takes the snapshot, the typed value commits it.
    BeginUndoableChange(UndoSongLevelRow, 7);
    Begin("120.00", 7, -1);
    Keys("140");
    ASSERT_EQ(EndValueEdit(), 1);
    // These stop the case if nothing was stored: 12000 and 0 are also the values from before the
    // edit, so the undo checks would pass without any undo.
    ASSERT_EQ(GridRow(c.bar)[GridTempoCell], 14000);
    ASSERT_EQ(SongSettings.SongTempo, c.songTempoAfter);
    ASSERT_EQ(UndoRing.count, 1);

    // 0 steps back and 1 steps forward again. The count falls from 1 to 0, so a single step has to
    // restore both the tempo and the cell.
    ApplyUndoStep(0);
    EXPECT_EQ(SongSettings.SongTempo, 12000);
    EXPECT_EQ(GridRow(c.bar)[GridTempoCell], 0);
    EXPECT_EQ(UndoRing.count, 0);
    ApplyUndoStep(1);
    EXPECT_EQ(SongSettings.SongTempo, c.songTempoAfter);
    EXPECT_EQ(GridRow(c.bar)[GridTempoCell], 14000);
  }
  // Leaves no snapshot of this song for the tests that follow.
  ClearUndoHistory();
}

}  // namespace
