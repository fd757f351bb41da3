// The Notes Toolbox's five combos in the keyboard window's panel (input mode 2). The keyboard
// window creates them and hands them over; the toolbox fills them, keeps them in line with its
// state and takes their choices.
#pragma once

#include <windows.h>

#include "sequencer/notes_toolbox.h"

// The combos by NotesToolboxCombo (null: that combo is gone).
void BindNotesToolboxCombos(HWND root, HWND type, HWND notes, HWND rhythm, HWND length);
// Fills the bound combos with their lists and the state's choices.
void FillNotesToolboxCombos();
// A WM_COMMAND of the keyboard window: a bound combo's list closed (its choice is taken); true
// when the message was one of theirs.
bool NotesToolboxCommand(WPARAM wParam, LPARAM lParam);
