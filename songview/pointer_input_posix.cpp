// Natively there is no keyboard: the Alt key is held only when tests say so.
#include "songview/pointer_input.h"

bool AltKeyHeld() { return AltKeyOverride > 0; }
