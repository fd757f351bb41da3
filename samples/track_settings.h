// Track sample settings.
#pragma once

#include <cstdint>

// Assigns the file named in NewSamplePath to a track: probes it, enables the track, sets its
// length, bar-length code and grid placement, and refreshes what shows it.
constexpr int NewSamplePathSize = 256;
extern char NewSamplePath[NewSamplePathSize];
void SetTrackSample(int16_t track);
// A track's first sound (a sample, or an instrument preset on an empty row) takes the preview
// volume and the unchanged base velocity: an empty row's record holds 0 for both, which would
// keep the new sound silent.
struct TrackRecord;
void TakeFirstSoundLevels(TrackRecord& record);
// Recomputes a track's sound length (thousandths of a bar) and repaints its length cell.
void UpdateTrackLength(int16_t track);
// A sound over bars takes the length code of its length in bars, rounded up, and its grid cells
// are laid out again when that changed.
void SetTrackBarLength(int16_t track);
// The left and right gain factors of a track's volume, pan and section: mode 0 for the cache's
// renders, 2 with the song's master volume; in every mode but 0 a gain is at most 1. A negative
// track is the sound preview.
void GetTrackGains(int16_t track, float* left, float* right, int mode);

// ---- Multisample and kit key maps ------------------------------------------------------------
constexpr int KeyMapKeyCount = 73;  // keys 36 .. 108
// One key of a multisample set or kit: the same 432 bytes in memory and in ".set"/".kit" files.
struct MultisampleKey {
  int32_t WindowStart;
  int32_t WindowEnd;
  int32_t Reserved8;
  char SampleFile[256];   // for kits a MIDI sound file; empty: no sound on this key
  char Label[128];
  int16_t Level;
  int16_t PitchSpread;
  int16_t Tempo;
  uint8_t Reserved402[30];
};
static_assert(sizeof(MultisampleKey) == 432, "MultisampleKey is 432 bytes");
// Builds the 73-key map of a kit or multisample track into the current key map; 0 on failure.
int BuildKitKeyMap(int16_t track);
// Copies one key's record of the current key map (key 0..72); an empty record otherwise.
void GetKeyMapEntry(int key, MultisampleKey* out);
