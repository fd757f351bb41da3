// The native instrument has no editor: it is wired and plays without one.
#include "instrument/synth_editor.h"

SynthEditor* CreateSynthEditor(InstrumentPluginBase*) { return nullptr; }
