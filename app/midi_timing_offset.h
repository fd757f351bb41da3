// The track list's command that moves a MIDI track's own timing offset into its output device.
#pragma once

#include "midi/midi_device.h"  // MidiStartOffsetSection

// With exactly one selected MIDI (or sample-set MIDI) track on an instrument: shows the device's
// offset, or folds the track's own offset into the device's and takes it off every track on that
// device.
void AdjustMidiTimingOffset();
