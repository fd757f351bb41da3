// The keyboard shortcuts shared by every window of the sequencer, and the pair of message filters
// around window procedures. The program has no accelerator table: these replace it.
//
// HandleShortcutKey's rules are plain work (shortcuts.cpp) over a small host of queries and
// actions; the Windows side (shortcuts_win.cpp) installs the host that asks the system and calls
// the owning windows, and holds the two filters.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Virtual-key codes the shortcuts and the menu bar use.
enum : int {
  VirtualKeyTab = 0x09,
  VirtualKeyReturn = 0x0D,
  VirtualKeyEscape = 0x1B,
  VirtualKeySpace = 0x20,
  VirtualKeyPageUp = 0x21,
  VirtualKeyPageDown = 0x22,
  VirtualKeyEnd = 0x23,
  VirtualKeyHome = 0x24,
  VirtualKeyLeft = 0x25,
  VirtualKeyUp = 0x26,
  VirtualKeyRight = 0x27,
  VirtualKeyDown = 0x28,
  VirtualKeyInsert = 0x2D,
  VirtualKeyDelete = 0x2E,
  VirtualKeyF1 = 0x70,
  VirtualKeyF10 = 0x79,
};

// The kinds of window that pass keys to the shortcut handler.
enum : int {
  ShortcutMainWindow = 0,     // main window, file browser, wave editor, playlist, toolbar
  ShortcutNoteWindow = 1,     // note window, effects toolbox
  ShortcutPatternWindow = 2,  // pattern editor, pattern and note-settings toolboxes
  ShortcutMixerWindow = 3,    // mixer windows
  ShortcutToolWindow = 4,     // keypad, keyboard window, MP3 emulator, recording, overview
  ShortcutPluginWindow = 5,   // plug-in windows
};

// Help topics of F1.
enum : uint16_t {
  HelpTopicGeneral = 104,
  HelpTopicWaveEditor = 191,
};

// The moves of the keys that need no Ctrl, by window kind.
enum class ShortcutMove : uint8_t {
  None,
  TracksHome,             // first track at the top
  TracksEnd,              // last used tracks in view
  NextSong,               // next open song, cyclic, when at least two are open
  PreviousSong,
  NextNoteTrack,          // the note window shows the next note track
  PreviousNoteTrack,
  NextPatternEditor,      // the next open pattern editor window
  PreviousPatternEditor,
  NextMixerWindow,        // the next open mixer window
  TracksPageUp,
  TracksPageDown,
  NoteCursorPageUp,       // note window cursor 12 rows up
  NoteCursorPageDown,
  NoteCursorUp,
  NoteCursorDown,
  NoteCursorLeft,         // one step
  NoteCursorRight,
  MixerKey,               // the mixer's own handling of the key
  SelectPreviousTrack,    // with exactly one shown track selected
  SelectNextTrack,
  BarsLeft,               // bar selection moves by its own length, else the bars scroll by one
  BarsRight,
  MixerBarsLeft,          // in the mixer's bar mode the bar selection moves, else a mixer key
  MixerBarsRight,
  SelectionLeft,          // the bar selection moves
  SelectionRight,
};

// Where a key goes in the table of keys that need no Ctrl.
struct ShortcutRoute {
  enum Kind : uint8_t {
    NotInTable,  // not one of those keys: the Ctrl table decides
    NotTaken,    // the handler returns 0
    Taken,       // the handler returns 1 without acting
    Move,        // the move is tried; the host says whether it took the key
    Space,       // the transport key
  } kind;
  ShortcutMove move;
};
ShortcutRoute RouteShortcutKey(int key, int windowKind, bool shift);

// What decides whether a Ctrl shortcut is taken.
enum class ShortcutCondition : uint8_t {
  None,
  UnlessGreyed,             // the menu item behind the menu bar is not greyed
  RedoExists,
  UndoExists,
  EditorTargetUnlessGreyed, // the note or pattern editor is the edit target, and not greyed
  SongWindows,              // song windows are on
  NotWriteProtected,        // the song's write-protect flag is clear
};
struct ShortcutCommand {
  int command;  // 0 when the key has no command
  ShortcutCondition condition;
};
// The command of a key pressed with Ctrl (or Insert and Delete alone).
ShortcutCommand ShortcutCommandForKey(int key);

// Menu commands the shortcuts post.
enum : int {
  CommandNew = 40001,
  CommandOpen = 40002,
  CommandSave = 40003,
  CommandCut = 40007,
  CommandCopy = 40008,
  CommandPaste = 40009,
  CommandClear = 40010,
  CommandCopyToWav = 40011,
  CommandInsert = 40021,
  CommandDelete = 40026,
  CommandRedo = 40111,
  CommandUndo = 40112,
  CommandTidyUp = 40113,
  CommandPlaylist = 30101,
};

// What the shortcut handler asks of the rest of the program. Every member must be set.
struct ShortcutHost {
  // The primary or the secondary mouse button is held (swapped buttons honoured).
  bool (*ButtonsHeld)();
  bool (*CtrlHeld)();
  bool (*ShiftHeld)();
  // The item is greyed in the menu behind the menu bar.
  bool (*CommandGreyed)(int command);
  // The note or pattern editor plays on its own.
  bool (*EditorsPlaying)();
  // The keyboard window captures the computer keyboard.
  bool (*KeyboardCapturesKeys)();
  bool (*WaveEditorOpen)();
  bool (*UndoExists)();
  bool (*RedoExists)();
  // The note editor or the pattern editor is the edit target.
  bool (*EditorIsTarget)();
  bool (*SongWriteProtected)();
  // Posts WM_COMMAND with the id to the main window.
  void (*PostCommand)(int command);
  void (*StopNotePreview)();
  void (*CloseToolTip)();
  void (*CloseTrackPopups)();
  void (*StopPlayback)();               // with display updates
  void (*StartPlaybackFromKeyboard)();  // marked as started from the keyboard, with progress
  void (*EndValueEdit)();
  void (*ShowHelp)(uint16_t topic, int context);
  // Runs a move for the calling window; true when it took the key.
  bool (*Move)(ShortcutMove move, WindowHandle window);
};
// Installs the host (null: the handler takes no key). The Windows side installs its own at
// start-up through InstallWindowsShortcutHost.
void SetShortcutHost(const ShortcutHost* host);
const ShortcutHost* GetShortcutHost();

// Bit 30 of a key message's lParam: the key was already down (auto-repeat).
constexpr intptr_t KeyRepeatBit = intptr_t(1) << 30;

// The shared shortcut keys; 1 when the key was taken. key is the virtual-key code, ctrlImplied
// non-zero treats it as pressed with Ctrl (the toolbar), kind is the calling window's kind,
// keyData the key message's lParam, ignoreButtons non-zero skips the mouse-button test.
int16_t HandleShortcutKey(int key, int ctrlImplied, WindowHandle window, int kind, intptr_t keyData,
                          int ignoreButtons);

// ---- Windows-facing (shortcuts_win.cpp) ----------------------------------------------------

// Before a window's handler: 0 when the message is answered (*result holds the answer), 1 when
// the handler is to run.
int PreFilterWindowMessage(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam,
                           intptr_t* result);
// After the handler: the value the window procedure returns.
intptr_t PostFilterWindowMessage(WindowHandle window, unsigned message, uintptr_t wParam,
                                 intptr_t lParam, intptr_t handlerResult);
// Installs the host that asks Windows and the owning windows.
void InstallWindowsShortcutHost();
