/*
 * Flattens one track or the whole song into a single byte block and rebuilds it from there. Sizing
 * and writing are separate passes that both count through PartsOf, so the song must not change
 * between asking for the size and filling a block of that size. A whole-song block is a run of
 * track blocks between the in-use flags and the song cells, and one reader carries its position
 * through all of them on restore. The data has no tags, so the size formula, the write order and
 * the read order must change together.
 */
#include "song/undo_snapshot.h"

#include "base/heaps.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "song/track_events.h"
#include "plugins/plugin_state.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_window.h"
#include "songview/song_view.h"

namespace undo_snapshot {
namespace {

constexpr int SongCellCount = GridCellsPerBar - GridTempoCell;  // 33: tempo and bookmark

// Lengths of a track's variable sections: notes and controls count entries, state and extra count
// bytes.
struct TrackParts {
  int32_t notes;
  int32_t controls;
  uint32_t state;
  uint32_t extra;
};

TrackParts PartsOf(int16_t track) {
  const TrackRecord& r = Track(track);
  const TrackBlocks& b = BlocksOfTrack(track);
  TrackParts p{};
  // A count without its array becomes 0, and both counts are held within 0 and the capacity, so
  // copying cannot run past an array: a count of 50 with room for 40 stores 40.
  p.notes = b.Notes ? r.NoteCount : 0;
  if (p.notes < 0) p.notes = 0;
  if (p.notes > r.NoteCapacity) p.notes = r.NoteCapacity;
  p.controls = b.Controls ? r.ControlCount : 0;
  if (p.controls < 0) p.controls = 0;
  if (p.controls > r.ControlCapacity) p.controls = r.ControlCapacity;
  p.state = GetTrackPluginStateSize(track);
  p.extra = GetTrackPluginExtraSize(track);
  return p;
}

uint32_t Size(const TrackParts& p, int bars) {
  // Must add up to exactly what WriteTrack advances. The grid column takes 2 bytes a bar, so 16
  // bars add 32.
  return static_cast<uint32_t>(TrackRecordSize + 8 + sizeof(NoteEvent) * p.notes +
                               sizeof(ControlEvent) * p.controls) +
         2u * static_cast<uint32_t>(bars) + p.state + p.extra;
}

bool IsSorted(const NoteEvent* notes, int n) {
  for (int i = 1; i < n; ++i)
    if (notes[i].time < notes[i - 1].time) return false;
  return true;
}

bool IsSorted(const ControlEvent* events, int n) {
  // Positions are compared as signed 32-bit numbers; equal neighbours count as sorted.
  for (int i = 1; i < n; ++i)
    if (int32_t(events[i].position) < int32_t(events[i - 1].position)) return false;
  return true;
}

void* CopyToHeap(const uint8_t* bytes, uint32_t n) {
  void* block = HeapAllocRaw(GeneralHeap, n);
  if (block) std::memcpy(block, bytes, n);
  return block;
}

}  // namespace

uint32_t TrackSize(int16_t track, int bars) { return Size(PartsOf(track), bars); }

uint32_t WriteTrack(uint8_t* out, int16_t track, int bars, const void* notes, int noteCount) {
  TrackParts p = PartsOf(track);
  const TrackBlocks& b = BlocksOfTrack(track);
  const void* noteSource = b.Notes;
  // Notes handed in replace the track's own and their count is not clamped, so the size pass must
  // have used the same count.
  if (notes) {
    noteSource = notes;
    p.notes = noteCount;
  }
  uint8_t* at = out;
  // The counts are set on a copy, leaving the live record alone. They must equal the entries
  // written, because RestoreTrack measures the sections by them.
  TrackRecord stored = Track(track);
  stored.NoteCount = static_cast<int16_t>(p.notes);
  stored.ControlCount = p.controls;
  WriteTrackRecordImage(stored, at);
  at += TrackRecordSize;
  std::memcpy(at, &p.state, 4);
  std::memcpy(at + 4, &p.extra, 4);
  at += 8;
  size_t n = sizeof(NoteEvent) * static_cast<size_t>(p.notes);
  // The source may be null when there is nothing to copy, and memcpy must not be given null even
  // for zero bytes.
  if (n) std::memcpy(at, noteSource, n);
  at += n;
  n = sizeof(ControlEvent) * static_cast<size_t>(p.controls);
  if (n) std::memcpy(at, b.Controls, n);
  at += n;
  for (int bar = 0; bar < bars; ++bar) {
    // Bars past the end of the grid are stored as 0, so the column has exactly the number of cells
    // asked for.
    int16_t cell = bar < SongHead.BarCount ? GridRow(bar)[track] : static_cast<int16_t>(0);
    std::memcpy(at, &cell, 2);
    at += 2;
  }
  if (p.state) std::memcpy(at, b.PluginState, p.state);
  at += p.state;
  if (p.extra) std::memcpy(at, b.PluginExtra, p.extra);
  at += p.extra;
  return static_cast<uint32_t>(at - out);
}

bool RestoreTrack(SnapshotReader& in, int16_t track, int bars, uint32_t available, bool) {
  if (track < 0 || track >= SongHead.TrackCount) return false;
  uint32_t start = in.pos;
  uint8_t image[TrackRecordSize];
  uint32_t sizes[2];
  if (available > in.left()) available = in.left();
  if (available < TrackRecordSize + 8 || !in.Take(image, TrackRecordSize) || !in.Take(sizes, 8))
    return false;
  TrackRecord stored;
  ReadTrackRecordImage(image, stored);
  int32_t notes = stored.NoteCount, controls = stored.ControlCount;
  if (notes < 0 || controls < 0 || bars < 0) return false;
  // Summed in 64 bits so that large stored lengths cannot wrap round and pass the test. Nothing of
  // the track has been touched yet, so a short snapshot leaves it as it was and rewinds the
  // reader.
  uint64_t need = TrackRecordSize + 8 + sizeof(NoteEvent) * static_cast<uint64_t>(notes) +
                  sizeof(ControlEvent) * static_cast<uint64_t>(controls) + 2ull * bars +
                  uint64_t(sizes[0]) + sizes[1];
  if (need > available) {
    in.pos = start;
    return false;
  }
  // These pointers lead into the snapshot itself, which must stay allocated until the copies below
  // are done. The check above guarantees that every section is there.
  const uint8_t* noteBytes = in.Skip(static_cast<uint32_t>(sizeof(NoteEvent) * notes));
  const uint8_t* controlBytes = in.Skip(static_cast<uint32_t>(sizeof(ControlEvent) * controls));
  const uint8_t* column = in.Skip(static_cast<uint32_t>(2 * bars));
  const uint8_t* state = in.Skip(sizes[0]);
  const uint8_t* extra = in.Skip(sizes[1]);

  FreeTrackNotes(track);
  FreeTrackStepEntries(track);
  FreeTrackPluginState(track);
  TrackRecord& r = Track(track);
  r = stored;
  // The old arrays are gone, and the stored capacities describe storage that no longer exists.
  r.NoteCapacity = 0;
  r.ControlCapacity = 0;
  if (notes > 0 && ReserveTrackNotes(track, notes)) {
    NoteEvent* list = BlocksOfTrack(track).Notes;
    std::memcpy(list, noteBytes, sizeof(NoteEvent) * static_cast<size_t>(notes));
    if (!IsSorted(list, notes)) SortTrackEvents(track);
  } else if (notes > 0) {
    // When memory runs out the track comes back without notes, and its count must say so; the
    // restore still counts as a success.
    r.NoteCount = 0;
  }
  if (controls > 0 && ReserveTrackStepEntries(track, controls)) {
    ControlEvent* list = BlocksOfTrack(track).Controls;
    std::memcpy(list, controlBytes, sizeof(ControlEvent) * static_cast<size_t>(controls));
    if (!IsSorted(list, controls)) SortTrackEvents(track);
  } else if (controls > 0) {
    r.ControlCount = 0;
  }
  // Covers every bar of the present grid: a column of 8 bars put back into a 12-bar song clears
  // the last 4 cells.
  for (int b = 0; b < SongHead.BarCount; ++b) {
    int16_t cell = 0;
    if (b < bars) std::memcpy(&cell, column + 2 * b, 2);
    GridRow(b)[track] = cell;
  }
  TrackBlocks& blocks = BlocksOfTrack(track);
  if (sizes[0]) {
    blocks.PluginState = CopyToHeap(state, sizes[0]);
    if (!blocks.PluginState) r.PluginStateLength = 0;
  }
  if (sizes[1] && blocks.PluginState) {
    blocks.PluginExtra = CopyToHeap(extra, sizes[1]);
    if (!blocks.PluginExtra) r.PluginExtraLength = 0;
  }
  return true;
}

uint32_t WholeSongSize(int noteTrack) {
  uint32_t size = MaxTrackCount;
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    TrackParts p = PartsOf(static_cast<int16_t>(t));
    // Must choose the same notes as WriteWholeSong. Without clipboard notes both fall back to the
    // track's own.
    if (t == noteTrack) {
      int count = 0;
      if (NoteClipboardNotes(&count)) p.notes = count;
    }
    size += Size(p, SongHead.BarCount);
  }
  return size + static_cast<uint32_t>(SongHead.BarCount) * SongCellCount * 2;
}

void WriteWholeSong(uint8_t* out, int noteTrack) {
  uint8_t* at = out;
  for (int t = 0; t < MaxTrackCount; ++t) at[t] = IsTrackUsed(t) ? 1 : 0;
  at += MaxTrackCount;
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    int count = 0;
    const NoteEvent* notes = t == noteTrack ? NoteClipboardNotes(&count) : nullptr;
    at += WriteTrack(at, static_cast<int16_t>(t), SongHead.BarCount, notes, count);
  }
  for (int b = 0; b < SongHead.BarCount; ++b) {
    std::memcpy(at, GridRow(b) + GridTempoCell, SongCellCount * 2);
    at += SongCellCount * 2;
  }
}

bool RestoreWholeSong(SnapshotReader& in, int bars) {
  uint8_t used[MaxTrackCount];
  if (bars < 0 || !in.Take(used, MaxTrackCount)) return false;
  // The grid has to hold the stored bars first, as RestoreTrack fills only bars that exist. A
  // longer grid keeps its extra bars, which end up zeroed.
  if (bars >= SongHead.BarCount && !ResizeBarGrid(bars > 0 ? bars : 1, true)) return false;
  for (int t = 0; t < MaxTrackCount; ++t) {
    int16_t track = static_cast<int16_t>(t);
    if (used[t]) {
      // RestoreTrack refuses a track beyond the table, so the table grows first. A failure from
      // here on leaves the earlier tracks already replaced.
      if (t >= SongHead.TrackCount && !GrowTrackTable(t, false)) return false;
      CloseTrackPopups(t);
      if (!RestoreTrack(in, track, bars, in.left(), true)) return false;
    } else if (t < SongHead.TrackCount) {
      ResetTrackRecord(track);
    }
  }
  // The reader now stands just behind the last track block, where the song cells begin.
  for (int b = 0; b < SongHead.BarCount; ++b) {
    int16_t* cells = GridRow(b) + GridTempoCell;
    if (b < bars) {
      if (!in.Take(cells, SongCellCount * 2)) return false;
    } else {
      std::memset(cells, 0, SongCellCount * 2);
    }
  }
  return true;
}

}  // namespace undo_snapshot
