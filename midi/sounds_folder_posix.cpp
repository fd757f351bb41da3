// Natively there is no folder picker: the sounds folder is whatever start-up read.
#include "midi/midi_instruments.h"

char SoundsFolder[260] = "";

void ChooseSoundsFolder() {}
