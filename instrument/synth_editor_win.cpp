// On Windows the instrument has its editor.
#include "instrument/synth_editor.h"

SynthEditor* CreateSynthEditor(InstrumentPluginBase* plugin) { return new SynthEditor(plugin); }
