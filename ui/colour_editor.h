// The colour scheme editor: a tool window of class "QXCOLORS" with one row per colour element and
// one column per colour. A click on a cell opens the chooser for that colour; every change is
// applied at once to the elements, the drawing objects, the settings file and the windows.
#pragma once

#include <cstdint>

#include "base/app_state.h"
#include "ui/draw_surface.h"

struct ColourEditorStateRecord {
  WindowHandle window = nullptr;  // null while closed
  int16_t pressedColumn = -1;
  int16_t pressedRow = -1;
};
extern ColourEditorStateRecord ColourEditorState;

constexpr int ColourEditorWidth = 950;
constexpr int ColourEditorHeight = 454;
constexpr const char* UntitledSchemeName = "<Untitled Colour Scheme>";

// Opens or closes the colour scheme editor.
void ToggleColourSchemeEditor();
void CloseColourSchemeEditor();

// ---- Layout and actions (Windows-free) ---------------------------------------------------------
// Whether an element has a column (0 to 12).
bool ColumnApplies(int element, int column);
// A row's top pixel (row 0 at 32, row i at 40 + 24 i).
int ColourEditorRowTop(int row);
// A cell's left and right (columns 0 to 12).
void ColourEditorColumnSpan(int column, int* left, int* right);
// The cell under a point: column -1 none, row -1 none (the top band's buttons are columns 13 to 15
// without a row).
void HitTestColourEditor(int x, int y, int* column, int* row);
// Draws the whole editor (row -1) or one row.
void PaintColourEditor(DrawSurface& s, int row);
// A press (down) or release of the left button at a client point.
void ColourEditorClick(int x, int y, int down);
// Puts "*" in front of the scheme name after a change, within the name's 256 characters.
void MarkSchemeNameChanged();

// ---- Platform side ----------------------------------------------------------------------------
// Repaints the open editor whole (-1) or one row.
void RepaintColourEditor(int row);
