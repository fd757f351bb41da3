// Track sample settings.
#pragma once

#include <cstdint>

// Recomputes a track's length in bars and repaints its length cell.
void UpdateTrackLength(int16_t track);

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
