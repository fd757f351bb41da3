// Natively the Notes Toolbox has no combos to bring in line with its state.
#include "sequencer/notes_toolbox.h"

void SyncNotesToolboxCombos() {}
