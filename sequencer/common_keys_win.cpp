// The state of the modifier keys as the key message being handled saw it.
#include <windows.h>

#include "sequencer/common_keys.h"

bool CommonKeyCtrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool CommonKeyShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
