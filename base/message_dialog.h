// The application's own message box and the message dialog behind it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/app_state.h"

// Message types: the standard message-box type bits.
enum : unsigned {
  MessageOk = 0x0,
  MessageOkCancel = 0x1,
  MessageYesNoCancel = 0x3,
  MessageYesNo = 0x4,
  MessageYesNoAllCancel = 0x6,  // Yes, No, No to All, Cancel
  MessageOkOkToAll = 0x7,
  MessageIconStop = 0x10,
  MessageIconQuestion = 0x20,
  MessageIconExclamation = 0x30,
  MessageIconInformation = 0x40,
  MessageIconUser = 0x80,
  MessageDefaultButton2 = 0x100,
  MessageTaskModal = 0x2000,
  MessageTopmost = 0x40000,
};

// Button ids a message returns.
enum : int {
  AnswerNoToAll = 0,
  AnswerOk = 1,
  AnswerCancel = 2,
  AnswerOkToAll = 5,
  AnswerYes = 6,
  AnswerNo = 7,
};

// What ShowAppMessage returns when another application message is already open.
constexpr int MessageRefused = 0xFFFF;

// Posted to the main window when a message was asked for off the user-interface thread.
constexpr unsigned DeferredMessageBoxMessage = 1037;

// Shows a message; returns the button id, or 0xFFFF without showing anything while another
// application message is open.
int ShowAppMessage(WindowHandle owner, const char* text, const char* title, unsigned type);

// True while an application message is open.
bool IsAppMessageOpen();

// Runs the message dialog itself and returns the button id. From another thread an OK-only
// message is handed to the user-interface thread (0 is returned at once).
int ShowMessageDialog(WindowHandle owner, const char* text, const char* title, unsigned type);

// Tests answer the program's messages through this hook: while one is set, every message is
// handed to it instead of being shown, and its return value is the button pressed.
using MessageAnswerHook = int (*)(const char* text, const char* title, unsigned type);
void SetMessageAnswerHook(MessageAnswerHook hook);
MessageAnswerHook GetMessageAnswerHook();

// What the messages ask of the layers above the services; the shell installs them (each may be
// null, as in a program of the services alone). beforeDialog runs before any message is shown
// (the browser's autocue stops); beforeAppMessage before a message of ShowAppMessage on the
// user-interface thread (a value entry is closed, the song window's pending refresh is drawn).
// While keepCloseBox answers true a message with a choice keeps its close box (the latency
// test's questions are closed that way).
struct MessageHooks {
  void (*beforeDialog)();
  void (*beforeAppMessage)();
  bool (*keepCloseBox)();
};
// The hooks installed now.
const MessageHooks& CurrentMessageHooks();
void SetMessageHooks(const MessageHooks& hooks);

// Appends "title: text" (line breaks as " | ") to the test folder's message log (test runs only):
// every application message the program shows, so that a test sees what the user was told.
void RecordTestMessage(const char* title, const char* text);

// A file whose first icon is the user icon (type bit 0x80); "playlist" names the playlist icon.
// Cleared after each dialog.
constexpr size_t MessageIconSourceSize = 260;
extern char MessageIconSource[MessageIconSourceSize];

// Message dialog state.
extern int16_t OkToAllMode;                 // the Cancel button reads "OK to &All"
extern std::atomic<int> DeferredMessagePending;  // an off-thread message waits for 1037
extern int MessagePicture;                  // resource id of the picture in the text, -1 none
extern int MessagePictureTop;               // its top in the dialog

// Shows the message handed over by another thread (handler of DeferredMessageBoxMessage).
void ShowDeferredMessage();

// Disables (mode 0) or re-enables (mode 1) the other top-level windows of the interface thread
// around a modal dialog. Each slot keeps a stack of lists, so nested dialogs of one slot each
// re-enable exactly what they disabled. Slot 3 is the message dialog's, 6 the plug-in set-up's.
void DisableOtherWindows(int mode, int slot);

// The arrow-and-hourglass cursor, and the arrow again.
void ShowBusyCursor();
void ShowArrowCursor();

// The font of message texts: bold with the "MessageBold" preference.
void* GetMessageFont();

// Layout of the message dialog, computed from the measured text.
struct MessageButtonPlace {
  int id;             // control id
  int x;              // left edge in client coordinates
  int width;
  const char* label;  // null: the template's label
};

struct MessageLayout {
  int textWidth, textHeight;  // after the desktop limits and the one-line rule
  int dialogWidth;            // the window's width
  int clientHeight;
  int x, y;                   // the window's position on the desktop
  int buttonY;
  int buttonCount;
  MessageButtonPlace buttons[4];
  int focusId;  // the button that gets the focus, -1 none
};

// measuredWidth and measuredHeight: the text in a rectangle 400 wide and 200 high; frameWidth:
// the window's width less its client width.
MessageLayout ComputeMessageLayout(int measuredWidth, int measuredHeight, int buttonHeight,
                                   unsigned type, int desktopWidth, int desktopHeight,
                                   int captionHeight, int frameWidth, bool okToAll);

// Picture markers: "{sc_about}" (bitmap 244) or "{tc_about}" (bitmap 245), any case.
// Finds the first marker; returns its bitmap id (and where it starts and ends), or -1.
int FindPictureMarker(const char* text, size_t* start, size_t* end);
// Replaces the marker at [start, end) of the text in block by lineBreaks "\r\n" pairs, as many as
// fit in blockSize; the block stays terminated.
void ApplyPictureMarker(char* block, size_t blockSize, size_t start, size_t end, int lineBreaks);

// Platform services of the dialog code.
// Posts a message without parameters to the main window; false when there is none.
bool PostToMainWindow(unsigned message);
// Enables the main window when it exists.
void EnableMainWindow();
// Runs the program's dialog for a message (natively: the system message box below).
int RunMessageDialog(WindowHandle owner, const char* text, const char* title, unsigned type);
// Paints the main window at once; gives a window the focus.
void PaintMainWindowNow();
void FocusWindow(WindowHandle window);
// The system's own message box (natively: the text on the error stream and the default answer).
int ShowSystemMessageBox(WindowHandle owner, const char* text, const char* title, unsigned type);
