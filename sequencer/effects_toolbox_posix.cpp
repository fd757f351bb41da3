// Natively the Effects Toolbox has no window: showing, hiding and filling it do nothing.
#include "sequencer/effects_toolbox.h"
#include "sequencer/note_window.h"

void UpdateEffectsToolbox(int) {}
void OpenEffectsToolbox() {}
void CloseEffectsToolbox() {}
void FillEffectsToolboxLists() {}
bool EffectsToolboxVisible() { return false; }
void RefreshEffectsToolbox() {}
