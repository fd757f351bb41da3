// Sequence files (".seq"): read only, into one track.
#pragma once

#include <cstddef>
#include <cstdint>

struct NoteEvent;

// Loads a sequence file's notes and step settings into a track; fromGrid is 1 for a drop on the
// arrangement grid, 0 for one elsewhere (the caller holds the Mixer).
void LoadSequenceFile(const char* path, int16_t track, int fromGrid);


// The note window's "Export to Midi File...": the selected part of the shown sequence (the
// column range of the page, else the whole sequence; the selected rows, else all) through the MIDI
// file writer, or a message when that part holds no notes.
void ExportSequenceToMidiFile();

// A sequence file read whole and checked, before any of it reaches a track.
struct SequenceFileImage {
  uint16_t version;          // 301..306
  uint8_t hasBeatSettings;   // 304 and later
  uint8_t beatSettings[6][7];
  uint8_t hasPitchSettings;  // 305 and later
  uint8_t pitchSettings[73][7];
  uint16_t sequenceKind;     // 0 or 1: the step settings apply
  uint16_t playMode;
  uint16_t steps;
  uint8_t triplet;
  uint8_t stepDivisor;
  int32_t noteCount;
  NoteEvent* notes;          // noteCount records, converted to the track's layout; FreeSequenceFileImage
};

enum class SequenceFileStatus { Ok, BadVersion, Damaged, NoMemory };

// The largest file the reader takes: every block of version 306 with the most notes a track holds.
constexpr size_t SequenceFileMaxBytes = 2 + 42 + 511 + 2 + 1 + 2 + 2 + 1 + 1 + 2 + 31999u * 26u;

// Reads a sequence file's bytes: the version first (BadVersion outside 301..306), then every
// field, checked before it is trusted (a note count outside 0..31,999, a key outside 0..72, a step
// setting of 0 or a file shorter than its fields: Damaged). The notes come out sorted by position
// with the field order of the older versions put right and the engine's fields at rest.
SequenceFileStatus ParseSequenceFile(const uint8_t* data, size_t size, SequenceFileImage* out);
void FreeSequenceFileImage(SequenceFileImage* image);

// Puts a checked image into a track (the caller holds the track): step 3 onwards of the load.
// false when the track's list could not be made large enough (the track is then unchanged).
bool ApplySequenceFileImage(SequenceFileImage& image, int16_t track, int fromGrid);
