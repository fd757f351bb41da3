// The main window as the rest of the program sees it: its procedure, its state and the messages
// that other threads and windows post to it.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Set while the main window answers a power-suspend query.
extern int16_t AnsweringPowerQuery;

// The program's menu (an HMENU on Windows): the menu resource after pruning, drawn by the
// program's own menu bar. Its first menu is File, its fifth the Window menu.
extern void* MainMenuHandle;

// Messages to the main window (WM_USER = 1024 and up).
enum : unsigned {
  SongEndMessage = 1026,
  RestartAtBarMessage = 1027,
  RestartInPlaceMessage = 1028,
  StartupBrowserMessage = 1029,
  PlaylistAdvanceMessage = 1030,
  PlaylistStartMessage = 1031,
  StartupCompleteMessage = 1032,
  AutoCueStepMessage = 1034,
  AsioResetMessage = 1035,
  DelayedPreviewMessage = 1036,
  TrackSoundRefreshMessage = 1039,
  DeviceListChangedMessage = 1040,
};

// The dwData of the WM_COPYDATA by which a second start hands a song's path to the running
// instance ("Csng"); a copy-data record with any other value is refused.
constexpr uintptr_t SongPathCopyDataId = 0x676E7343;
// The longest path a hand-over carries, terminator included.
constexpr uint32_t SongPathCopyDataLimit = 260;

// Main window state.
extern int AppActive;              // the application is the active one (1 at load)
extern int DisplayChangeActive;    // a display-mode change re-lays the window
extern int PlayThroughStopped;     // deactivation stopped MIDI play-through
extern int MainWindowPainting;     // between BeginPaint and EndPaint of the main window
extern int SavedScreenSaver;       // the screen saver's state while the playlist switches songs
extern unsigned QueryCancelAutoPlayMessage;  // registered "QueryCancelAutoPlay"
extern int MidiInputInProgress;    // a short MIDI input message is being handled
extern int WindowMenuFirst;        // first open song on the Window menu's page

// Tests reach inside the handler through this hook: when set, it runs at the start of every
// message the handler receives, inside the handler's guard.
using MainWindowTestHook = void (*)(unsigned message, uintptr_t wParam, intptr_t lParam);
extern MainWindowTestHook MainWindowHandlerHook;
