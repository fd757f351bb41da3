// The private clipboard format "Corvina v5 Tracks": copied tracks, as any running copy of the
// program can paste them. Little-endian, packed: uint16 track count, uint16 bar count of the
// song they came from, then one block per track (record, control events and notes up to their
// capacities, the plug-in block and the second block where the record has them, the grid
// column of every bar).
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/track_record.h"

constexpr char TrackClipboardFormatName[] = "Corvina v5 Tracks";
// Spare bytes the writer allocates behind each track block; readers ignore what follows.
constexpr uint32_t TrackClipboardSpareBytes = 5;

// The plug-in block lengths a stored record says follow it: the first only for a used track of
// a kind that keeps one (instrument, plug-in effect, effect without effect, program automation),
// the second only behind a first.
uint32_t StoredPluginStateSize(const TrackRecord& record);
uint32_t StoredPluginExtraSize(const TrackRecord& record);

// One track block of the data, checked against its size.
struct TrackClipboardBlock {
  const uint8_t* record;    // TrackRecordSize bytes
  const uint8_t* controls;  // 6 x controlCapacity bytes
  const uint8_t* notes;     // 26 x noteCapacity bytes
  const uint8_t* state;     // stateSize bytes
  const uint8_t* extra;     // extraSize bytes
  const uint8_t* column;    // 2 x bars bytes
  int32_t controlCapacity;
  int32_t noteCapacity;
  uint32_t stateSize;
  uint32_t extraSize;
};

// Checks clipboard data whole: every count and size must lie inside the data. Returns the
// number of tracks (1..999) with the bar count in *bars and, when blocks is given (room for
// 999), each block; 0 when the data is refused.
int ParseTrackClipboard(const uint8_t* data, size_t size, uint16_t* bars,
                        TrackClipboardBlock* blocks);

// The size of the data for the selected tracks of the song (spare bytes included), and the data
// itself written into out (that many bytes, zero-filled by the caller). Returns the tracks
// written.
uint32_t TrackClipboardSize();
int WriteTrackClipboard(uint8_t* out, uint32_t size);
