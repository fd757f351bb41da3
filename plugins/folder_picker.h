// The shell's folder picker as the plug-in host shows it: new dialog style, centred on the
// screen, the start folder selected, OK only for items with a file-system path.
#pragma once

#include <cstddef>

#include "base/app_state.h"

// Shows the picker with a window title and a prompt, starting at start; the chosen folder goes
// into out (without a trailing separator). 1 chosen, 0 cancelled. Windows only.
int PickFolderWithShell(WindowHandle owner, const char* title, const char* prompt, const char* start, char* out,
                        size_t size);
