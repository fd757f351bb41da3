// The colour scheme editor's columns, hit test, clicks and scheme name as plain code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/message_dialog.h"
#include "tests/ui/ui_fixture.h"
#include "ui/colour_editor.h"
#include "ui/colours.h"
#include "ui/element_colour_chooser.h"
#include "ui/recording_surface.h"

namespace {

using corvina_test::UiFixture;

// The hooks are plain functions, so their counts and replies live at namespace scope. SetUp resets
// the counts and the answer but not pickedColour, so a test that installs PickColour sets that
// first.
int questions = 0;
int answer = AnswerYes;
int CountQuestion(const char*, const char*, unsigned) {
  ++questions;
  return answer;
}

ColourValue pickedColour = 0;
int picks = 0;
// Stands in for the colour chooser: the result goes out through the pointer, and 1 means a colour
// was chosen. CancelColour returns 0 and leaves the colour alone.
int PickColour(int, int, ColourValue* colour) {
  ++picks;
  *colour = pickedColour;
  return 1;
}
int CancelColour(int, int, ColourValue*) {
  ++picks;
  return 0;
}

class ColourEditorTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The editor's state is global, so a cell still pressed at the end of one test would otherwise
    // carry over into the next.
    ColourEditorState = ColourEditorStateRecord{};
    questions = picks = 0;
    answer = AnswerYes;
    SetMessageAnswerHook(CountQuestion);
    CurrentSchemeName[0] = 0;
  }
  void TearDown() override {
    // The hooks are global too; removing them keeps later tests from being answered by the
    // functions above.
    SetColourChooserAnswerHook(nullptr);
    SetMessageAnswerHook(nullptr);
    CurrentSchemeName[0] = 0;
    UiFixture::TearDown();
  }
  // A click in the middle of a cell of a row.
  static void ClickCell(int column, int row) {
    // The place comes from the editor's own layout functions, so the tests name cells, not pixels.
    // Both calls are needed: the press only notes the cell, and the release carries out its
    // action.
    int left, right;
    ColourEditorColumnSpan(column, &left, &right);
    const int x = (left + right) / 2, y = ColourEditorRowTop(row) + 8;
    ColourEditorClick(x, y, 1);
    ColourEditorClick(x, y, 0);
  }
};

TEST_F(ColourEditorTest, ColumnsOfEachElement) {
  // Column by column, the elements that have it.
  const char* expected[13] = {
      "1111111111111111",  // 0 text
      "1111101101100111",  // 1 edit: all but 5, 8, 11, 12
      "1110000000011101",  // 2 selection
      "1111110111011111",  // 3 shadow: all but 6, 10
      "1111101111110111",  // 4 button background: all but 5, 12
      "1111101111110111",  // 5 button text
      "1100011000011010",  // 6 highlight: 0, 1, 5, 6, 11, 12, 14
      "0000011000010010",  // 7 highlight text: 5, 6, 11, 14
      "1001001101011111",  // 8 grid: 0, 3, 6, 7, 9, 11, 12, 13, 14, 15
      "1000000100001011",  // 9 inactive grid: 0, 7, 12, 14, 15
      "1111111111111111", "1111111111111111", "1111111111111111"};
  // The table is indexed by column first, but ColumnApplies takes the element first:
  // ColumnApplies(11, 1) is checked against expected[1][11], a '0', as the Track Window has no
  // edit column.
  for (int c = 0; c < 13; ++c)
    for (int e = 0; e < 16; ++e)
      EXPECT_EQ(ColumnApplies(e, c), expected[c][e] == '1') << "column " << c << " element " << e;
  EXPECT_FALSE(ColumnApplies(15, 6)) << "no active background for the default element";
  EXPECT_FALSE(ColumnApplies(15, 7)) << "no active text for the default element";
}

// The cases sit on the edges of the areas. Column 0 covers x 128 to 177, so 178 misses; row 0
// covers y 32 to 47, so 48 falls in the gap below it. Columns 13 to 15 are the areas of the top
// band and come with row -1. A cell whose column does not apply to its element gives -1 for both,
// like a miss.
TEST_F(ColourEditorTest, HitTestOfCellsRowsAndTheTopBand) {
  const struct {
    int x, y, column, row;
  } cases[] = {{8, 4, 13, -1},   {33, 19, 13, -1}, {40, 10, 14, -1}, {72, 10, 15, -1}, {99, 10, -1, -1},
               {128, 32, 0, 0},  {177, 47, 0, 0},  {178, 40, -1, -1}, {188, 112, 1, 3}, {188, 64, -1, -1}, {130, 48, -1, -1},
               {788, 400, 11, 15}, {898, 79, 12, 1}, {898, 80, -1, -1}, {937, 95, 12, 2}, {500, 28, -1, -1},
               // Row 1 is the Track Window (element 11): it has no edit column.
               {190, 70, -1, -1}};
  for (const auto& c : cases) {
    int column, row;
    HitTestColourEditor(c.x, c.y, &column, &row);
    EXPECT_EQ(column, c.column) << c.x << "," << c.y;
    EXPECT_EQ(row, c.row) << c.x << "," << c.y;
  }
}

TEST_F(ColourEditorTest, AColourChosenForACellIsStoredAndTheSchemeMarked) {
  std::snprintf(CurrentSchemeName, sizeof CurrentSchemeName, "Dusk");
  pickedColour = Rgb(10, 200, 30);
  SetColourChooserAnswerHook(PickColour);
  // Rows are display positions, not element numbers: row 3 edits ColourElements[14], so the checks
  // below use index 14.
  ClickCell(8, 3);  // row 3 (Main Window, element 14), grid colour
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(ColourElements[14].gcolor, static_cast<int32_t>(pickedColour));
  EXPECT_STREQ(CurrentSchemeName, "*Dusk");
  pickedColour = Rgb(1, 2, 3);
  ClickCell(0, 3);
  EXPECT_EQ(ColourElements[14].tcolor, static_cast<int32_t>(pickedColour));
  EXPECT_STREQ(CurrentSchemeName, "*Dusk") << "a second change adds no second star";
  EXPECT_EQ(ColourEditorState.pressedColumn, -1);
}

TEST_F(ColourEditorTest, PressOutsideAndReleaseAnywhereCarriesOutThePressedCell) {
  SetColourChooserAnswerHook(PickColour);
  pickedColour = Rgb(5, 6, 7);
  ColourEditorClick(5, 300, 0);
  EXPECT_EQ(picks, 0) << "a release with nothing pressed does nothing";
  // This point lies in column 0 of row 0, which is the default element, number 15. The release far
  // outside the window still changes that cell, since it acts on the remembered press and not on
  // its own position.
  ColourEditorClick(150, 33, 1);
  EXPECT_EQ(ColourEditorState.pressedColumn, 0);
  ColourEditorClick(-40, 2000, 0);
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(ColourElements[15].tcolor, static_cast<int32_t>(pickedColour));
}

// Cancelling the chooser leads to a question only when the cell holds a colour of its own. The
// first click finds the cell unset and asks nothing; after a colour is stored, No keeps it and Yes
// puts UseDefaultColour back.
TEST_F(ColourEditorTest, CancellingAskedToRestoreTheDefault) {
  SetColourChooserAnswerHook(CancelColour);
  ClickCell(0, 3);
  EXPECT_EQ(questions, 0) << "nothing asked for an unset colour";
  ColourElements[14].tcolor = static_cast<int32_t>(Rgb(9, 9, 9));
  answer = AnswerNo;
  ClickCell(0, 3);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(ColourElements[14].tcolor, static_cast<int32_t>(Rgb(9, 9, 9)));
  answer = AnswerYes;
  ClickCell(0, 3);
  EXPECT_EQ(ColourElements[14].tcolor, UseDefaultColour);
}

TEST_F(ColourEditorTest, ResetClearsTheElementAndTheDefaultsResetRenamesTheScheme) {
  std::snprintf(CurrentSchemeName, sizeof CurrentSchemeName, "Dusk");
  ColourElements[4].wcolor = 123;
  ColourElements[4].gcolor = 456;
  // Column 12 is the Reset cell, which clears the colours of its own row's element and leaves the
  // scheme name without a star. On row 0 the same column also renames the scheme to
  // UntitledSchemeName.
  ClickCell(12, 6);  // row 6 is the Track Mixer, element 4
  EXPECT_EQ(ColourElements[4].wcolor, UseDefaultColour);
  EXPECT_EQ(ColourElements[4].gcolor, UseDefaultColour);
  EXPECT_STREQ(CurrentSchemeName, "Dusk") << "a reset marks no change";
  ClickCell(12, 0);
  EXPECT_STREQ(CurrentSchemeName, UntitledSchemeName);
}

TEST_F(ColourEditorTest, ReloadingDefaultsWithoutADefaultSchemeClearsEverything) {
  for (ColourElement& e : ColourElements) e.tcolor = 77;
  std::snprintf(ColourElements[3].background, sizeof ColourElements[3].background, "C:\\x.bmp");
  // The point (10, 10) lies in column 13 of the top band, the area that reloads the defaults. As
  // with cells, it takes a press and a release.
  ColourEditorClick(10, 10, 1);
  ColourEditorClick(10, 10, 0);
  for (const ColourElement& e : ColourElements) EXPECT_EQ(e.tcolor, UseDefaultColour);
  EXPECT_EQ(ColourElements[3].background[0], 0);
  EXPECT_STREQ(CurrentSchemeName, UntitledSchemeName);
  EXPECT_EQ(questions, 0) << "without the default scheme file nothing is asked";
}

TEST_F(ColourEditorTest, TheStarIsBoundToTheNamesSize) {
  // The name fills the buffer up to its terminator, so there is no room for one more character.
  // The star must push the last 'n' out: the length stays at the size less one, and the terminator
  // stays inside the buffer.
  std::memset(CurrentSchemeName, 'n', sizeof CurrentSchemeName - 1);
  CurrentSchemeName[sizeof CurrentSchemeName - 1] = 0;
  MarkSchemeNameChanged();
  EXPECT_EQ(CurrentSchemeName[0], '*');
  EXPECT_EQ(std::strlen(CurrentSchemeName), sizeof CurrentSchemeName - 1);
  // These names are left as they are: an empty one, the untitled one, and one that already has its
  // star.
  for (const char* name : {"", "<Untitled Colour Scheme>", "*Dusk"}) {
    std::snprintf(CurrentSchemeName, sizeof CurrentSchemeName, "%s", name);
    MarkSchemeNameChanged();
    EXPECT_STREQ(CurrentSchemeName, name);
  }
}

// Compares with the whole text of one drawing operation, not a part of it, so "Disabled /" must
// have been drawn as a piece of its own.
bool HasText(const RecordingSurface& s, const char* text) {
  for (const DrawOp& op : s.OpsOf(DrawOp::TextOp))
    if (op.text == text) return true;
  return false;
}

TEST_F(ColourEditorTest, PaintingShowsDefaultsSwatchesAndHeadings) {
  RecordingSurface s;
  ColourElements[14].gcolor = static_cast<int32_t>(Rgb(10, 200, 30));
  PaintColourEditor(s, -1);
  int left, right;
  ColourEditorColumnSpan(8, &left, &right);
  // The swatch of row 3 (element 14): a 34 x 12 rectangle 8 pixels in and 2 down, in its colour.
  bool swatch = false;
  // Brush and rectangle must match in the same operation; the right colour in the wrong place does
  // not count.
  for (const DrawOp& op : s.OpsOf(DrawOp::Rect))
    swatch = swatch || (op.brush == Rgb(10, 200, 30) && op.rect == UiRect{left + 8, ColourEditorRowTop(3) + 2,
                                                                           left + 42, ColourEditorRowTop(3) + 14});
  EXPECT_TRUE(swatch);
  for (const char* text : {"<Default>", "Reset", "Main Window", "Selection", "Disabled /", "Bitmap"})
    EXPECT_TRUE(HasText(s, text)) << text;
}

}  // namespace
