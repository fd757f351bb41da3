// Calls into the interface toolkit that is not built yet: each does the safe nothing.
#include "ui/value_edit.h"

int EndValueEdit() { return 1; }

// ---- Colour elements, until the appearance is built ------------------------------------------
#include "ui/colours.h"

ColourElement ColourElements[ColourElementCount] = {};
char CurrentSchemeName[256] = "";
