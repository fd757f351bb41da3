// The track colour chooser natively: there is no dialog, so it counts as cancelled.
#include "songview/track_colour_chooser.h"

bool RunTrackColourDialog(int, ColourValue*) { return false; }
