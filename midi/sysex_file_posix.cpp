// Natively the progress dialog has no second button and no window messages wait.
#include "midi/sysex_file.h"

void ShowSysExSaveButton(bool) {}
void DrainMidiInLongData() {}
