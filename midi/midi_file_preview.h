// The MIDI file preview.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// A MIDI file preview runs.
bool MidiFilePreviewRunning();
// Advances a running MIDI file preview.
void PreviewMidiTick();
// Plays a MIDI file through the default MIDI instrument's port; 1 when it started.
int PreviewMidiFile(const char* path);
// The preview's step (the main timer's tick): queues the next bar; 0 once everything was sent.
int PreviewMidiStep();
void StopMidiFilePreview();
