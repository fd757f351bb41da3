// The note window's edit menu: a right click on the key names, the time ruler or the bar strip
// selects what it lies on (unless it lies inside the selection) and opens the menu, whose
// choices act on that selection; a left press selects without a menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/edit_menu.h"
#include "app/edit_menu_posix.h"
#include "sequencer/note_edits.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "tests/sequencer/note_view_fixture.h"

namespace {

int g_menuChoice = 0;
int g_menus = 0;
std::vector<int> g_menuItems;

int ChooseEdit(const ContextMenuModel& model) {
  ++g_menus;
  g_menuItems.clear();
  for (int i = 0; i < model.count; ++i) g_menuItems.push_back(model.items[i].id);
  return g_menuChoice;
}

class NoteEditMenuTest : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    g_menus = 0;
    g_menuChoice = 0;
    SetContextMenuChooser(ChooseEdit);
    LayNoteView(0, 1, false);
  }
  void TearDown() override {
    SetContextMenuChooser(nullptr);
    NoteViewFixture::TearDown();
  }
  static int ColumnX(int column) {
    return NoteView.gridLeft + (column - NoteView.firstColumn) * NoteColumnWidth() + NoteColumnWidth() / 2;
  }
  static int KeyY(int key) {
    return NoteView.gridTop + (NoteView.lowestKey + NoteView.keysShown - 1 - key) * NoteView.rowHeight +
           NoteView.rowHeight / 2;
  }
  static bool HasNoteAt(int position, int key) {
    for (int i = 0; i < Track(0).NoteCount; ++i)
      if (Notes(0)[i].time == position && Notes(0)[i].key == key) return true;
    return false;
  }
};

TEST_F(NoteEditMenuTest, ARightClickOnTheRulerSelectsTheColumnAndItsMenuActsOnIt) {
  const int start = NoteViewPageStart();
  ASSERT_GE(InsertNoteEvent(0, start + 4, 40, 1), 0);
  ASSERT_GE(InsertNoteEvent(0, start + 10, 40, 1), 0);
  g_menuChoice = 40010;  // Clear
  NoteWindowSelect(ColumnX(4), NoteView.gridTop - 8, 2);
  ASSERT_EQ(g_menus, 1) << "the right click opens the edit menu";
  for (int id : {40007, 40008, 40009, 40026, 40093})
    EXPECT_NE(std::find(g_menuItems.begin(), g_menuItems.end(), id), g_menuItems.end()) << "entry " << id;
  EXPECT_EQ(NoteView.selFirst, NoteView.firstColumn + 4);
  EXPECT_EQ(NoteView.selLast, NoteView.firstColumn + 4);
  EXPECT_FALSE(HasNoteAt(start + 4, 40)) << "Clear took the selected column's note";
  EXPECT_TRUE(HasNoteAt(start + 10, 40)) << "and left the others";

  // A left press selects without a menu.
  NoteWindowSelect(ColumnX(10), NoteView.gridTop - 8, 1);
  NoteWindowRelease();
  EXPECT_EQ(g_menus, 1);
}

TEST_F(NoteEditMenuTest, ARightClickOnKeyNamesAndOnTheBarStripOpensTheMenu) {
  NoteWindowSelect(10, KeyY(40), 2);
  ASSERT_EQ(g_menus, 1) << "a right click on the key names opens the menu";
  EXPECT_EQ(NoteView.keyLow, 40);
  EXPECT_EQ(NoteView.keyHigh, 40);
  // Inside the key selection the menu opens and the selection stays.
  NoteWindowSelect(10, KeyY(40), 2);
  EXPECT_EQ(g_menus, 2);
  EXPECT_EQ(NoteView.keyLow, 40);

  const int barY = NoteView.gridTop + NoteView.gridHeight + 10;
  NoteWindowSelect(NoteView.gridLeft + 2, barY, 2);
  EXPECT_EQ(g_menus, 3) << "a right click on the bar strip opens the menu";
  EXPECT_EQ(NoteView.selByBars, 1);
}

}  // namespace
