// Track sound assignment: a MIDI sound file (".mdf", one line "program,bank MSB,bank LSB,drum
// key") in an instrument's folder becomes a track's program, banks, drum key, instrument, port
// and channel; channels are allocated among the tracks that share an instrument.
#pragma once

#include <cstdint>

#include "song/track_record.h"

// Set by the song loader around its refresh of every track: 0 not loading, 1 loading and no
// answer yet, 2 the user answered No, 3 Yes (to the missing-sound question).
extern uint8_t SoundLoadQuestionState;
// Set while a MIDI file import assigns sounds: tracks of one sound share a channel.
extern int16_t ImportSharedChannelFlag;

// One line of a MIDI sound file; false when the file cannot be read or a number is out of range
// (program 0..127, banks -1..127, drum key -1..127).
struct MidiSoundValues {
  int program;
  int bankMsb;
  int bankLsb;
  int drumKey;
};
bool ParseMidiSoundLine(const char* line, MidiSoundValues* out);

// Gives a track the sound of a file. track is the row in the track table, -1 for a record
// outside it that still needs a channel (live play-through), -2 to read the file only. 1 when the
// sound and an instrument were found.
int AssignMidiSoundToTrack(const char* path, TrackRecord* record, int track);
// Sets the port and channel of a record on its instrument; 0 when no channel is free.
int AllocateMidiChannel(TrackRecord* record, int track);
// The instrument (0..23) whose folder holds the file at any depth, -1 none.
int FindSoundFileInstrument(const char* path);
// 16 x the port's place in its instrument's device range (for the channel numbers shown).
int TrackChannelOffset(int track);
// The instrument that owns a channel on a port, -1 none. *xgFlag is read and cleared; it is set
// again when the XG instrument's first channel was asked and a top-level track addresses an XG
// block. With usedOnly only an instrument some MIDI track plays on counts.
int FindInstrumentForChannel(int port, int channel, int* xgFlag, int usedOnly);
// Re-reads the sounds of the MIDI and MIDI-kit tracks (-1 all); 0 when it restarted playback.
int RefreshTrackMidiSoundsNow(int16_t track);
void ReloadTrackSampleSet(int16_t track);
// Searches for a track's missing sound file (force: even when the file exists).
void FindTrackMidiSoundFile(TrackRecord* record, int force);
// Picks a replacement from the default instrument's sound list.
void LocateMissingMidiSound(TrackRecord* record, int kit);
// 1 when a sound file lies in an instrument's folder; else the reason is shown (with show).
int CheckMidiSoundFilePath(const char* path, int show);
