// The shortcut handler's Windows host (key states, the menu behind the bar, the owning windows)
// and the pair of message filters that wrap the program's window procedures.
#include <windows.h>

#include "browser/file_browser.h"
#include "browser/playlist.h"
#include "base/breadcrumbs.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "app/note_preview.h"
#include "song/open_songs.h"
#include "base/shell_services.h"
#include "app/shortcuts.h"
#include "song/song_model.h"
#include "app/startup.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/worker_threads.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_window_combos.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"
#include "songview/song_scrolling.h"
#include "songview/song_view.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

namespace {

bool KeyDown(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }
// A modifier as it was when the key being handled was pressed: the thread's key state follows
// the messages taken from its queue. A key handled late (the program busy starting, a folder
// being read) still carries the Ctrl or Shift held with it, though the hand let go meanwhile.
bool HeldWithKey(int key) { return (GetKeyState(key) & 0x8000) != 0; }

bool ButtonsHeld() {
  // Both buttons count, so a swapped pair of buttons is honoured as it is.
  return KeyDown(VK_LBUTTON) || KeyDown(VK_RBUTTON);
}
bool CtrlHeld() { return HeldWithKey(VK_CONTROL); }
bool ShiftHeld() { return HeldWithKey(VK_SHIFT); }

bool CommandGreyed(int command) {
  HMENU menu = static_cast<HMENU>(MainMenuHandle);
  if (!menu) return true;
  UINT state = GetMenuState(menu, static_cast<UINT>(command), MF_BYCOMMAND);
  // An item the menu does not hold counts as greyed: its command is not offered.
  if (state == static_cast<UINT>(-1)) return true;
  return (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

bool EditorsPlaying() { return EditorsPlayOnTheirOwn(); }
bool KeyboardCaptures() { return KeyboardWindowCapturesKeys(); }
bool WaveEditorOpen() { return WaveEditorIsOpen(); }
bool UndoExists() { return UndoStepExists(); }
bool RedoExists() { return RedoStepExists(); }
bool EditorIsTarget() { return GetNoteEditTarget() != 0; }
bool SongWriteProtected() { return SongSettings.WriteProtect != 0; }

void PostCommand(int command) {
  PostMessageA(static_cast<HWND>(MainWindow), WM_COMMAND, static_cast<WPARAM>(command), 0);
}
void StopNotePreview() { StopPreview(); }
void CloseTip() { CloseToolTip(); }
void ClosePopups() { CloseTrackPopups(-1); }
void StopPlayback() { StopPlay(1); }
void StartFromKeyboard() {
  RecordTestEvent("transport start");
  KeyboardStart = 1;
  StartPlay(1);
  KeyboardStart = 0;
}
void EndEdit() { EndValueEdit(); }
void ShowHelp(uint16_t topic, int context) { ShowHelpTopic(topic, context, NoteRecordingActive != 0); }

// Playback stops and the track windows close before the next (or previous) song comes in.
bool NextOpenSong(int step) {
  if (OpenSongCount < 2) return false;
  NextOrPreviousSong(step > 0 ? 1 : 0);
  return true;
}

// The moves of the main window's kind run on the arrangement view; the note window, pattern
// editors and mixers take their own moves when they exist, so a key of theirs is not taken.
bool Move(ShortcutMove move, WindowHandle window) {
  switch (move) {
    case ShortcutMove::TracksHome:
      ScrollTracksHome();
      return true;
    case ShortcutMove::TracksEnd:
      ScrollTracksEnd();
      return true;
    case ShortcutMove::NextSong:
      return NextOpenSong(1);
    case ShortcutMove::PreviousSong:
      return NextOpenSong(-1);
    case ShortcutMove::TracksPageUp:
      ScrollTracksPageUp();
      return true;
    case ShortcutMove::TracksPageDown:
      ScrollTracksPageDown();
      return true;
    case ShortcutMove::BarsLeft:
      ScrollBarsLeft();
      return true;
    case ShortcutMove::BarsRight:
      ScrollBarsRight();
      return true;
    case ShortcutMove::NextNoteTrack:
    case ShortcutMove::PreviousNoteTrack:
      return StepNoteWindowTrack(-2, move == ShortcutMove::NextNoteTrack) != 0;
    case ShortcutMove::NextPatternEditor:
    case ShortcutMove::PreviousPatternEditor:
      StepPatternEditor(move == ShortcutMove::NextPatternEditor, window);
      return true;
    default:
      return false;
  }
}

const ShortcutHost kWindowsHost = {
    ButtonsHeld,   CtrlHeld,       ShiftHeld,   CommandGreyed,   EditorsPlaying,
    KeyboardCaptures, WaveEditorOpen, UndoExists, RedoExists,   EditorIsTarget,
    SongWriteProtected, PostCommand, StopNotePreview, CloseTip, ClosePopups,
    StopPlayback,  StartFromKeyboard, EndEdit,  ShowHelp,        Move,
};

// Something plays that a screen saver or a monitor going dark would interrupt.
bool SomethingPlays() {
  return IsPlaying || PlaylistPlayAll == 1 || EditorsPlayOnTheirOwn() || NotePreviewRunning() ||
         PreviewToolboxPlaying();
}

// The messages around which the audio engine gets room: window creation, moves and sizes.
bool YieldsToEngine(unsigned message) {
  switch (message) {
    case WM_CREATE:
    case WM_MOVE:
    case WM_SIZE:
    case WM_SETTEXT:
    case WM_CLOSE:
    case WM_SHOWWINDOW:
    case WM_NCCREATE:
      return true;
    default:
      return false;
  }
}

}  // namespace

void InstallWindowsShortcutHost() { SetShortcutHost(&kWindowsHost); }

int PreFilterWindowMessage(WindowHandle, unsigned message, uintptr_t wParam, intptr_t lParam,
                           intptr_t* result) {
  *result = 0;
  if (QueryCancelAutoPlayMessage && message == QueryCancelAutoPlayMessage) {
    *result = 1;
    return 0;
  }
  if (message == WM_SYSCOMMAND) {
    uintptr_t command = wParam & 0xFFF0;
    if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) && SomethingPlays()) return 0;
    if (command == SC_KEYMENU &&
        MenuBarSysKey(MainMenuHandle, MainWindow, static_cast<int>(lParam & 0xFF)))
      return 0;
  }
  SetBreadcrumb(BreadcrumbUiThread, message);
  if (message == WM_NCLBUTTONDOWN) SetUiPriorityForPlayback(2);
  if (YieldsToEngine(message)) YieldToAudioEngine();
  return 1;
}

intptr_t PostFilterWindowMessage(WindowHandle, unsigned message, uintptr_t, intptr_t,
                                 intptr_t handlerResult) {
  if (message == WM_NCLBUTTONDOWN) SetUiPriorityForPlayback(0);
  if (YieldsToEngine(message)) YieldToAudioEngine();
  return handlerResult;
}
