// The Midi Instruments dialog natively: there is no window system, so the command opens nothing.
#include "midi/midi_instruments_dialog.h"

void OpenMidiInstrumentsDialog() {}
WindowHandle CreateMidiInstrumentsDialogForTest(WindowHandle) { return nullptr; }
