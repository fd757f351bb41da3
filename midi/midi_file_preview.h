// The MIDI file preview.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// A MIDI file preview runs.
bool MidiFilePreviewRunning();
// Advances a running MIDI file preview.
void PreviewMidiTick();
