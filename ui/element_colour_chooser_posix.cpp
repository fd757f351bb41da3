// The element chooser natively: there is no dialog, so it counts as cancelled.
#include "ui/element_colour_chooser.h"

bool RunElementColourDialog(WindowHandle, ColourValue*) { return false; }
