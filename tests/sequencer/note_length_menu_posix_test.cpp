// The note-length menu of the note window: a note made with the mouse on a simple trigger track
// opens it on the release, and its choice becomes that note's length and the length of the notes
// made after it; the note clipboard's notes are what a whole-song undo step of action 9 keeps for
// the track.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/edit_menu.h"
#include "app/edit_menu_posix.h"
#include "base/preferences.h"
#include "sequencer/note_edits.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/sequencer/note_view_fixture.h"

namespace {

int g_lengthChoice = 0;
std::vector<int> g_lengthItems;
int g_lengthMenus = 0;

int ChooseLength(const ContextMenuModel& model) {
  ++g_lengthMenus;
  g_lengthItems.clear();
  for (int i = 0; i < model.count; ++i) g_lengthItems.push_back(model.items[i].id);
  return g_lengthChoice;
}

class NoteLengthMenuTest : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    savedLength_ = NoteWindowTriggerLength;
    savedChoice_ = NoteMenuChoice;
    NoteWindowTriggerLength = 1920;
    NoteMenuChoice = 4;
    g_lengthMenus = 0;
    g_lengthChoice = 0;
    SetContextMenuChooser(ChooseLength);
    TrackRecord& r = Track(0);
    r.Steps = 1;  // a simple trigger track: one step, notes of 16 steps
    r.NoteLengthInSteps = 16;
    r.OnePitch = 0;
    LayNoteView(0, 1, false);
  }
  void TearDown() override {
    SetContextMenuChooser(nullptr);
    NoteWindowTriggerLength = savedLength_;
    NoteMenuChoice = savedChoice_;
    NoteViewFixture::TearDown();
  }
  static void ClickCell(int column, int key) {
    const int x = NoteView.gridLeft + (column - NoteView.firstColumn) * NoteColumnWidth() + NoteColumnWidth() / 2;
    const int row = NoteView.lowestKey + NoteView.keysShown - 1 - key;
    const int y = NoteView.gridTop + row * NoteView.rowHeight + NoteView.rowHeight / 2;
    BeginUndoableChange(NoteWindowTrack, 102);
    NoteWindowSelect(x, y, 1);
    NoteWindowMouseEdit(x, y, 0, 0);
    NoteWindowRelease();
  }
  int16_t savedLength_ = 0, savedChoice_ = 0;
};

TEST_F(NoteLengthMenuTest, ANewTriggerNoteTakesTheLengthChosenInItsMenu) {
  g_lengthChoice = 30025;  // "1/2 Bar"
  ClickCell(8, 40);
  ASSERT_EQ(g_lengthMenus, 1) << "the release opens the note-length menu";
  EXPECT_EQ(g_lengthItems, (std::vector<int>{30016, 30017, 30018, 30019, 30020, 30025, 30026, 30027, 30028, 30029}));
  ASSERT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(Notes(0)[0].length, 960);
  EXPECT_EQ(Notes(0)[0].triggerLength, 960);
  EXPECT_EQ(NoteWindowTriggerLength, 960) << "the length of the notes made next";
  EXPECT_EQ(NoteMenuChoice, 9) << "kept as the \"NoteMenu\" preference";

  // The next note starts with that length; dismissing its menu leaves it so.
  g_lengthChoice = 0;
  ClickCell(16, 40);
  ASSERT_EQ(Track(0).NoteCount, 2);
  EXPECT_EQ(Notes(0)[1].length, 960);
  EXPECT_EQ(Notes(0)[1].triggerLength, 960);
  EXPECT_EQ(Notes(0)[0].length, 960) << "the first note is left alone";

  // A choice for the third note changes that note only.
  g_lengthChoice = 30016;  // "16 Bars"
  ClickCell(4, 38);
  ASSERT_EQ(Track(0).NoteCount, 3);
  EXPECT_EQ(Notes(0)[0].time, 4);
  EXPECT_EQ(Notes(0)[0].length, 30720);
  EXPECT_EQ(Notes(0)[0].triggerLength, 30720);
  EXPECT_EQ(Notes(0)[1].length, 960);
  EXPECT_EQ(Notes(0)[2].length, 960);
  EXPECT_EQ(NoteMenuChoice, 0);

  // Undo takes the length back, then the note; redo brings both again.
  ApplyUndoStep(0);
  ASSERT_EQ(Track(0).NoteCount, 3);
  EXPECT_EQ(Notes(0)[0].length, 960) << "the length the note was made with";
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).NoteCount, 2);
  ApplyUndoStep(1);
  ApplyUndoStep(1);
  ASSERT_EQ(Track(0).NoteCount, 3);
  EXPECT_EQ(Notes(0)[0].length, 30720);
}

TEST_F(NoteLengthMenuTest, OnlyANoteMadeOnATriggerTrackOpensTheMenu) {
  g_lengthChoice = 30025;
  SetNotes(0, {{8, 40}});
  ClickCell(8, 40);  // a removal opens nothing
  EXPECT_EQ(g_lengthMenus, 0);
  EXPECT_EQ(Track(0).NoteCount, 0);
  Track(0).Steps = 16;  // notes of a fixed length in steps: no menu
  Track(0).NoteLengthInSteps = 1;
  ClickCell(8, 40);
  EXPECT_EQ(g_lengthMenus, 0);
  ASSERT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(NoteWindowTriggerLength, 1920);
}

TEST_F(NoteLengthMenuTest, AWholeSongUndoStepOfAction9KeepsTheClipboardsNotesForTheTrack) {
  SetNotes(0, {{0, 36}, {4, 38}, {8, 40}});
  NoteEvent held[2] = {};
  held[0].time = 2;
  held[0].key = 50;
  held[1].time = 6;
  held[1].key = 52;
  ASSERT_TRUE(StoreNoteClipboard(1, held, 2, sizeof(NoteEvent)));
  int count = 0;
  ASSERT_EQ(NoteClipboardNotes(&count) != nullptr, true);
  EXPECT_EQ(count, 2);
  RecordBarUndo(0, 0, 0, 9);
  EXPECT_EQ(Track(0).NoteCount, 3) << "the track keeps its own notes";
  ApplyUndoStep(0);
  ASSERT_EQ(Track(0).NoteCount, 2);
  EXPECT_EQ(std::make_pair(static_cast<int>(Notes(0)[0].time), static_cast<int>(Notes(0)[0].key)), std::make_pair(2, 50));
  EXPECT_EQ(std::make_pair(static_cast<int>(Notes(0)[1].time), static_cast<int>(Notes(0)[1].key)), std::make_pair(6, 52));
  // A clipboard of another kind holds no notes.
  ASSERT_TRUE(StoreNoteClipboard(3, held, 1, sizeof(int16_t)));
  EXPECT_EQ(NoteClipboardNotes(&count), nullptr);
  EXPECT_EQ(count, 0);
}

}  // namespace
