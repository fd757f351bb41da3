// Natively there is no mouse.
#include "core/transport.h"

bool PrimaryMouseButtonDown() { return false; }
