// The key handler that the tool windows share (declared with the note window's calls): what it
// asks of the platform.
#pragma once

// The Ctrl and Shift keys are held while the key message is handled.
bool CommonKeyCtrlHeld();
bool CommonKeyShiftHeld();
