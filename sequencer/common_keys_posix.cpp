// Natively no key is held and no window is active; nothing waits to be pumped.
#include "sequencer/common_keys.h"
#include "sequencer/note_recording.h"

bool CommonKeyCtrlHeld() { return false; }
bool CommonKeyShiftHeld() { return false; }
bool CommonKeyMainWindowActive() { return false; }
void PumpNoteInput() {}
