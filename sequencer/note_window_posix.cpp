// Natively the note window has no window: the view's repaint requests are counted.
#include "sequencer/note_view.h"
#include "sequencer/note_window_combos.h"
#include "sequencer/note_window_platform.h"

int32_t NoteViewRepaints = 0;

void ShowNoteWindowPlatform() {}
void CloseNoteWindowPlatform() {}
void RepaintNoteView(int) { ++NoteViewRepaints; }
void UpdateNoteScrollBars() {}
WindowHandle NoteWindow() { return nullptr; }
void RefillNoteWindowCombos() {}
void BringWindowForward(WindowHandle) {}
