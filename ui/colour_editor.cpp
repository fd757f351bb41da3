// The colour scheme editor's layout, painting and clicks. The editor keeps no copy of the
// elements: it edits them in place and every change is applied at once.
#include "ui/colour_editor.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "app/main_timer.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "song/song_file.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/colour_scheme_file.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/element_colour_chooser.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

// Maps points in the window to cells, draws those cells, and turns a press and its release into
// one edit. Painting and hit testing both take a cell's place from ColourEditorRowTop and
// ColourEditorColumnSpan and ask ColumnApplies whether it exists, so the two stay in step.
// ColourEditorClick keeps the pressed cell in ColourEditorState, which the painters read to draw
// it pressed. On release CarryOut runs the chooser, reset or file action for that cell, then
// rebuilds objects and updates the scheme name as needed. Columns 0 to 12 belong to an element's
// row; 13 to 15 are the top band's buttons and go with row -1.
ColourEditorStateRecord ColourEditorState;

namespace {

constexpr ColourValue kEditorInk = Rgb(0, 0, 0);

// A column heading of one or two lines; a null second line makes PaintTopBand draw the first one
// alone, halfway down the band.
struct Heading {
  const char* first;
  const char* second;
};
// Indexed by column 0 to 11, so the order must match the column numbers. Column 12 has no heading
// because its buttons carry their own text.
const Heading kHeadings[12] = {{"Text", "Colour"},        {"Text", "Background"},   {"Selection", nullptr},
                               {"Disabled /", "Shaded"},  {"Button", "Background"}, {"Button", "Text"},
                               {"Active", "Background"},  {"Active", "Text"},       {"Foreground", "Colour"},
                               {"Inactive", "Grid"},      {"Background", "Colour"}, {"Background", "Bitmap"}};

bool In(int e, std::initializer_list<int> list) {
  for (int v : list)
    if (v == e) return true;
  return false;
}

// A separator bar sunk into the face.
void DrawShadowedBar(DrawSurface& s, int left, int top, int right, int bottom) {
  DrawBevelEdge(s, UiRect{left, top, right, bottom}, 1, 1, -1);
}

// Reads the stored value, which may be UseDefaultColour rather than a colour that can be drawn.
int32_t FieldOfColumn(int e, int column) {
  return ElementField(ColourElements[e], static_cast<size_t>(ElementFieldOffset(column)));
}

void PaintTopBand(DrawSurface& s) {
  static const int kImages[3] = {179, 118, 180};
  for (int i = 0; i < 3; ++i) {
    // HitTestColourEditor repeats these numbers (step 32, width 26, y 4 to 20), so both places
    // must change together.
    const int left = 8 + 32 * i;
    DrawBitmapButton(s, left, 4, left + 26, 20, ColourEditorState.pressedColumn == 13 + i, ImageOf(kImages[i]), -4);
  }
  for (int c = 0; c < 12; ++c) {
    // The bitmap heading stands 82 pixels right of where a twelfth colour heading would.
    const int left = c == 11 ? 120 + 60 * 10 + 82 : 120 + 60 * c;
    // A heading is 8 pixels wider than its cell on each side: column 1's runs from 180 to 246 over
    // a cell from 188 to 238.
    const UiRect one{left, 6, left + 66, 20};
    if (!kHeadings[c].second) {
      s.Text(kHeadings[c].first, one, TextCentre | TextSingleLine | TextNoPrefix, UiFont::Small, kEditorInk);
      continue;
    }
    s.Text(kHeadings[c].first, UiRect{left, 0, left + 66, 12}, TextCentre | TextSingleLine | TextNoPrefix,
           UiFont::Small, kEditorInk);
    s.Text(kHeadings[c].second, UiRect{left, 12, left + 66, 24}, TextCentre | TextSingleLine | TextNoPrefix,
           UiFont::Small, kEditorInk);
  }
  DrawShadowedBar(s, 6, 23, 938, 27);
  DrawShadowedBar(s, 6, 54, 938, 58);
}

// DrawButtonFace takes the rectangle by reference and may move it, so the colour patch is placed
// from r afterwards and not from the arguments.
void Swatch(DrawSurface& s, int left, int top, int right, int bottom, int pressed, ColourValue colour) {
  UiRect r{left, top, right, bottom};
  DrawButtonFace(s, r, pressed, -1, 1);
  s.Rectangle(UiRect{r.left + 8, r.top + 2, r.left + 42, r.top + 14}, kEditorInk, colour);
}

void PaintRow(DrawSurface& s, int row) {
  const int e = ElementOfRow[row];
  const ColourElement& el = ColourElements[e];
  const int top = ColourEditorRowTop(row), bottom = top + 16;
  // Clears the row's full width first, from 2 pixels above the cells to 3 below, so one row can be
  // repainted alone. Rows are 24 pixels apart and this strip is 21 high, so it does not touch its
  // neighbours.
  FillElementArea(s, 0, top - 2, ColourEditorWidth, bottom + 3, -1, 0, 0);
  s.Text(ElementRowNames[row], UiRect{8, top + 2, 120, bottom + 2}, TextLeft | TextSingleLine | TextNoPrefix,
         UiFont::Normal, kEditorInk);
  auto pressed = [row](int column) {
    return ColourEditorState.pressedRow == row && ColourEditorState.pressedColumn == column ? 1 : 0;
  };
  for (int c = 0; c <= 10; ++c) {
    int left, right;
    ColourEditorColumnSpan(c, &left, &right);
    // A column the element lacks gets a thin bar in place of a button; the hit test rejects the
    // same cells.
    if (!ColumnApplies(e, c)) {
      const int middle = top + 8;
      DrawShadowedBar(s, left + 20, middle - 1, right - 20, middle + 2);
      continue;
    }
    const int32_t value = FieldOfColumn(e, c);
    // A background bitmap takes precedence over the background colour, so this cell reads "<None>"
    // while a bitmap name is set, whatever colour is stored.
    if (c == 10) {
      if (el.background[0]) DrawTextButton(s, UiRect{left, top, right, bottom}, pressed(c), 1, "<None>", 0, -1);
      else if (value != UseDefaultColour || e == DefaultElement)
        Swatch(s, left, top, right, bottom, pressed(c), ElementBrushColour(e, ElementBrush::Background));
      else DrawTextButton(s, UiRect{left, top, right, bottom}, pressed(c), 1, "<Default>", 0, -1);
      continue;
    }
    // The default element has nothing further to fall back on, so it shows a swatch even when its
    // field holds UseDefaultColour. Element 3 does the same in columns 3 and 8.
    if (value != UseDefaultColour || e == DefaultElement || ((c == 3 || c == 8) && e == 3))
      Swatch(s, left, top, right, bottom, pressed(c), ElementFieldShownColour(e, c));
    else
      DrawTextButton(s, UiRect{left, top, right, bottom}, pressed(c), 1, "<Default>", 0, -1);
  }
  int left, right;
  ColourEditorColumnSpan(11, &left, &right);
  // The name stays empty, giving a blank button, when there is no bitmap but the element has its
  // own background colour, or is the default element.
  char name[260] = "";
  if (el.background[0]) GetFileNamePart(name, el.background, 0, sizeof name);
  else if (e != DefaultElement && el.wcolor == UseDefaultColour) std::snprintf(name, sizeof name, "<Default>");
  DrawTextButton(s, UiRect{left, top, right, bottom}, pressed(11), 1, name, 0, -1);
  ColourEditorColumnSpan(12, &left, &right);
  DrawTextButton(s, UiRect{left, top, right, bottom}, pressed(12), 1, "Reset", 0, -1);
}

// Must run after the elements have been edited, since it replaces the drawing objects and then
// saves the settings. Pass true to have the control bitmaps freed and loaded again around that.
void RebuildObjects(bool bitmaps) {
  if (bitmaps) FreeSchemeBitmaps();
  FreeSchemeObjects();
  CreateSchemeObjects();
  if (bitmaps) LoadControlBitmaps();
  SaveColourSettings();
}

void SetUntitled() { std::snprintf(CurrentSchemeName, sizeof CurrentSchemeName, "%s", UntitledSchemeName); }

void ShowSchemeCaption() {
  if (ColourEditorState.window) SetCaptionIfChanged(ColourEditorState.window, CurrentSchemeName);
}

void ReloadDefaults() {
  char path[320];
  std::snprintf(path, sizeof path, "%sColour Schemes\\default settings.qxc", ProgramFolder);
  if (FileExists(path) &&
      ShowAppMessage(ColourEditorState.window, "Reload default settings ?", "Colour Scheme Editor",
                     MessageYesNo | MessageIconQuestion) == AnswerYes) {
    LoadColourScheme(path);
  } else {
    // Without a defaults file, every colour field returns to UseDefaultColour and the bitmap names
    // are emptied. The old bitmaps and objects are released before the elements change, and new
    // ones are created only once the reset has been saved.
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    for (ColourElement& el : ColourElements) {
      el.wcolor = el.tcolor = el.gcolor = el.hcolor = el.shcolor = UseDefaultColour;
      el.bbcolor = el.btcolor = el.dscolor = el.scolor = el.ecolor = el.htcolor = UseDefaultColour;
      el.background[0] = 0;
    }
    DeleteControlBitmapFiles();
    SaveColourSettings();
    CreateSchemeObjects();
    LoadControlBitmaps();
  }
  // Comes last so that it replaces whatever name the scheme had before.
  SetUntitled();
}

// Carries out a released cell; 1 when something changed.
int CarryOut(int column, int row) {
  // The top band's buttons have no row, so they count as acting on the default element.
  const int e = row >= 0 ? ElementOfRow[row] : DefaultElement;
  if (row >= 0) ColourEditorRow = static_cast<int16_t>(row);
  int changed = 0;
  if (column <= 10) {
    changed = ChooseElementColour(ColourEditorState.window, e, column);
  } else if (column == 11) {
    changed = ChooseElementBitmap(e);
    FreeSchemeBitmaps();
    LoadControlBitmaps();
  } else if (column == 12) {
    ResetElement(1, e);
    if (e == DefaultElement) SetUntitled();
    if (e == 14 || e == DefaultElement) {
      FreeSchemeBitmaps();
      LoadControlBitmaps();
    }
    changed = 1;
  } else if (column == 13) {
    RepaintColourEditor(-2);
    ReloadDefaults();
    changed = 1;
  } else if (column == 14) {
    OpenColourSchemeFile(ColourEditorState.window);
    changed = 1;
  } else if (column == 15) {
    SaveColourScheme();
  }
  // Columns 0 to 12 rebuild even when the chooser reports no change. The top band's actions (13 to
  // 15) are not rebuilt here.
  if (column == 0) RebuildObjects(true);
  else if (column >= 1 && column <= 12) RebuildObjects(false);
  // Marking the name refreshes the caption itself, so only columns from 12 up need the separate
  // call below.
  if (column <= 11 && changed) MarkSchemeNameChanged();
  if (column >= 12) ShowSchemeCaption();
  return changed;
}

}  // namespace

// The numbers in the lists are element numbers, not rows; callers translate through ElementOfRow
// first. An element or column out of range gives false.
bool ColumnApplies(int e, int column) {
  if (e < 0 || e >= ColourElementCount) return false;
  switch (column) {
    case 1: return !In(e, {5, 8, 11, 12});
    case 2: return In(e, {0, 1, 2, 11, 12, 13, 15});
    case 3: return !In(e, {6, 10});
    case 4:
    case 5: return !In(e, {5, 12});
    case 6: return In(e, {0, 1, 5, 6, 11, 12, 14});
    case 7: return In(e, {5, 6, 11, 14});
    case 8: return In(e, {0, 3, 6, 7, 9, 11, 12, 13, 14, 15});
    case 9: return In(e, {0, 7, 12, 14, 15});
    case 0:
    case 10:
    case 11:
    case 12: return true;
    default: return false;
  }
}

// Row 0 stands apart to leave space for the separator at 54 to 58: its cells end at 48 and row 1
// starts at 64.
int ColourEditorRowTop(int row) { return row == 0 ? 32 : 40 + 24 * row; }

void ColourEditorColumnSpan(int column, int* left, int* right) {
  if (column <= 10) {
    *left = 128 + 60 * column;
    *right = 178 + 60 * column;
  } else if (column == 11) {
    *left = 788;
    *right = 888;
  } else {
    *left = 898;
    *right = 938;
  }
}

// Cells are half-open and the gaps between them hit nothing. Point (200, 70) gives column 1 (188
// to 238) and row 1 (64 to 80), while (200, 50) falls below row 0 and gives -1 for both.
void HitTestColourEditor(int x, int y, int* column, int* row) {
  *column = -1;
  *row = -1;
  if (y >= 4 && y < 20) {
    for (int i = 0; i < 3; ++i)
      if (x >= 8 + 32 * i && x < 34 + 32 * i) *column = 13 + i;
    return;
  }
  for (int c = 0; c <= 12 && *column < 0; ++c) {
    int left, right;
    ColourEditorColumnSpan(c, &left, &right);
    if (x >= left && x < right) *column = c;
  }
  for (int r = 0; r < ColourElementCount && *row < 0; ++r) {
    const int top = ColourEditorRowTop(r);
    if (y >= top && y < top + 16) *row = r;
  }
  if (*row < 0) {
    if (*column >= 0 && *column < 13) *column = -1;
    return;
  }
  // A cell the element lacks counts as a miss, and a miss clears the row too, so callers need to
  // test only the column.
  if (*column >= 0 && !ColumnApplies(ElementOfRow[*row], *column)) *column = -1;
  if (*column < 0) *row = -1;
}

void PaintColourEditor(DrawSurface& s, int row) {
  if (row < 0) {
    FillElementArea(s, 0, 0, ColourEditorWidth, 30, -1, 0, 0);
    PaintTopBand(s);
    for (int r = 0; r < ColourElementCount; ++r) PaintRow(s, r);
    DrawShadowedBar(s, 6, 23, 938, 27);
    DrawShadowedBar(s, 6, 54, 938, 58);
    return;
  }
  if (row < ColourElementCount) {
    PaintRow(s, row);
    // The separator lies between rows 0 and 1, so it is drawn again after either of them.
    if (row <= 1) DrawShadowedBar(s, 6, 54, 938, 58);
  }
}

void MarkSchemeNameChanged() {
  const char first = CurrentSchemeName[0];
  // An empty name, a bracketed one such as UntitledSchemeName, and one already marked stay as they
  // are, so repeated edits add a single "*".
  if (!first || first == '<' || first == '*') return;
  // Built in a second buffer because snprintf must not read from the array it writes to. A name
  // that already fills the array loses its last character to the "*".
  char marked[sizeof CurrentSchemeName];
  std::snprintf(marked, sizeof marked, "*%s", CurrentSchemeName);
  std::memcpy(CurrentSchemeName, marked, sizeof CurrentSchemeName);
  ShowSchemeCaption();
}

void ColourEditorClick(int x, int y, int down) {
  ColourEditorStateRecord& st = ColourEditorState;
  // A release counts only after a press that hit a cell; a missed press leaves pressedColumn at
  // -1.
  if (!down && st.pressedColumn < 0) return;
  if (down) {
    st.pressedColumn = st.pressedRow = -1;
    int column, row;
    HitTestColourEditor(x, y, &column, &row);
    if (column < 0) return;
    st.pressedColumn = static_cast<int16_t>(column);
    st.pressedRow = static_cast<int16_t>(row);
    RepaintColourEditor(column >= 13 ? -2 : row);
    return;
  }
  // A release carries out the pressed cell wherever the pointer is.
  const int column = st.pressedColumn, row = st.pressedRow;
  // The pressed cell is cleared only after this returns, so a repaint while a chooser or message
  // is open still shows it pressed.
  const int changed = CarryOut(column, row);
  st.pressedColumn = st.pressedRow = -1;
  // Loading defaults or a scheme file can alter every element, so those redraw for the default
  // element instead of a single row's.
  if (changed) RedrawSchemeElement(column == 13 || column == 14 || row < 0 ? DefaultElement : ElementOfRow[row]);
  if (column >= 13) RepaintColourEditor(-1);
  else RepaintColourEditor(row);
}
