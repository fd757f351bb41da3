// What the note window's portable half asks of its window: on Windows the "QXNOTE" window
// (note_window_win.cpp), natively a count of the repaints asked for (note_window_posix.cpp).
#pragma once

#include <cstdint>

// Creates the window for the laid-out view, or moves and re-lays the one that exists.
void ShowNoteWindowPlatform();
void CloseNoteWindowPlatform();
// Repaints asked for since the count was last cleared (tests read it).
extern int32_t NoteViewRepaints;
#include "base/app_state.h"
// The window, null while it is closed (natively always null).
WindowHandle NoteWindow();
// Brings a tool window to the top of the others (natively nothing).
void BringWindowForward(WindowHandle window);
