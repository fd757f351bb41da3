/*
 * Pins the wording of undo and redo steps, both as DescribeUndoStep writes it and as the main menu
 * shows it. Steps are not made by editing: each table row is written by hand into the first slot
 * of UndoRing and RedoStack, beside a track record of the kind the name depends on. The name is
 * then read back directly for undo and through the two menu items for both directions. The stores
 * are globals, so they are emptied between cases and around each test. A second test covers the
 * wording when both stores are empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/edit_menu_posix.h"
#include "app/menu_state.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

namespace {

class UndoNamesTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    // The tests look up items of the native main menu, so it is set up before any of them calls
    // UpdateMainMenu.
    SetNativeMainMenu(true);
  }
  void TearDown() override {
    // A failed ASSERT leaves the test body early with planted entries still in the stores. They
    // are overwritten before ClearUndoHistory runs, so it meets empty stores rather than steps
    // that were never recorded. Plain overwriting is enough because no test here records a real
    // step with a snapshot.
    UndoRing = UndoStore{};
    RedoStack = UndoStore{};
    ClearUndoHistory();
    SongFixture::TearDown();
  }
};

// ---- Step names ------------------------------------------------------------------------------

struct NameCase {
  // 0 is a change of one row, a track or the song level; 1 to 4 are structural steps, whose names
  // carry no track number.
  uint8_t kind;
  // Has a meaning only together with kind: action 4 is "Bar Delete" under kind 3 but a volume
  // change under kind 0.
  uint8_t action;
  // Counted from 0 while the text counts from 1, so row 4 reads "Track 5". The value -5 marks a
  // song-level step, which has no track record.
  int16_t row;
  // Also counted from 0: bar 7 with action 20 gives "Bar 8 BPM change". It is -1 where the step
  // names no bar.
  int16_t bar;
  // Equals trackKind in the rows that make a record, and is 0 in the others.
  int16_t extra;
  int trackKind;    // the current record of the row, -1 none
  // Stored as the record's SubKind. It refines kind 3: action 4 reads "Delay Repeat" for 125 but
  // "Mix Level" for 20.
  int effectCode;
  // Tells names apart for effect code 98: under action 230, items 0 to 3 read VST Parameter, Midi
  // Controller, VST Preset and VST Program.
  int pluginItem;
  // Compared character by character, so doubled and trailing spaces count, as in "Track 1  Double
  // Speed" and "Track 3 ".
  const char* text;
};

const NameCase kNames[] = {
    // Structural steps.
    {1, 0, 0, -1, 0, -1, 0, 0, "Track Paste"},
    {2, 1, 0, -1, 0, -1, 0, 0, "Bar Paste"},
    {3, 1, 0, -1, 0, -1, 0, 0, "Bar Paste"},
    {3, 2, 0, -1, 0, -1, 0, 0, "Track Insert"},
    {2, 3, 0, -1, 0, -1, 0, 0, "Bar Insert"},
    {3, 29, 0, -1, 0, -1, 0, 0, "Bar Insert"},
    {3, 4, 0, -1, 0, -1, 0, 0, "Bar Delete"},
    {3, 24, 0, -1, 0, -1, 0, 0, "Bar Cut"},
    {3, 5, 0, -1, 0, -1, 0, 0, "Track Delete"},
    {3, 25, 0, -1, 0, -1, 0, 0, "Track Cut"},
    {3, 6, 0, -1, 0, -1, 0, 0, "Track Clear"},
    {4, 7, 0, -1, 0, -1, 0, 0, "Bar Clear"},
    {3, 8, 0, -1, 0, -1, 0, 0, "Set Export"},
    {3, 9, 0, -1, 0, -1, 0, 0, "Note Recording"},
    {3, 10, 0, -1, 0, -1, 0, 0, "Note Effect"},
    {3, 11, 0, -1, 0, -1, 0, 0, "Effect Level Tidy"},
    {3, 12, 0, -1, 0, -1, 0, 0, "Track Levels"},
    {3, 13, 0, -1, 0, -1, 0, 0, "Stereo Shift"},
    {3, 14, 0, -1, 0, -1, 0, 0, "Level Compression"},
    {3, 15, 0, -1, 0, -1, 0, 0, "Stereo Compression"},
    {3, 16, 0, -1, 0, -1, 0, 0, "Level Expansion"},
    {3, 17, 0, -1, 0, -1, 0, 0, "Stereo Expansion"},
    {3, 18, 0, -1, 0, -1, 0, 0, "Midi File Import"},
    {3, 19, 0, -1, 0, -1, 0, 0, "Song Recording"},
    {1, 26, 0, -1, 0, -1, 0, 0, "New Automation Track"},
    {3, 27, 0, -1, 0, -1, 0, 0, "Automation Track Off"},
    {3, 28, 0, -1, 0, -1, 0, 0, "New VSTi Midi Track"},
    {3, 30, 0, -1, 0, -1, 0, 0, ""},
    // Row steps of tracks: "Track %d %s change".
    {0, 0, 0, -1, 1, 1, 0, 0, "Track 1 Bar change"},
    {0, 1, 1, -1, 1, 1, 0, 0, "Track 2 Pattern change"},
    {0, 2, 0, -1, 0, 0, 0, 0, "Track 1 Length change"},
    {0, 6, 0, -1, 0, 0, 0, 0, "Track 1 Length change"},
    {0, 3, 0, -1, 1, 1, 0, 0, "Track 1 Pan change"},
    {0, 3, 0, -1, 3, 3, 125, 0, "Track 1 Delay Crossover change"},
    {0, 4, 4, -1, 1, 1, 0, 0, "Track 5 Volume change"},
    {0, 4, 4, -1, 3, 3, 125, 0, "Track 5 Delay Repeat change"},
    {0, 4, 4, -1, 3, 3, 20, 0, "Track 5 Mix Level change"},
    {0, 5, 0, -1, 0, 0, 0, 0, "Track 1 Sound change"},
    {0, 5, 0, -1, 4, 4, 0, 0, "Track 1 Section change change"},
    {0, 5, 0, -1, 6, 6, 0, 0, "Track 1 Cutoff change"},
    {0, 5, 0, -1, 3, 3, 20, 0, "Track 1 Effect change"},
    {0, 36, 2, -1, 0, 0, 0, 0, "Track 3 Sound"},
    {0, 152, 2, -1, 2, 2, 0, 0, "Track 3 Sound"},
    {0, 153, 2, -1, 2, 2, 0, 0, "Track 3 Recording"},
    {0, 154, 2, -1, 0, 0, 0, 0, "Track 3 "},
    {0, 12, 0, -1, 0, 0, 0, 0, "Track 1 On/Off change"},
    {0, 13, 0, -1, 1, 1, 0, 0, "Track 1 midi channel change"},
    {0, 13, 0, -1, 3, 3, 98, 1, "Track 1 controller change"},
    {0, 13, 0, -1, 3, 3, 98, 0, "Track 1 parameter change"},
    {0, 13, 0, -1, 6, 6, 0, 0, "Track 1 cutoff change"},
    {0, 13, 0, -1, 0, 0, 0, 0, "Track 1  change"},
    {0, 14, 0, -1, 0, 0, 0, 0, "Track 1 BPM change"},
    {0, 23, 0, -1, 0, 0, 0, 0, "Track 1 Pitch change"},
    {0, 25, 0, -1, 0, 0, 0, 0, "Track 1 Key change"},
    {0, 26, 0, -1, 0, 0, 0, 0, "Track 1 Key change"},
    {0, 38, 0, -1, 0, 0, 0, 0, "Track 1 Timestretch change"},
    {0, 39, 0, -1, 0, 0, 0, 0, "Track 1 Delay change"},
    {0, 46, 0, -1, 3, 3, 20, 0, "Track 1 Auto Fader change"},
    {0, 46, 0, -1, 1, 1, 0, 0, "Track 1 Sustain change"},
    {0, 48, 0, -1, 0, 0, 0, 0, "Track 1 Track change"},
    {0, 51, 0, -1, 0, 0, 0, 0, "Track 1 Song Mixer change"},
    {0, 85, 0, -1, 0, 0, 0, 0, "Track 1 Play Mode change"},
    {0, 86, 0, -1, 3, 3, 20, 0, "Track 1 Output Device change"},
    {0, 86, 0, -1, 0, 0, 0, 0, "Track 1 Wave Editor change"},
    {0, 102, 0, -1, 1, 1, 0, 0, "Track 1 Note change"},
    {0, 103, 0, -1, 1, 1, 0, 0, "Track 1 Sequence change"},
    {0, 104, 0, -1, 1, 1, 0, 0, "Track 1 Effect level change"},
    {0, 105, 0, -1, 1, 1, 0, 0, "Track 1 Note Record +"},
    {0, 106, 0, -1, 1, 1, 0, 0, "Track 1 Note Insert"},
    {0, 110, 0, -1, 1, 1, 0, 0, "Track 1 Sequence Clear"},
    {0, 113, 2, -1, 1, 1, 0, 0, "Track 3 Sequence Paste"},
    {0, 117, 0, -1, 1, 1, 0, 0, "Track 1 Effect level Cut"},
    {0, 118, 0, -1, 1, 1, 0, 0, "Track 1 Note Transpose"},
    {0, 119, 0, -1, 1, 1, 0, 0, "Track 1 Sequence Flip"},
    {0, 120, 0, -1, 1, 1, 0, 0, "Track 1 Effect level"},
    {0, 121, 0, -1, 1, 1, 0, 0, "Track 1 Sequence Reverse"},
    {0, 122, 0, -1, 1, 1, 0, 0, "Track 1 Effect level"},
    {0, 123, 0, -1, 1, 1, 0, 0, "Track 1 Sequence Pattern change"},
    {0, 124, 0, -1, 1, 1, 0, 0, "Track 1 Effect level Pattern change"},
    {0, 125, 0, -1, 1, 1, 0, 0, "Track 1 Sequence Line"},
    {0, 126, 0, -1, 1, 1, 0, 0, "Track 1 Effect level Line"},
    {0, 127, 0, -1, 1, 1, 0, 0, "Track 1 Pattern Paste"},
    {0, 128, 0, -1, 1, 1, 0, 0, "Track 1 Pattern Clear"},
    {0, 129, 0, -1, 1, 1, 0, 0, "Track 1 Pattern Cut"},
    {0, 130, 0, -1, 1, 1, 0, 0, "Track 1 Pattern Insert"},
    {0, 140, 0, -1, 1, 1, 0, 0, "Track 1 Pattern Delete"},
    {0, 131, 0, -1, 1, 1, 0, 0, "Track 1 Sequence Resolution change"},
    {0, 132, 0, -1, 1, 1, 0, 0, "Track 1 Note Rotate"},
    {0, 133, 0, -1, 1, 1, 0, 0, "Track 1 Note Shuffle"},
    {0, 134, 0, -1, 1, 1, 0, 0, "Track 1 Sequence change"},
    {0, 135, 0, -1, 1, 1, 0, 0, "Track 1  Double Speed"},
    {0, 136, 0, -1, 1, 1, 0, 0, "Track 1  Half Speed"},
    {0, 137, 0, -1, 1, 1, 0, 0, "Track 1 Effect Setting"},
    {0, 138, 0, -1, 1, 1, 0, 0, "Track 1  Wave Modulator"},
    {0, 139, 0, -1, 1, 1, 0, 0, "Track 1  Equaliser Setting"},
    {0, 141, 0, -1, 1, 1, 0, 0, "Track 1 Note Delete"},
    {0, 142, 0, -1, 1, 1, 0, 0, "Track 1 Sequence change"},
    {0, 143, 0, -1, 1, 1, 0, 0, "Track 1 Effect level change"},
    {0, 144, 0, -1, 1, 1, 0, 0, "Track 1 Offset change"},
    {0, 145, 0, -1, 1, 1, 0, 0, "Track 1 Attack change"},
    {0, 146, 0, -1, 1, 1, 0, 0, "Track 1 Release change"},
    {0, 147, 0, -1, 1, 1, 0, 0, "Track 1 Intro change"},
    {0, 148, 0, -1, 1, 1, 0, 0, "Track 1 Quantise change"},
    {0, 149, 0, -1, 1, 1, 0, 0, "Track 1 Velocity change"},
    {0, 150, 4, -1, 1, 1, 0, 0, "Track 5 Bass change"},
    {0, 151, 0, -1, 1, 1, 0, 0, "Track 1 Treble change"},
    {0, 200, 0, -1, 1, 1, 0, 0, "Track 1 Sequence Load"},
    {0, 201, 0, -1, 1, 1, 0, 0, "Track 1 Sequence Reset"},
    {0, 202, 0, -1, 1, 1, 0, 0, "Track 1 Note Setting"},
    {0, 203, 0, -1, 1, 1, 0, 0, "Track 1 Envelope"},
    {0, 204, 0, -1, 1, 1, 0, 0, "Track 1 Midi Volume"},
    {0, 205, 0, -1, 2, 2, 0, 0, "Track 1 Parameter Change"},
    {0, 208, 0, -1, 2, 2, 0, 0, "Track 1 Parameter Change"},
    {0, 209, 0, -1, 1, 1, 0, 0, "Track 1 Note Settings Reset"},
    {0, 210, 0, -1, 1, 1, 0, 0, "Track 1 Note Settings Load"},
    {0, 211, 0, -1, 1, 1, 0, 0, "Track 1 Apply Track Quantise"},
    {0, 212, 0, -1, 1, 1, 0, 0, "Track 1 Midi Import"},
    {0, 213, 0, -1, 1, 1, 0, 0, "Track 1 Autocue Change"},
    {0, 214, 0, -1, 2, 2, 0, 0, "Track 1 Program Change"},
    {0, 215, 0, -1, 2, 2, 0, 0, "Track 1 Bank Change"},
    {0, 216, 0, -1, 2, 2, 0, 0, "Track 1 Program Name Change"},
    {0, 226, 0, -1, 3, 3, 20, 0, "Track 1 Mix Level"},
    {0, 227, 0, -1, 3, 3, 20, 0, "Track 1 XG Parameter"},
    {0, 230, 0, -1, 3, 3, 98, 0, "Track 1 VST Parameter"},
    {0, 230, 0, -1, 3, 3, 98, 1, "Track 1 Midi Controller"},
    {0, 230, 0, -1, 3, 3, 98, 2, "Track 1 VST Preset"},
    {0, 230, 0, -1, 3, 3, 98, 3, "Track 1 VST Program"},
    {0, 231, 0, -1, 2, 2, 0, 0, "Track 1 VST Program change"},
    {0, 232, 0, -1, 2, 2, 0, 0, "Track 1 VSTi Midi"},
    {0, 233, 0, -1, 2, 2, 0, 0, "Track 1 Audio Effect"},
    {0, 234, 0, -1, 2, 2, 0, 0, "Track 1 New Sound"},
    {0, 235, 0, -1, 2, 2, 0, 0, "Track 1 Name Change"},
    {0, 236, 0, -1, 2, 2, 0, 0, "Track 1 Colour Change"},
    {0, 101, 3, -1, 0, 0, 0, 0, "Level Detect"},
    {0, 101, -5, -1, 0, -1, 0, 0, "Level Detect"},
    // Song-level steps: "%s change".
    {0, 7, -5, -1, 0, -1, 0, 0, "Song BPM change"},
    {0, 20, -5, 7, 0, -1, 0, 0, "Bar 8 BPM change"},
    {0, 4, -5, -1, 0, -1, 0, 0, "Volume change"},
    {0, 9, -5, -1, 0, -1, 0, 0, "Audio level change"},
    {0, 62, -5, -1, 0, -1, 0, 0, "Preview level change"},
    {0, 63, -5, -1, 0, -1, 0, 0, "Preview velocity change"},
    {0, 230, -5, -1, 0, -1, 0, 0, "VST Parameter change"},
    {0, 99, -5, -1, 0, -1, 0, 0, " change"},
};

// Planting entries skips BeginUndoableChange, which recodes some column changes when a step is
// recorded. The table therefore lists the recoded actions themselves, such as 150 for "Bass
// change".
TEST_F(UndoNamesTest, EveryStepNameInTheUndoAndRedoItems) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.text);
    ClearUndoHistory();
    // Song-level cases have a negative row, which must not index the track table.
    if (c.row >= 0) {
      GrowTrackTable(c.row, false);
      // Cases share rows, so the record is reset to keep the kind and effect fields of an earlier
      // case out of this name. The table is grown first because the row may lie beyond its end.
      ResetTrackRecord(c.row);
      if (c.trackKind >= 0) {
        TrackRecord& r = MakeTrack(c.row, c.trackKind, "x");
        r.SubKind = static_cast<uint8_t>(c.effectCode);
        r.PluginItem = static_cast<int16_t>(c.pluginItem);
        r.AutomationTarget = c.effectCode == 98 ? 2 : 0;
      }
    }
    // The undo item takes its name from one store and the redo item from the other, so both get
    // the same step.
    for (UndoStore* store : {&UndoRing, &RedoStack}) {
      UndoEntry& e = store->slots[0];
      e = UndoEntry{};
      e.kind = c.kind;
      e.action = c.action;
      e.row = c.row;
      e.bar = c.bar;
      e.extra = c.extra;
      // The newest step sits just before next, so next = 1 with count = 1 makes slot 0 the step to
      // be named.
      store->next = 1;
      store->count = 1;
    }
    // The filler shows that the text was really written: for the case that expects an empty name,
    // a buffer left alone would fail.
    char out[80] = "untouched";
    DescribeUndoStep(out, 0);
    EXPECT_STREQ(out, c.text);
    MenuRefreshForced = 1;
    UpdateMainMenu();
    // The undo item has the higher id, 40112, and redo the lower, 40111.
    const NativeMenuItem* undo = FindNativeMenuItem(40112);
    const NativeMenuItem* redo = FindNativeMenuItem(40111);
    // Stops the test here, since the checks below dereference both pointers.
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    // The name goes between the caption and the tab before the shortcut, as in "&Undo Track 5 Bass
    // change\tCtrl+Z". An empty name still leaves the space before the tab.
    EXPECT_EQ(std::string(undo->text), std::string("&Undo ") + c.text + "\tCtrl+Z");
    EXPECT_EQ(std::string(redo->text), std::string("&Redo ") + c.text + "\tCtrl+A");
    EXPECT_FALSE(undo->greyed);
    EXPECT_FALSE(redo->greyed);
    // Drops the planted entries before the next case calls ClearUndoHistory.
    UndoRing = UndoStore{};
    RedoStack = UndoStore{};
  }
}

// SetUp has just cleared the history, so both directions are asked for a step that does not exist;
// the caller's buffer must come back as it was.
TEST_F(UndoNamesTest, EmptyStoresLeaveTheTextAndGreyTheItems) {
  char out[80] = "untouched";
  DescribeUndoStep(out, 0);
  DescribeUndoStep(out, 1);
  EXPECT_STREQ(out, "untouched");
  UpdateMainMenu();
  // With no step there is no space before the tab, unlike a step whose name is empty.
  EXPECT_STREQ(FindNativeMenuItem(40112)->text, "&Undo\tCtrl+Z");
  EXPECT_TRUE(FindNativeMenuItem(40112)->greyed);
  EXPECT_STREQ(FindNativeMenuItem(40111)->text, "&Redo\tCtrl+A");
  EXPECT_TRUE(FindNativeMenuItem(40111)->greyed);
}

}  // namespace
