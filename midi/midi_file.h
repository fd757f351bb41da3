// Standard MIDI Files: the reader (formats 0 and 1, tick timing) into one image of timed short
// messages with the tempo map, meter and what the import needs to know, the grid positions of an
// event, and the writer's byte helpers. Windows-free; every read is checked against its chunk.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MidiFileMaxTracks = 128;
constexpr int MidiFileTempoMapBars = 1000;
constexpr size_t MidiFileMaxBytes = 64u << 20;

struct MidiFileEvent {
  uint32_t message;  // status | data1 << 8 | data2 << 16
  int32_t tick;      // absolute
};

struct MidiFileTrackData {
  MidiFileEvent* events;
  int32_t count;
  int32_t capacity;
  int16_t tripletVote;       // 1 when the notes fit 24 steps a bar better than 32
  int16_t channelNotes[16];  // note-ons with a velocity
  int16_t channelUsed[16];
};

struct MidiFileImage {
  int32_t ticksPerBar;  // the division x 4
  int32_t division;
  int16_t format;
  int16_t trackCount;
  MidiFileTrackData tracks[MidiFileMaxTracks];
  uint8_t firstProgram[16];  // 255 none
  uint8_t drumNotes[128];    // used on channel 10
  int32_t highestTick;
  uint16_t fileTempo;        // hundredths of a BPM, 0 none
  int16_t tempoChanges;
  uint16_t tempoMap[MidiFileTempoMapBars];  // per bar, 0 none
  int16_t keySharps;         // 255 none
  int16_t keyMinor;          // 255 none
  int16_t meterNumerator;    // the first time signature, 0 none
  int16_t meterDenominator;
  int32_t lengthInBars;
};

// Why a file was refused (every failure refuses the whole file).
enum class MidiFileStatus {
  Ok,
  OpenFailed,
  BadHeader,          // no "MThd", a header too short, or no "MTrk" where a track must start
  UnsupportedFormat,  // format 2 or a header length of 0
  SmpteTiming,        // division with bit 15 set
  ZeroDivision,
  TrackPastEnd,       // a chunk's length runs past the end of the file
  NumberPastEnd,      // a variable-length number or an event runs past its chunk
  DataBeforeStatus,   // a data byte with no running status
  BadMeta,            // a tempo, meter or key meta of the wrong length, or a tempo of 0
  TempoMapFull,       // a tempo change beyond the tempo map's bars
  UnrecognisedCommand,
  OutOfMemory,
  TooLarge,
};

// The message for a refusal ("Invalid Header String", "Only format 0 and 1 files supported", ...).
const char* MidiFileStatusText(MidiFileStatus status);

// Parses a whole file image into image (zeroed first; on any failure left empty and freed).
MidiFileStatus ParseMidiFileImage(const uint8_t* data, size_t size, MidiFileImage* image);
// Parses one track chunk's bytes into track t of image (the tables beside it updated).
MidiFileStatus ParseMidiTrack(const uint8_t* bytes, size_t length, MidiFileImage* image, int t);
// Frees the events of every track and clears the image.
void FreeMidiFileData(MidiFileImage* image);

// A variable-length number at p within [p, end): false when it runs past end or takes more than
// four bytes. *used is the bytes it took.
bool ReadVarLen(const uint8_t* p, const uint8_t* end, uint32_t* value, int* used);
// Writes a variable-length number (1 to 4 bytes) and returns its length; values are capped at
// 0x0FFFFFFF.
int WriteVarLen(uint8_t* out, uint32_t value);
// +1 when a tick fits the 24-step grid better than the 32-step one, -1 otherwise, 0 when equal.
int GridVote(int32_t tickInBar, int ticksPerBar);

// An event on the sequencer's grids: the nearest step of its track's grid (24 steps a bar when the
// track voted for triplets, else 32), its fine offset, and its place in 1/384 bar.
struct ImportedEvent {
  int32_t bar;
  int32_t step;
  int32_t fine;     // 1/128 step, -64..64
  int32_t bar384;
  int32_t tick384;
  int channel;
  int status;       // the high nibble of the status byte
  int data1;
  int data2;
  int32_t tick;
};
bool DecodeImportEvent(const MidiFileImage& image, int track, int index, ImportedEvent* out);
