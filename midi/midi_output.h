// MIDI output as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// A sample track whose multisample set maps its keys to MIDI sounds (it plays as a MIDI track).
bool IsSampleSetMidiTrack(int16_t track);
// Set while a MIDI file is being exported (effect rows then match any port).
bool MidiFileExportRunning();
