// System colours from Windows.
#include <windows.h>

#include "ui/colours.h"

ColourValue SystemColour(int index) { return GetSysColor(index); }
