// The application's own message box and the message dialog behind it.
#pragma once

#include <cstddef>

#include "core/app_state.h"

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

// Runs the message dialog itself and returns the button id. From another thread an OK-only
// message is handed to the user-interface thread (0 is returned at once).
int ShowMessageDialog(WindowHandle owner, const char* text, const char* title, unsigned type);

// Tests answer the program's messages through this hook: while one is set, every message is
// handed to it instead of being shown, and its return value is the button pressed.
using MessageAnswerHook = int (*)(const char* text, const char* title, unsigned type);
void SetMessageAnswerHook(MessageAnswerHook hook);
MessageAnswerHook GetMessageAnswerHook();

// A file whose first icon is the user icon (type bit 0x80); "playlist" names the playlist icon.
// Cleared after each dialog.
constexpr size_t MessageIconSourceSize = 260;
extern char MessageIconSource[MessageIconSourceSize];

// Platform services of the dialog code.
// Posts a message without parameters to the main window; false when there is none.
bool PostToMainWindow(unsigned message);
// Enables the main window when it exists.
void EnableMainWindow();
// The system's own message box (natively: the text on the error stream and the default answer).
int ShowSystemMessageBox(WindowHandle owner, const char* text, const char* title, unsigned type);
