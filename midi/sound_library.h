// The sound library of the MIDI instruments: the sound files (".mdf", one line of program, bank
// and drum key each) in an instrument's folder tree, the sound list beside the folder (".def")
// that indexes them, the drum-kit files made from folders of drum sounds, the instrument export
// file (".qxi") with its import, the import of patch-name scripts, and the deletion of an
// instrument with its files.
#pragma once

#include <cstdint>

#include "midi/sound_assignment.h"  // MidiSoundValues

// Set whenever a sound file was written (the Midi Instruments dialog reads and clears it).
extern int16_t MidiSoundsChanged;

// Reads a sound file's line; false when the file cannot be read or holds no four numbers.
bool ReadMidiSoundFile(const char* path, MidiSoundValues* sound);
// Creates a sound file with its line; false (with the file layer's message) when it cannot.
bool WriteMidiSoundFile(const char* path, const MidiSoundValues& sound);

// Sets every sound file directly in a folder to a program and banks (a negative value keeps the
// file's own), after asking; rewrites only the files that differ and says how many. Answers the
// number rewritten.
int SetFolderMidiSounds(const MidiSoundValues& sound, const char* folder);

// The part of path after the instrument's folder and its separator; "" when path is the folder
// itself or lies outside it. out holds 260 bytes.
void GetInstrumentRelativePath(int instrument, char* out, const char* path);
// The instrument's sound list: the data folder, its name and ".def". out holds 260 bytes.
void SoundListPath(int instrument, char* out);

// Rebuilds the instrument's sound list from its folder tree: kind 2 the sounds, kind 3 also a
// drum-kit file for every folder of drum sounds. Counts the instrument's note sounds, drum sounds
// and drum kits. False when the list cannot be written.
bool BuildInstrumentSoundList(int instrument, int kind);
// Writes a folder's drum-kit file ("<folder>.kit", a sample set of its drum sounds on keys 24 to
// 96) in kind 3; true when the folder held such a drum sound.
bool BuildDrumKitFile(const char* folder, int kind);

// Writes the instrument's export file: its settings, effects and the whole sound tree as text.
// False (after the message "There was an error creating the specified export file.") when the
// file cannot be created.
bool ExportMidiInstrumentTo(int instrument, const char* path);
// Imports an export file (or, with the extension "txt", a patch-name script) into the instrument
// slot: its name (the file's when the slot has none, made unique), settings, effects and sound
// files. A bad header says "Invalid file format." and changes nothing; folders and names from the
// file are kept inside the instrument's folder; a failure half-way removes only what the import
// made. True when the instrument was imported.
bool ImportMidiInstrumentFrom(int instrument, const char* path);

// Deletes an instrument: its folder (only a direct child of the data folder) and its sound list,
// then the later records move down and the last is cleared. True when the slot was removed.
bool DeleteMidiInstrument(int instrument);
