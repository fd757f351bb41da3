// Calls into the browser that is not built yet: each does the safe nothing.
#include "browser/autocue.h"

void StopAutoCue() {}
