// The "Midi Instruments" dialog (template 215): the instrument list with its name field and the
// Create, Import, Export and Delete buttons, and three pages per instrument (Midi Connection,
// Effects, Sound Files). It edits the instrument table in memory, rereads "midi.cfg" when it
// opens and writes it when it closes (closing always saves). The rules its controls follow are
// Windows-free and kept here; the dialog itself is midi_instruments_dialog_win.cpp.
#pragma once

#include <string>

#include "midi/midi_instruments.h"

// The control type an effect entry shows: 2 "Initialise Only" (on/off controller -2), 0
// "Variable" when either controller is negative or the entry has no name, else 1
// "Variable+On/Off".
int EffectControlType(const MidiEffectEntry& entry);
// The two numbers the effect fields show for a type: the value controller, and the default level
// (types 0 and 2) or the on/off controller (type 1); -1 shows as an empty field.
void EffectFieldValues(const MidiEffectEntry& entry, int type, int* controller, int* number);
// Stores the effect fields into an entry for a type (a field without a number is -1).
void StoreEffectFields(MidiEffectEntry* entry, const char* name, int controller, int number, int type);
// Removes effect entry effect (0..63) of an instrument: the later ones move up, entry 63 cleared.
void DeleteEffectEntry(int instrument, int effect);
// The question asked before an instrument takes count devices from device on.
std::string AdditionalDevicesQuestion(int device, int count);
// The used instruments (they lie at the front of the table).
int UsedInstrumentCount();
// Creates the instrument of a slot with a name: made unique, "Volume" (controller 7, level 127)
// and "Stereo" (controller 10, level 64), the fixed "Note Settings", "Delay" and "Pitch Bend",
// and its folder in the data folder. False (the slot unchanged) without a usable name.
bool CreateNamedMidiInstrument(int instrument, const char* name);
// After an import: the XG entries, the sound list with drum kits, the fixed names; the default
// flag when no instrument has it.
void CompleteImportedInstrument(int instrument);

// A modeless copy of the dialog for tests (Windows; null natively).
WindowHandle CreateMidiInstrumentsDialogForTest(WindowHandle owner);
