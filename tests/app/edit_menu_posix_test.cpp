/*
 * Checks how the Edit items of the main menu and the context menus are worded, greyed and carried
 * out. The tests set selections, clipboard and playback through global state, force a menu
 * refresh, then look items up by command id. Context menus are answered by a chooser callback that
 * records the offered model and returns an id, so no window is needed. The refresh also sets
 * EditScope, which decides whether a command acts on bars or tracks, so it has to come before
 * running one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/edit_menu.h"
#include "app/edit_menu_posix.h"
#include "song/grid_edit.h"
#include "app/menu_state.h"
#include "app/transport.h"
#include "tests/song/grid_edit_fixture.h"

namespace {

using grid_test::GridFixture;

// Starts each test with 12 bars, tracks 0 to 7 filled, and no last press or solo mode. These are
// globals shared between tests, so both SetUp and TearDown reset them.
class EditMenuTest : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    SetNativeMainMenu(true);
    ASSERT_TRUE(ResizeBarGrid(12, false));
    for (int t = 0; t < 8; ++t) MakeTrack(t, 1, "piano.mdf");
    LastSelectionPress = 0;
    SelectedTracksOnly = 0;
    SoloSelectedMode = 0;
  }
  void TearDown() override {
    IsPlaying.store(0);
    SelectedTracksOnly = 0;
    SoloSelectedMode = 0;
    LastSelectionPress = 0;
    // Removes the test's callback so that a later test cannot be answered by it.
    SetContextMenuChooser(nullptr);
    GridFixture::TearDown();
  }

  // The "<unset>" marker keeps an item that does not exist apart from one whose label is empty.
  static std::string Text(int id) {
    const NativeMenuItem* item = FindNativeMenuItem(id);
    return item ? item->text : "<unset>";
  }
  // A missing item counts as greyed. Expecting false therefore also proves that the item exists,
  // while expecting true does not.
  static bool Greyed(int id) {
    const NativeMenuItem* item = FindNativeMenuItem(id);
    return !item || item->greyed;
  }
  // Forces the pass, so the result does not depend on whether the menu's cache noticed the change.
  static void Refresh() {
    MenuRefreshForced = 1;
    UpdateMainMenu();
  }
  // Leaves the copied bars selected, so callers select their target afterwards. The argument 1
  // copies bars and 0, used below, copies tracks.
  static void CopyBars(int first, int last) {
    SelectBarRange(first, last);
    ASSERT_EQ(CopySelectionToClipboard(1), 1);
  }
  static void CopyTracks(std::initializer_list<int> tracks) {
    SelectTracks(tracks);
    ASSERT_EQ(CopySelectionToClipboard(0), 1);
  }
};

// The main menu appends the shortcut after a tab; a context menu leaves it out. An empty noun
// leaves the verb's trailing space, as in "&Insert ", and letter 0 passes the text through
// unchanged.
TEST(EditMenuLabelTest, LabelsAreBuiltFromTheLetter) {
  struct Case {
    char letter;
    const char* text;
    bool mainMenu;
    const char* label;
  } cases[] = {
      {'X', "Bars", true, "Cu&t Bars\tCtrl+X"},
      {'C', "Track", true, "&Copy Track\tCtrl+C"},
      {'V', "Tracks", true, "&Paste Tracks\tCtrl+V"},
      {'K', "Bar", true, "Clea&r Bar\tCtrl+K"},
      {'I', "Bars", true, "&Insert Bars\tIns"},
      {'D', "Track", true, "&Delete Track\tDel"},
      {'A', "", true, "\tCtrl+A"},
      {'A', "", false, "Select &All "},
      {'S', "&Save...", true, "&Save...\tCtrl+S"},
      {'W', "&Export Song to Audio / Midi File", true,
       "&Export Song to Audio / Midi File\tCtrl+W"},
      {0, "Select A&ll", true, "Select A&ll"},
      {'X', "Bars", false, "Cu&t Bars"},
      {'I', "", false, "&Insert "},
  };
  for (const Case& c : cases) {
    char out[80];
    ComposeMenuLabel(out, c.letter, c.text, c.mainMenu);
    EXPECT_STREQ(out, c.label);
  }
}

// Pasting over several bars needs as many bars on the clipboard: three copied fit bars 3 to 5, two
// do not. A single selected bar accepts any of the copied counts tried here.
TEST_F(EditMenuTest, BarsSelectedWhileStopped) {
  CopyBars(1, 3);
  SelectBarRange(3, 5);
  Refresh();
  EXPECT_EQ(Text(40007), "Cu&t Bars\tCtrl+X");
  EXPECT_EQ(Text(40008), "&Copy Bars\tCtrl+C");
  EXPECT_EQ(Text(40010), "Clea&r Bars\tCtrl+K");
  EXPECT_EQ(Text(40021), "&Insert Bars\tIns");
  EXPECT_EQ(Text(40026), "&Delete Bars\tDel");
  EXPECT_EQ(Text(40009), "&Paste Bars\tCtrl+V");
  EXPECT_EQ(Text(40093), "Select A&ll");
  EXPECT_EQ(Text(40011), "&Export Bars to Audio / Midi File\tCtrl+W");
  for (int id : {40007, 40008, 40009, 40010, 40021, 40026, 40093}) EXPECT_FALSE(Greyed(id)) << id;
  EXPECT_EQ(EditScope, 1);
  // Two bars on the clipboard for a selection of three: Paste stays grey.
  CopyBars(1, 2);
  SelectBarRange(3, 5);
  Refresh();
  EXPECT_TRUE(Greyed(40009));
  // A greyed Paste also loses its noun, leaving only the verb and the shortcut.
  EXPECT_EQ(Text(40009), "&Paste \tCtrl+V");
  // One bar selected: Paste names what the clipboard holds.
  SelectBarRange(7, 7);
  Refresh();
  EXPECT_EQ(Text(40007), "Cu&t Bar\tCtrl+X");
  EXPECT_EQ(Text(40009), "&Paste Bars\tCtrl+V");
  EXPECT_EQ(Text(40011), "&Export Bar to Audio / Midi File\tCtrl+W");
}

// The copy and selection are the ones that enable every item in the previous test, so playback
// alone must be what greys them.
TEST_F(EditMenuTest, BarsWhilePlayingGreyEverything) {
  CopyBars(1, 3);
  SelectBarRange(3, 5);
  IsPlaying.store(1);
  Refresh();
  for (int id : {40007, 40008, 40009, 40010, 40021, 40026, 40093}) EXPECT_TRUE(Greyed(id)) << id;
  EXPECT_EQ(Text(40007), "Cu&t \tCtrl+X");
}

// Tracks follow the same count rule as bars, and the selected ones must also be adjacent: 3 and 4
// accept two copied tracks, 2 and 5 do not.
TEST_F(EditMenuTest, TracksSelected) {
  CopyTracks({1, 2});
  SelectTracks({3, 4});
  Refresh();
  EXPECT_EQ(Text(40007), "Cu&t Tracks\tCtrl+X");
  EXPECT_EQ(Text(40021), "&Insert Tracks\tIns");
  EXPECT_EQ(Text(40009), "&Paste Tracks\tCtrl+V");
  EXPECT_FALSE(Greyed(40009));
  EXPECT_EQ(EditScope, 0);
  // Not one run: Paste stays grey.
  SelectTracks({2, 5});
  Refresh();
  EXPECT_TRUE(Greyed(40009));
  // One track selected: Paste names the clipboard's count, Insert a single track.
  SelectTracks({6});
  Refresh();
  EXPECT_EQ(Text(40008), "&Copy Track\tCtrl+C");
  EXPECT_EQ(Text(40021), "&Insert Track\tIns");
  EXPECT_EQ(Text(40009), "&Paste Tracks\tCtrl+V");
  CopyTracks({1});
  SelectTracks({6});
  Refresh();
  EXPECT_EQ(Text(40009), "&Paste Track\tCtrl+V");
  // Nothing on the clipboard.
  EmptySystemClipboard();
  Refresh();
  // Track pasting depends on the system clipboard, so emptying that is enough to grey the item.
  EXPECT_TRUE(Greyed(40009));
}

// With both kinds selected, a last press of 1 picks the bars and 2 picks the tracks. One track and
// two bars are used so that the nouns "Track" and "Bars" tell the outcomes apart.
TEST_F(EditMenuTest, TheLastPressDecidesBetweenBarsAndTracks) {
  SelectTracks({2});
  SelectBarRange(1, 2);
  LastSelectionPress = 1;
  Refresh();
  EXPECT_EQ(Text(40007), "Cu&t Bars\tCtrl+X");
  EXPECT_EQ(EditScope, 1);
  LastSelectionPress = 2;
  Refresh();
  EXPECT_EQ(Text(40007), "Cu&t Track\tCtrl+X");
  EXPECT_EQ(EditScope, 0);
  LastSelectionPress = 0;
  Refresh();
  EXPECT_TRUE(Greyed(40007)) << "both kinds and no last press: nothing";
  SelectTracks({});
  SelectionFirstBar = SelectionLastBar = -1;
  Refresh();
  EXPECT_TRUE(Greyed(40007));
  // With nothing selected, Export falls back to the whole song instead of being greyed.
  EXPECT_EQ(Text(40011), "&Export Song to Audio / Midi File\tCtrl+W");
}

TEST_F(EditMenuTest, SoloSelectedTracksWithBars) {
  SelectedTracksOnly = 1;
  SoloSelectedMode = 1;
  SelectTracks({2, 3});
  SelectBarRange(4, 4);
  CopyBars(1, 2);
  // CopyBars moved the bar selection to 1 to 2, so the intended target is selected again before
  // the refresh.
  SelectTracks({2, 3});
  SelectBarRange(4, 4);
  Refresh();
  EXPECT_EQ(Text(40007), "Cu&t Bar for Solo Tracks\tCtrl+X");
  EXPECT_EQ(Text(40009), "&Paste Bars for Solo Tracks\tCtrl+V");
  SelectBarRange(4, 6);
  Refresh();
  EXPECT_EQ(Text(40021), "&Insert Bars for Solo Tracks\tIns");
  EXPECT_TRUE(Greyed(40009)) << "two bars copied, three selected";
  // Playing does not grey the solo case.
  IsPlaying.store(1);
  Refresh();
  EXPECT_FALSE(Greyed(40007));
}

TEST_F(EditMenuTest, TheRefreshIsCachedUntilSomethingChanges) {
  SelectTracks({2});
  Refresh();
  ASSERT_EQ(Text(40007), "Cu&t Track\tCtrl+X");
  // The grid clipboard is not part of the cache: a bar copy alone changes no label...
  SelectTracks({});
  SelectBarRange(1, 1);
  // Called directly, without setting the force flag again, so the new label has to come from the
  // changed selection being noticed.
  UpdateMainMenu();
  EXPECT_EQ(Text(40007), "Cu&t Bar\tCtrl+X") << "the bar selection is";
  SelectBarRange(1, 2);
  ASSERT_EQ(CopySelectionToClipboard(1), 1);
  // ...the copy relabels through its own pass.
  EXPECT_EQ(Text(40009), "&Paste Bars\tCtrl+V");
}

// No refresh follows the commit or the undo: both must update the menu themselves. Track numbers
// count from 0 in code and from 1 in labels, so track 4 reads "Track 5".
TEST_F(EditMenuTest, TheUndoItemsFollowTheHistory) {
  Refresh();
  EXPECT_EQ(Text(40112), "&Undo\tCtrl+Z");
  EXPECT_TRUE(Greyed(40112));
  // The change is written between begin and commit, which together turn it into one undo step.
  BeginUndoableChange(4, 4);
  Track(4).Volume = 3;
  CommitUndoableChange(4);
  EXPECT_EQ(Text(40112), "&Undo Track 5 Volume change\tCtrl+Z");
  EXPECT_FALSE(Greyed(40112));
  ApplyUndoStep(0);
  EXPECT_EQ(Text(40111), "&Redo Track 5 Volume change\tCtrl+A");
  // The only step has moved to the redo side, so nothing is left to undo.
  EXPECT_TRUE(Greyed(40112));
}

int g_context_choice = 0;
ContextMenuModel g_seen;
// Keeps a copy of the model for the checks made after the menu has returned. A choice of 0 stands
// for a dismissed menu.
int Choose(const ContextMenuModel& model) {
  g_seen = model;
  return g_context_choice;
}

// Flattens a menu into one list, with "-" for a separator (id 0) and a suffix for greyed items, so
// one comparison covers order, wording and state.
std::vector<std::string> Labels(const ContextMenuModel& m) {
  std::vector<std::string> out;
  for (int i = 0; i < m.count; ++i)
    out.push_back(m.items[i].id == 0 ? "-" : std::string(m.items[i].text) +
                                                 (m.items[i].greyed ? " (grey)" : ""));
  return out;
}

// The bookmark entry names the first selected bar counted from 1, so a selection of bars 2 to 3
// gives "Bar 3".
TEST_F(EditMenuTest, TheBarHeaderMenu) {
  SetContextMenuChooser(Choose);
  g_context_choice = 0;
  SelectBarRange(2, 3);
  RunEditContextMenu(1, 10, 10, nullptr);
  EXPECT_EQ(Labels(g_seen),
            (std::vector<std::string>{"Cu&t ", "&Copy ", "&Paste  (grey)", "-", "&Insert ",
                                      "Clea&r ", "&Delete ", "-", "Select &All ", "-",
                                      "Bar 3 Bookmark..."}));
  // In the solo mode with one bar and tracks selected the object is named.
  SoloSelectedMode = 1;
  SelectedTracksOnly = 1;
  SelectTracks({1});
  SelectBarRange(2, 2);
  RunEditContextMenu(1, 10, 10, nullptr);
  EXPECT_EQ(std::string(g_seen.items[0].text), "Cu&t Bar for Solo Tracks");
  SelectTracks({});
  SelectedTracksOnly = 0;
  RunEditContextMenu(1, 10, 10, nullptr);
  EXPECT_EQ(std::string(g_seen.items[0].text), "Cu&t Bar");
  // Choosing Insert opens bars at the selection.
  SoloSelectedMode = 0;
  SelectBarRange(2, 3);
  // Marks bar 2. Inserting as many bars as are selected, two, pushes the mark to bar 4.
  GridRow(2)[0] = 1;
  g_context_choice = 40021;
  RunEditContextMenu(1, 10, 10, nullptr);
  EXPECT_EQ(GridRow(4)[0], 1);
  // While playing only the live commands are offered.
  IsPlaying.store(1);
  g_context_choice = 0;
  RunEditContextMenu(1, 10, 10, nullptr);
  EXPECT_EQ(Labels(g_seen), (std::vector<std::string>{"&Insert Copy", "&Delete", "-",
                                                     "Bar 3 Bookmark..."}));
}

// A bar-header menu opened while playing offers the live insert-copy and delete, whose ids are
// those of Copy and Cut. When playback stops before the choice (the song ended), the choice is
// still the live command: Delete removes the bars without putting them on the clipboard, Insert
// Copy duplicates them after themselves, and the clipboard is not overwritten.
int g_choice_after_the_stop = 0;
// Stops playback after the menu was built but before its choice is returned, which is the moment
// under test.
int StopThenChoose(const ContextMenuModel& model) {
  g_seen = model;
  IsPlaying.store(0);
  return g_choice_after_the_stop;
}

TEST_F(EditMenuTest, ALiveBarHeaderChoiceStaysLiveWhenPlaybackStopsMeanwhile) {
  SetContextMenuChooser(StopThenChoose);
  GridClipboardKind = 0;
  struct Case {
    int choice;
    std::vector<int> cells;
  };
  // Bars 2 to 5 start as 1, 1, 0, 0. Deleting bars 2 and 3 pulls the zeros up, giving 0, 0, 0, 0;
  // duplicating them gives 1, 1, 1, 1.
  const Case cases[] = {{40007, {0, 0, 0, 0}}, {40008, {1, 1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    SelectBarRange(2, 3);
    // The previous case changed these bars, so the pattern is written anew each time.
    for (int b = 2; b < 6; ++b) GridRow(b)[0] = static_cast<int16_t>(b < 4 ? 1 : 0);
    IsPlaying.store(1);
    g_choice_after_the_stop = c.choice;
    RunEditContextMenu(1, 10, 10, nullptr);
    ASSERT_EQ(Labels(g_seen), (std::vector<std::string>{"&Insert Copy", "&Delete", "-",
                                                       "Bar 3 Bookmark..."}));
    EXPECT_EQ(Column(0, 2, 5), c.cells);
    EXPECT_EQ(GridClipboardKind, 0) << "the clipboard was overwritten";
  }
}

// Chooses the item the menu shows under a label (0, dismissed, when it shows none).
std::string g_label_to_choose;
int ChooseByLabel(const ContextMenuModel& model) {
  g_seen = model;
  for (int i = 0; i < model.count; ++i)
    if (model.items[i].id != 0 && g_label_to_choose == model.items[i].text) return model.items[i].id;
  return 0;
}

TEST_F(EditMenuTest, TheNoteLengthMenu) {
  SetContextMenuChooser(ChooseByLabel);
  g_label_to_choose = "1/4 Bar";
  RunEditContextMenu(5, 0, 0, nullptr);
  EXPECT_EQ(Labels(g_seen),
            (std::vector<std::string>{"16 Bars", "8 Bars", "4 Bars", "2 Bars", "1 Bar",
                                      "1/2 Bar", "1/4 Bar", "1/8 Bar", "1/16 Bar", "1/32 Bar"}));
  // "1/4 Bar" is item 30026: its index is remembered for the check mark.
  EXPECT_EQ(NoteLengthChoice, 10);
  // A triplet length is not offered on a straight grid: nothing is chosen.
  g_label_to_choose = "1/6 Bar";
  RunEditContextMenu(5, 0, 0, nullptr);
  EXPECT_EQ(NoteLengthChoice, 10);
  // That menu carried the check mark on the chosen length alone.
  for (int i = 0; i < g_seen.count; ++i)
    EXPECT_EQ(g_seen.items[i].checked != 0, i == 6) << g_seen.items[i].text;
  SetContextMenuChooser(Choose);
  NoteLengthChoice = 6;
  g_context_choice = 0;
  RunEditContextMenu(5, 0, 0, nullptr);
  bool checked = false;
  for (int i = 0; i < g_seen.count; ++i) checked |= g_seen.items[i].checked != 0;
  EXPECT_FALSE(checked) << "the last choice was not on this grid";
  NoteLengthChoice = 1;
  RunEditContextMenu(5, 0, 0, nullptr);
  EXPECT_TRUE(g_seen.items[1].checked);
  // The fixture's own resets above do not cover this global, so the test puts it back to no
  // choice.
  NoteLengthChoice = -1;
}

// Each refresh switches EditScope to match the selection, and the command then follows it: Insert
// works on bars, Delete on tracks.
TEST_F(EditMenuTest, TheMenuCommandsActOnTheEditScope) {
  SelectBarRange(2, 3);
  GridRow(2)[0] = 1;
  Refresh();
  ASSERT_EQ(EditScope, 1);
  RunGridEditCommand(40021);
  EXPECT_EQ(GridRow(4)[0], 1);
  SelectionFirstBar = SelectionLastBar = -1;
  SelectTracks({0});
  Refresh();
  ASSERT_EQ(EditScope, 0);
  RunGridEditCommand(40026);
  // All tracks were made with the same file, so this only shows that track 0 is filled again; the
  // cell check below proves the shift.
  EXPECT_STREQ(Track(0).FileName, "piano.mdf");
  EXPECT_EQ(GridRow(4)[0], 0) << "track 1 moved into track 0";
  char text[80] = "";
  DescribeUndoStep(text, 0);
  EXPECT_STREQ(text, "Track Delete");
}

}  // namespace
