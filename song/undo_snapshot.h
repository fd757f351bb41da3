// The snapshots the undo history keeps (memory only): one track with its arrays, grid column
// and plug-in blocks, or the whole song.
#pragma once

#include <cstdint>
#include <cstring>

// Reads a snapshot block front to back, refusing to run past its end.
struct SnapshotReader {
  const uint8_t* data;
  uint32_t size;
  uint32_t pos = 0;

  uint32_t left() const { return size - pos; }
  bool Take(void* out, uint32_t n) {
    if (n > left()) return false;
    if (n) std::memcpy(out, data + pos, n);
    pos += n;
    return true;
  }
  const uint8_t* Skip(uint32_t n) {
    if (n > left()) return nullptr;
    const uint8_t* at = data + pos;
    pos += n;
    return at;
  }
};

namespace undo_snapshot {

// Track snapshot: the record (1,726 bytes, its references zero), the byte lengths of its two
// plug-in blocks (2 x 4 bytes), its notes, its control events, its grid column of bars
// 0 .. bars - 1 and the two plug-in blocks.
uint32_t TrackSize(int16_t track, int bars);
// Writes it; returns the bytes written. With notes given, those stand for the track's own
// (the note clipboard of a note recording) and the stored record carries their count.
uint32_t WriteTrack(uint8_t* out, int16_t track, int bars, const void* notes = nullptr,
                    int noteCount = 0);
// Puts a stored track back over the track: its arrays and blocks are freed and rebuilt, the
// column gets the stored cells for bars 0 .. bars - 1 and 0 beyond. False when the snapshot is
// short (the track is then left empty of arrays).
bool RestoreTrack(SnapshotReader& in, int16_t track, int bars, uint32_t available, bool whole);

// Whole-song snapshot: 999 bytes of track-in-use flags, a track snapshot of every used track
// below TrackCount, then the 33 song cells (tempo and bookmark) of every bar. With noteTrack
// set, that track's notes are the note clipboard's.
uint32_t WholeSongSize(int noteTrack);
void WriteWholeSong(uint8_t* out, int noteTrack);
// Puts the whole song back; bars is the BarCount it was taken at.
bool RestoreWholeSong(SnapshotReader& in, int bars);

}  // namespace undo_snapshot
