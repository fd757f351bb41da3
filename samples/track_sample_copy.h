// The wave editor's "Save Selection": the part of its track's sample that the track plays (its
// window, with its input gain treatment) rendered into a new WAV or MP3 file, which the track may
// then play in place of its old one.
#pragma once

#include <cstddef>
#include <cstdint>

// What the copy's dialog is preset from: the track's sample as its stream reads it.
struct TrackSampleFacts {
  uint32_t rate;         // frames per second of the file
  int bits;              // bits per sample (16 for MP3 data)
  bool isFloat;          // IEEE float samples
  bool stereo;           // the track's stereo flag
  bool mp3;              // the file holds MP3 data
  int32_t mp3BitRate;    // bits per second of the MP3 data as last read, 0 unknown
};
// Presets the track file dialog's options (TrackFile*Index) from the sample: MP3 data the MP3
// format at its bit rate, anything else WAV with the bit rate last chosen; the rate entry of
// the sample's rate (unchanged when none is), stereo or mono (mono also the MP3 mode "Mono"),
// the depth of the sample's bits.
void PresetTrackFileOptions(const TrackSampleFacts& facts);

// Renders the wave editor track's sample window into a file the user chooses; nothing without a
// wave editor track with a file. A file other than the
// track's own is offered to the track ("Load saved file into track %d?"); the track's own file
// is rendered to a temporary file first and then replaced, and the track takes it at once.
void CopyTrackSampleToNewFile();

// The platform: creates an empty file in the system's temporary folder whose name begins with
// the prefix, and gives its path (size bytes). False when none could be made.
bool MakeTemporaryFile(const char* prefix, char* out, size_t size);
