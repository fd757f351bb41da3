// The MIDI instruments of "midi.cfg".
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Reads the MIDI instruments at start-up.
void ReadMidiConfig();

// The MIDI instruments dialog.
void OpenMidiInstrumentsDialog();
// Lets the user pick the sounds folder.
void ChooseSoundsFolder();
