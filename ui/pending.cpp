// Calls into the interface toolkit that is not built yet: each does the safe nothing.
#include "ui/value_edit.h"

int EndValueEdit() { return 1; }
