// Natively no key is held.
#include "sequencer/common_keys.h"

bool CommonKeyCtrlHeld() { return false; }
bool CommonKeyShiftHeld() { return false; }
