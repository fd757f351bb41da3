// Natively the keyboard window has no window: a stand-in handle marks it open, so that its
// opening, closing and recording run as they do on Windows; repaints are counted.
#include "sequencer/keyboard_window.h"

namespace {
int g_nativeKeyboardWindow = 0;
}  // namespace

int32_t KeyboardWindowRepaints = 0;

bool CreateKeyboardWindowPlatform() {
  KeyboardWindowState.window = &g_nativeKeyboardWindow;
  return true;
}
void DestroyKeyboardWindowPlatform() { KeyboardWindowState.window = nullptr; }
void LayoutKeyboardWindowPlatform(const char*, int, int) {}
void RepaintKeyboardWindowPlatform(int) { ++KeyboardWindowRepaints; }
void ShowKeyboardWindowPlatform() {}
void KeyboardFocusToMainWindow() {}
void AcceptKeyboardDropsPlatform(bool) {}
void FocusKeyboardWindowPlatform() {}
void FillNotesToolboxCombosPlatform() {}
void KeyboardFocusToNoteWindow() {}
