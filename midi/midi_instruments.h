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

// The GM samples list the Midi Browser offers ([Defaults] "GMSamples", read by every new song);
// empty when none is set.
constexpr int GmSamplesPathSize = 256;
extern char GmSamplesListPath[GmSamplesPathSize];

// ---- Song file neighbours -------------------------------------------------------------------
// The MIDI instrument (0..23) marked as the default, -1 when none.
int16_t FindDefaultMidiInstrument();
// The name of a controller (0..127) of a MIDI instrument, or null when it has none.
const char* MidiInstrumentControllerName(int instrument, int controller);
// An effect entry (0..127) of a MIDI instrument: its name (empty: unused) and value controller.
// False when the instrument or entry does not exist.
bool GetMidiEffectEntry(int instrument, int entry, char* name, int size, int16_t* valueController);
// The value controller of an effect entry, -1 when there is none.
int16_t MidiEffectEntryController(int instrument, int entry);
// The name of a MIDI instrument, empty when there is none.
const char* MidiInstrumentName(int instrument);
// Assigns the MIDI sounds of one track (-1 every track) again.
void RefreshTrackMidiSounds(int16_t track);
// Reloads the sample set of every track that holds one.
void ReloadAllSampleSets();
// A signed offset around 64 through a logarithmic curve, -63..+63 (0 stays 0).
int16_t ScaleControllerLog(int value);
