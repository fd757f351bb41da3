// The note window and the Effects Toolbox as real windows with their own procedures, in the
// colours of an empty scheme, with the presses, drags and releases a person makes on them.
#pragma once

#include <windows.h>

#include "base/app_state.h"
#include "sequencer/effects_toolbox_win.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_platform.h"
#include "sequencer/note_window_win.h"
#include "song/undo_history.h"
#include "songview/scroll_bars.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/scheme_bitmaps.h"

namespace corvina_test {

inline void RegisterToolWindowClass(const char* name, WNDPROC procedure) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = procedure;
  wc.hInstance = static_cast<HINSTANCE>(AppInstance);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

// The drawing objects of an empty scheme and the window classes of the note window and the
// Effects Toolbox; and their release once the windows are closed.
inline void SetUpToolWindows() {
  ClearElements();
  CreateUiFonts();
  CreateSchemeObjects();
  LoadControlBitmaps();
  RegisterScrollBarClasses();
  AppInstance = GetModuleHandleA(nullptr);
  RegisterToolWindowClass("QXNOTE", NoteWindowProc);
  RegisterToolWindowClass("QXNOTETOOLS", EffectsToolboxProc);
}
inline void TearDownToolWindows() {
  CloseNoteWindow();
  FreeSchemeBitmaps();
  FreeSchemeObjects();
}

class ToolWindowFixture : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    SetUpToolWindows();
    ClearUndoHistory();
  }
  void TearDown() override {
    TearDownToolWindows();
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  static void RegisterClassOf(const char* name, WNDPROC procedure) { RegisterToolWindowClass(name, procedure); }
  static HWND Note() { return static_cast<HWND>(NoteWindow()); }
  static void Click(HWND window, int x, int y) {
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  static int ColumnX(int column) {
    return NoteView.gridLeft + (column - NoteView.firstColumn) * NoteColumnWidth() + NoteColumnWidth() / 2;
  }
  // A drag along the note window's time ruler from one column to another.
  static void SelectColumns(int first, int last) {
    const int y = NoteView.gridTop - 8;
    SendMessageA(Note(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ColumnX(first), y));
    SendMessageA(Note(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(ColumnX(last), y));
    SendMessageA(Note(), WM_LBUTTONUP, 0, MAKELPARAM(ColumnX(last), y));
  }
};

}  // namespace corvina_test
