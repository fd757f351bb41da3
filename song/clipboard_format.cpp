/*
 * Packs the selected tracks of the song into one run of bytes and finds the track blocks again in
 * such bytes. TrackClipboardSize and WriteTrackClipboard both measure a track through PartsOf and
 * BlockBytes, so the song and the selection must stay the same between the two calls.
 * ParseTrackClipboard learns from the stored record alone where the next block starts, so the
 * lengths written must be those the record gives back. It hands out pointers into the caller's
 * bytes, which must outlive the blocks.
 */
#include "song/clipboard_format.h"

#include <cstring>

#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "song/track_events.h"
#include "samples/effect_curves.h"
#include "songview/song_view.h"

namespace {

bool RecordInUse(const TrackRecord& r) { return r.Kind != 0 || r.FileName[0] != 0; }

// Put together byte by byte, so the order does not depend on the machine: 0x34, 0x12 reads as
// 0x1234.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A track's grid cell as the clipboard carries it.
int16_t StoredCell(int track, int16_t cell) {
  if (cell == 1 || cell == -2) return cell;
  if (IsBarGateEffectTrack(static_cast<int16_t>(track))) return cell;
  const TrackRecord& r = Track(track);
  bool exempt = r.SingleBarEdit != 0;
  // For kinds 0 to 2 the cells that continue a sound are dropped unless SingleBarEdit is set: 1,
  // 2, 3, -2 goes out as 1, 0, 0, -2.
  if (r.Kind <= 2) return exempt ? cell : static_cast<int16_t>(0);
  if (r.Kind == 6 && exempt) return cell;
  return cell >= 0 ? cell : static_cast<int16_t>(0);
}

struct WrittenParts {
  int32_t controlCapacity;
  int32_t noteCapacity;
  uint32_t state;
  uint32_t extra;
};

// A capacity counts as 0 when its block is missing, so the writer copies no events from a null
// pointer.
WrittenParts PartsOf(int track) {
  const TrackRecord& r = Track(track);
  const TrackBlocks& b = BlocksOfTrack(track);
  WrittenParts p{};
  p.controlCapacity = b.Controls && r.ControlCapacity > 0 ? int32_t(r.ControlCapacity) : 0;
  p.noteCapacity = b.Notes && r.NoteCapacity > 0 ? int32_t(r.NoteCapacity) : 0;
  p.state = GetTrackPluginStateSize(static_cast<int16_t>(track));
  p.extra = GetTrackPluginExtraSize(static_cast<int16_t>(track));
  return p;
}

// Summed in 64 bits so that large capacities cannot wrap. Ten control events, 4 notes and 16 bars
// without plug-in data take 60 + 104 + 32 = 196 bytes behind the record.
uint64_t BlockBytes(const WrittenParts& p, int bars) {
  return TrackRecordSize + 6ull * static_cast<uint64_t>(p.controlCapacity) +
         26ull * static_cast<uint64_t>(p.noteCapacity) + p.state + p.extra + 2ull * bars;
}

}  // namespace

uint32_t StoredPluginStateSize(const TrackRecord& r) {
  int32_t length = r.PluginStateLength;
  if (!RecordInUse(r) || length <= 0) return 0;
  bool programAutomation = r.Kind == 3 && r.SubKind == 98 && r.AutomationTarget == 2 &&
                           r.PluginItem == 2;
  bool keeps = r.Kind == 2 || (r.Kind == 3 && (r.SubKind == 99 || r.SubKind == 255)) ||
               programAutomation;
  return keeps ? static_cast<uint32_t>(length) : 0;
}

uint32_t StoredPluginExtraSize(const TrackRecord& r) {
  int32_t length = r.PluginExtraLength;
  if (StoredPluginStateSize(r) == 0 || length <= 0) return 0;
  return static_cast<uint32_t>(length);
}

// The bar count is set once the whole data is accepted; blocks may already be partly filled when 0
// comes back.
int ParseTrackClipboard(const uint8_t* data, size_t size, uint16_t* bars,
                        TrackClipboardBlock* blocks) {
  if (!data || size < 4) return 0;
  int n = Get16(data);
  int b = Get16(data + 2);
  if (n < 1 || n > MaxTrackCount) return 0;
  size_t pos = 4;
  for (int i = 0; i < n; ++i) {
    // pos never passes size, so this subtraction cannot wrap.
    if (size - pos < TrackRecordSize) return 0;
    TrackRecord r;
    ReadTrackRecordImage(data + pos, r);
    TrackClipboardBlock block{};
    block.record = data + pos;
    pos += TrackRecordSize;
    int32_t controlCapacity = r.ControlCapacity, noteCapacity = r.NoteCapacity;
    int32_t controls = r.ControlCount, notes = r.NoteCount;
    if (controlCapacity < 0 || noteCapacity < 0 || noteCapacity > MaxTrackNotes + 1) return 0;
    if (controls < 0 || controls > controlCapacity || notes < 0 || notes > noteCapacity ||
        notes > MaxTrackNotes)
      return 0;
    // The space for all parts behind the record is checked in one sum before pos moves over any of
    // them.
    uint64_t need = 6ull * static_cast<uint64_t>(controlCapacity) +
                    26ull * static_cast<uint64_t>(noteCapacity);
    uint32_t state = StoredPluginStateSize(r), extra = StoredPluginExtraSize(r);
    need += uint64_t(state) + extra + 2ull * b;
    if (need > size - pos) return 0;
    block.controls = data + pos;
    pos += 6ull * controlCapacity;
    block.notes = data + pos;
    pos += 26ull * noteCapacity;
    block.state = data + pos;
    pos += state;
    block.extra = data + pos;
    pos += extra;
    block.column = data + pos;
    pos += 2ull * b;
    block.controlCapacity = controlCapacity;
    block.noteCapacity = noteCapacity;
    block.stateSize = state;
    block.extraSize = extra;
    if (blocks) blocks[i] = block;
  }
  if (bars) *bars = static_cast<uint16_t>(b);
  return n;
}

uint32_t TrackClipboardSize() {
  uint64_t size = 4;
  // The spare bytes are counted for each track, but the writer does not step over them, so they
  // gather at the end of the data.
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackSelected(t))
      size += BlockBytes(PartsOf(t), SongHead.BarCount) + TrackClipboardSpareBytes;
  return size > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(size);
}

int WriteTrackClipboard(uint8_t* out, uint32_t size) {
  if (!out || size < 4) return 0;
  int bars = SongHead.BarCount;
  uint32_t pos = 4;
  int written = 0;
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!IsTrackSelected(t)) continue;
    WrittenParts p = PartsOf(t);
    uint64_t bytes = BlockBytes(p, bars);
    // A track that does not fit whole ends the writing; what is already there stays readable.
    if (bytes > size - pos) break;
    const TrackBlocks& b = BlocksOfTrack(t);
    // The stored record says exactly what follows it.
    TrackRecord stored = Track(t);
    stored.ControlCapacity = p.controlCapacity;
    stored.NoteCapacity = p.noteCapacity;
    if (stored.ControlCount > p.controlCapacity) stored.ControlCount = p.controlCapacity;
    if (stored.NoteCount > p.noteCapacity)
      stored.NoteCount = static_cast<int16_t>(p.noteCapacity);
    if (p.state == 0) stored.PluginStateLength = 0;
    if (p.extra == 0) stored.PluginExtraLength = 0;
    WriteTrackRecordImage(stored, out + pos);
    pos += TrackRecordSize;
    if (p.controlCapacity) std::memcpy(out + pos, b.Controls, 6u * p.controlCapacity);
    pos += 6u * p.controlCapacity;
    if (p.noteCapacity) std::memcpy(out + pos, b.Notes, 26u * p.noteCapacity);
    pos += 26u * p.noteCapacity;
    if (p.state) std::memcpy(out + pos, b.PluginState, p.state);
    pos += p.state;
    if (p.extra) std::memcpy(out + pos, b.PluginExtra, p.extra);
    pos += p.extra;
    for (int bar = 0; bar < bars; ++bar) {
      Put16(out + pos, static_cast<uint16_t>(StoredCell(t, GridRow(bar)[t])));
      pos += 2;
    }
    ++written;
  }
  // The header comes last because the number of tracks written is not known before.
  Put16(out, static_cast<uint16_t>(written));
  Put16(out + 2, static_cast<uint16_t>(bars));
  return written;
}
