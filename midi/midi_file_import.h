// The import of a Standard MIDI File: the whole file into new tracks framed as a section, or one
// channel or drum sound of it into an existing track through the track cell's pop-up list.
#pragma once

#include <cstddef>
#include <cstdint>

struct MidiFileImage;

// Reads a file into image; 0 after its message ("Midi File Import").
int ReadMidiFile(const char* path, MidiFileImage* image);
// Imports the whole file into new MIDI tracks from row on, or, when row is an instrument track,
// into note tracks and controller automation of its plug-in (in place of those it had); the
// number of tracks made.
int ImportMidiFile(const char* path, int row);
// The same from an image already read; name names the section that frames the tracks.
int ImportMidiImage(const MidiFileImage& image, int row, const char* name);
// The same into the instrument track at row (which must be one); the plug-in gets the file's
// programs.
int ImportMidiImageIntoInstrument(const MidiFileImage& image, int row);

// The conversion of the file's events into tracks. channel, fileTrack and drumNote -1 take all.
// Mode 0 makes new MIDI tracks from row on (each with its controller tracks), mode 1 note tracks
// of the instrument track at row (each with its controller automation, replacing the ones it
// had), mode 2 puts the notes into the track at row. firstBar is the song bar where the file's first bar with content
// lands (*leadOut: the file bar that is). Returns the number of tracks made or filled; -1 when
// there was no room for them (after the message).
enum : int { ImportNewTracks = 0, ImportInstrumentTracks = 1, ImportIntoRow = 2 };
int ImportMidiTracks(const MidiFileImage& image, int row, int channel, int fileTrack, int drumNote,
                     int firstBar, int mode, int* leadOut = nullptr);

// A track's note-length code and step divisor from its longest note.
void SetImportedNoteLengths(int track);
// 0 when the file has a non-zero value of the controller (0..127; 128 pitch bend, which always
// counts as having one) on the channel, else 1.
int FindFirstControllerValue(const MidiFileImage& image, int controller, int channel);
// 1 when the track has no note (effect tracks: no set step entry) in that bar of its sequence.
int IsImportBarEmpty(int track, int bar);

// ---- The pop-up route ---------------------------------------------------------------------------
// One entry of the channel list: a file track and channel (drumNote -1), the "Standard Kit" of
// channel 10 (fileTrack and drumNote -1), or one drum sound of channel 10.
struct MidiImportEntry {
  int16_t fileTrack;
  int16_t channel;
  int16_t drumNote;
};
// Reads a file and offers its channels for the track at row in the track cell's pop-up list:
// kind 3 (a pattern editor) lists only the drum sounds, kind 1 no single drum sounds. 0 after
// "No midi %s available for import" (or a read error); the file stays loaded until the list
// closes (FreeOfferedMidiFile).
int OfferMidiFileChannels(const char* path, int row, int kind, void* window);
// The text of entry n ("Ch %d : %s", with " - %s" for a drum sound); false past the last entry.
bool FormatImportEntry(int entry, char* text, size_t size, int withChannel);
// Imports the chosen entry into the offered track as one undoable change; 0 when nothing came.
int ImportMidiChannelToTrack(int entry);
// The offered file, its entries and its track (-1 while nothing is offered).
int OfferedMidiEntryCount();
const MidiImportEntry* OfferedMidiEntry(int entry);
int OfferedMidiTrack();
void FreeOfferedMidiFile();
