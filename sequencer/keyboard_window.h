// The keyboard tool window.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Closes the keyboard window; in MultiSample Editor mode asks to save first (when ask is set) and returns false when the user cancels.
bool CloseKeyboardWindow(int ask);
// The keyboard window captures the computer keyboard's keys as notes.
bool KeyboardWindowCapturesKeys();
