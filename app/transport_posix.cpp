// Natively there is no mouse.
#include "app/transport.h"

bool PrimaryMouseButtonDown() { return false; }
