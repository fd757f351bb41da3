// In-place value entry: a value of the song window typed straight into the cell that shows it,
// and the checks that store it.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/app_state.h"
#include "ui/draw_surface.h"

// The one value edit of the program.
struct ValueEditState {
  int16_t active = 0;
  int16_t kind = 0;        // the control code of the edited value; 0 a grid cell
  int16_t track = -1;      // -1 for song-level values
  int16_t bar = -1;        // of a grid-cell edit, else -1
  UiRect rect{0, 0, 0, 0};
  uint16_t column[3] = {0, 0, 0};  // the column's layout entry (code, x, width)
  char text[20] = "";
  char start[20] = "";     // the text at the start or after the last store
  int16_t caret = 0;
  int16_t selStart = 0, selLength = 0;
  int16_t maxChars = 3;
  int16_t signAllowed = 0;
  int16_t pointAllowed = 0;
  int16_t helpTopic = 0;
  WindowHandle owner = nullptr;
  int32_t effectCell = 0;
  int32_t keypadOperation = 0;  // 1 Enter from the keypad, 2 a keypad step in progress
  // The keypad pop-up of the edit.
  WindowHandle keypadWindow = nullptr;
  int32_t keypadCreated = 0;    // 1 from creation to close: the cell shows no selection or caret
  int16_t pressedKey = -1;      // -1 none; 0..15 a button, 16 the slider, 17 and 18 next and previous bar
  int32_t sliderMinimum = 0, sliderMaximum = 0;
  int32_t sliderValue = 0;      // -1: an effect value that is switched off
  int16_t repeatCount = 0;      // steps done since the step key went down
  uint32_t lastRepeatTime = 0;  // of the last step; 0 at each press
  int16_t repeatBusy = 0;
};
extern ValueEditState ValueEdit;
// Set from the start of a value edit until its close has cleared the record: the interface thread
// alone reads and writes the record, so a painter on another thread leaves the cells alone then.
extern std::atomic<int16_t> ValueEditOpen;

// Virtual-key codes the entry reads.
enum ValueEditKeyCode : int {
  KeyBack = 0x08, KeyTab = 0x09, KeyEnter = 0x0D, KeyEscape = 0x1B, KeySpace = 0x20,
  KeyPageUp = 0x21, KeyPageDown = 0x22, KeyEnd = 0x23, KeyHome = 0x24, KeyLeft = 0x25,
  KeyUp = 0x26, KeyRight = 0x27, KeyDown = 0x28, KeyDelete = 0x2E,
  KeyPad0 = 0x60, KeyPadAdd = 0x6B, KeyPadSubtract = 0x6D, KeyPadDecimal = 0x6E,
  KeyOemPlus = 0xBB, KeyOemMinus = 0xBD, KeyOemPeriod = 0xBE,
};

// Begins an edit over a cell with its display text; typing first replaces the whole text.
void BeginValueEdit(const char* text, UiRect cell, int kind, int track, WindowHandle owner);
// Ends an open edit: 1 when none was open, the text was unchanged or the value was stored; 0
// when it was refused (a message was shown). Either way the edit is over.
int EndValueEdit();
// Offers a key to the edit; 1 when it took the key.
int16_t ValueEditKey(int key);
// The text differs from the starting text (ignoring case), or an effect cell shows an earlier
// bar's value.
int IsEditChanged();
void SelectAllEditText();
void RedrawEditCell();
int DeleteEditSelection();
// Opens the edit of a grid cell (value kind 0) of a track's bar with its text, placed at x on the
// track's row.
void OpenGridCellValueEdit(int track, int bar, int x, const char* text);
// An edit of this value kind runs on this track row.
bool ValueEditRunsOn(int kind, int track);
// The bar a tempo edit applies to.
int GetEditBar();
// The leading decimal number of the text (0 without one).
long EditTextAsNumber(const char* text);
double EditTextAsReal(const char* text);
// Ends a keypad operation and shows a refused value's message.
void ShowValueRangeMessage(const char* text);
// The keypad pop-up of value entry is open.
bool KeypadOpen();

// Turns the typed text into a stored value (called by EndValueEdit): 1 stored or nothing to do,
// 0 refused.
int CheckAndCommitValue();
// Set by the song window around an end of a BPM edit caused by a second press on its cell.
extern int16_t SecondPressOnEditedCell;
