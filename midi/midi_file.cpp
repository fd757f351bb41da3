/*
 * Turns the bytes of a Standard MIDI File into per-track lists of timed short messages, then
 * places single events on the sequencer's grids. ParseMidiFileImage checks the header and sets the
 * bar length and the "none" markers that ParseMidiTrack relies on, then hands it one chunk after
 * another. The tracks share the image's tempo map, program and drum tables, so chunk order
 * matters. A refusal at any point frees everything gathered so far. DecodeImportEvent needs a
 * finished image, since a track's grid is known only after its last note has voted.
 */
#include "midi/midi_file.h"

#include <cstdlib>
#include <cstring>

#include "base/heaps.h"

namespace {

uint32_t BE32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift: a first byte of 0x80 or more shifted by 24
  // would overflow an int.
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool AppendEvent(MidiFileTrackData& t, uint32_t message, int32_t tick) {
  if (t.count == t.capacity) {
    const int32_t grown = t.capacity ? t.capacity * 2 : 256;
    if (grown <= t.capacity) return false;
    // Held in a local first, so a null result does not overwrite the pointer FreeMidiFileData
    // still has to release.
    auto* events = static_cast<MidiFileEvent*>(
        HeapReallocZero(GeneralHeap, t.events, sizeof(MidiFileEvent) * static_cast<size_t>(grown)));
    if (!events) return false;
    t.events = events;
    t.capacity = grown;
  }
  t.events[t.count++] = MidiFileEvent{message, tick};
  return true;
}

}  // namespace

const char* MidiFileStatusText(MidiFileStatus status) {
  switch (status) {
    case MidiFileStatus::Ok: return "";
    case MidiFileStatus::OpenFailed: return "Error opening file";
    case MidiFileStatus::BadHeader: return "Invalid Header String";
    case MidiFileStatus::UnsupportedFormat: return "Only format 0 and 1 files supported";
    case MidiFileStatus::SmpteTiming: return "Only tick time format supported";
    case MidiFileStatus::ZeroDivision: return "The file's division is 0 ticks per quarter note";
    case MidiFileStatus::TrackPastEnd: return "The file is damaged: a track runs past the end of the file";
    case MidiFileStatus::NumberPastEnd: return "The file is damaged: an event runs past the end of its track";
    case MidiFileStatus::DataBeforeStatus: return "The file is damaged: a track starts with data before any status";
    case MidiFileStatus::BadMeta: return "The file is damaged: a tempo, meter or key event has the wrong length";
    case MidiFileStatus::TempoMapFull: return "The file has tempo changes beyond bar 1000";
    case MidiFileStatus::UnrecognisedCommand: return "Unrecognised command";
    case MidiFileStatus::OutOfMemory: return "Insufficient memory";
    case MidiFileStatus::TooLarge: return "The file is too large to be a midi file";
  }
  return "Invalid Header String";
}

// Seven bits a byte, highest group first, with the top bit meaning that more follow: 0x81 0x48
// gives (1 << 7) | 0x48 = 200 with *used 2. On failure neither output is written.
bool ReadVarLen(const uint8_t* p, const uint8_t* end, uint32_t* value, int* used) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (p + i >= end) return false;
    v = (v << 7) | (p[i] & 0x7F);
    if (!(p[i] & 0x80)) {
      *value = v;
      *used = i + 1;
      return true;
    }
  }
  return false;
}

// out needs room for four bytes. The groups are collected lowest first and then written in
// reverse: 200 becomes 0x48, 0x01 and goes out as 0x81 0x48. The loop runs at least once, so 0
// still takes one byte.
int WriteVarLen(uint8_t* out, uint32_t value) {
  if (value > 0x0FFFFFFF) value = 0x0FFFFFFF;
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value && n < 4);
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(bytes[n - 1 - i] | (i < n - 1 ? 0x80 : 0));
  return n;
}

// Compares the distances from t down to the grid line at or below it. With 384 ticks a bar the
// steps are 12 and 16 ticks: tick 16 is 4 past a 32-grid line but on a 24-grid one, giving 1; tick
// 12 gives -1; tick 48 lies on both and gives 0.
int GridVote(int32_t t, int ticksPerBar) {
  const int64_t B = ticksPerBar > 0 ? ticksPerBar : 1;
  const int64_t d32 = std::llabs(t - B * (static_cast<int64_t>(t) * 32 / B) / 32);
  const int64_t d24 = std::llabs(t - B * (static_cast<int64_t>(t) * 24 / B) / 24);
  if (d32 == d24) return 0;
  return d24 < d32 ? 1 : -1;
}

void FreeMidiFileData(MidiFileImage* image) {
  if (!image) return;
  // Walks all slots rather than trackCount of them, because a track that fails while being parsed
  // is not counted yet but may already own events.
  for (MidiFileTrackData& t : image->tracks) HeapFreeNull(GeneralHeap, &t.events);
  std::memset(image, 0, sizeof *image);
}

MidiFileStatus ParseMidiTrack(const uint8_t* bytes, size_t length, MidiFileImage* image, int index) {
  MidiFileTrackData& track = image->tracks[index];
  std::memset(track.channelNotes, 0, sizeof track.channelNotes);
  std::memset(track.channelUsed, 0, sizeof track.channelUsed);
  const uint8_t* p = bytes;
  const uint8_t* end = bytes + length;
  const int32_t B = image->ticksPerBar;
  int64_t tick = 0;
  int status = 0;
  int vote = 0;
  while (p < end) {
    uint32_t delta = 0;
    int used = 0;
    if (!ReadVarLen(p, end, &delta, &used)) return MidiFileStatus::NumberPastEnd;
    p += used;
    tick += delta;
    // The sum is 64-bit so that it cannot wrap before this check; the stored ticks are 32-bit.
    if (tick > 0x7FFFFFFF) return MidiFileStatus::NumberPastEnd;
    if (p >= end) return MidiFileStatus::NumberPastEnd;
    const int first = *p;
    // System exclusive data is skipped, but its delta time is already in tick, so later events
    // keep their place.
    if (first == 0xF0 || first == 0xF7) {
      uint32_t n = 0;
      if (!ReadVarLen(p + 1, end, &n, &used)) return MidiFileStatus::NumberPastEnd;
      p += 1 + used;
      if (n > static_cast<size_t>(end - p)) return MidiFileStatus::NumberPastEnd;
      p += n;
      continue;
    }
    if (first == 0xFF) {
      if (end - p < 2) return MidiFileStatus::NumberPastEnd;
      const int type = p[1];
      uint32_t n = 0;
      if (!ReadVarLen(p + 2, end, &n, &used)) return MidiFileStatus::NumberPastEnd;
      p += 2 + used;
      if (n > static_cast<size_t>(end - p)) return MidiFileStatus::NumberPastEnd;
      if (type == 0x51) {
        if (n != 3) return MidiFileStatus::BadMeta;
        const uint32_t us = (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
        if (us == 0) return MidiFileStatus::BadMeta;
        // Microseconds per quarter note to hundredths of a BPM: 500000 gives 12000, or 120.00. The
        // 0.01 keeps a quotient just under a whole number from being cut down to the one below.
        double tempo = 6000000000.0 / us + 0.01;
        if (tempo > 65535) tempo = 65535;
        const uint16_t t = static_cast<uint16_t>(tempo);
        if (!image->fileTempo)
          image->fileTempo = t;
        else if (t != image->fileTempo)
          image->tempoChanges = 1;
        const int64_t bar = B > 0 ? tick / B : 0;
        if (bar >= MidiFileTempoMapBars) return MidiFileStatus::TempoMapFull;
        // Several tempo events in one bar overwrite each other, so the last one read stays.
        image->tempoMap[bar] = t;
      } else if (type == 0x59) {
        if (n != 2) return MidiFileStatus::BadMeta;
        image->keySharps = static_cast<int8_t>(p[0]);
        image->keyMinor = p[1];
      } else if (type == 0x58) {
        if (n != 4) return MidiFileStatus::BadMeta;
        if (!image->meterNumerator) {
          image->meterNumerator = p[0];
          // The file stores the denominator as a power of two: 3 means 8. From 15 on the result
          // would not fit the 16-bit field, so it becomes 0.
          image->meterDenominator = static_cast<int16_t>(p[1] < 15 ? 1 << p[1] : 0);
        }
      } else if (type == 0x2F) {
        p += n;
        // Leaves the event loop, so the track's vote is still stored; the caller steps on by the
        // chunk's length, whatever bytes remain.
        break;
      }
      p += n;
      continue;
    }
    int data1;
    if (first & 0x80) {
      status = first;
      ++p;
      if (p >= end) return MidiFileStatus::NumberPastEnd;
      data1 = *p++;
    } else {
      // Running status: a data byte where a status could stand reuses the last one, so after 90 3C
      // 40 and a delta, 3E 40 is another note-on.
      if (!status) return MidiFileStatus::DataBeforeStatus;
      data1 = *p++;
    }
    if (status >= 0xF0) return MidiFileStatus::UnrecognisedCommand;
    // From here data1 is 0 to 127, which the drumNotes index and the 255 marker of firstProgram
    // depend on.
    if (data1 & 0x80) return MidiFileStatus::DataBeforeStatus;
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    track.channelUsed[channel] = 1;
    int data2 = 0;
    // Program change and channel pressure carry a single data byte.
    if (kind != 0xC0 && kind != 0xD0) {
      if (p >= end) return MidiFileStatus::NumberPastEnd;
      data2 = *p++ & 0x7F;
    }
    if (kind == 0x90) {
      vote += GridVote(static_cast<int32_t>(B > 0 ? tick % B : 0), B);
      if (data2 > 0) {
        // Stops at the 16-bit limit: a wrapped, negative count would make the import pass over the
        // channel.
        if (track.channelNotes[channel] < 32767) ++track.channelNotes[channel];
        if (channel == 9) image->drumNotes[data1] = 1;
      }
    }
    // The first program in reading order wins, track by track, not the earliest by tick.
    if (kind == 0xC0 && image->firstProgram[channel] == 255) image->firstProgram[channel] = static_cast<uint8_t>(data1);
    const uint32_t message = static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) |
                             (static_cast<uint32_t>(data2) << 16);
    if (!AppendEvent(track, message, static_cast<int32_t>(tick))) return MidiFileStatus::OutOfMemory;
    // Only channel messages count, so a late meta event or end-of-track mark does not lengthen the
    // song.
    if (tick > image->highestTick) image->highestTick = static_cast<int32_t>(tick);
  }
  track.tripletVote = vote > 0 ? 1 : 0;
  return MidiFileStatus::Ok;
}

MidiFileStatus ParseMidiFileImage(const uint8_t* data, size_t size, MidiFileImage* image) {
  if (!image) return MidiFileStatus::OutOfMemory;
  // Old contents are overwritten, not freed, so the image must not own events on entry.
  std::memset(image, 0, sizeof *image);
  auto refuse = [&](MidiFileStatus s) {
    FreeMidiFileData(image);
    return s;
  };
  if (size > MidiFileMaxBytes) return refuse(MidiFileStatus::TooLarge);
  if (!data || size < 8 || std::memcmp(data, "MThd", 4) != 0) return refuse(MidiFileStatus::BadHeader);
  const uint32_t headerLength = BE32(data + 4);
  if (headerLength == 0) return refuse(MidiFileStatus::UnsupportedFormat);
  if (headerLength < 6 || headerLength > size - 8) return refuse(MidiFileStatus::BadHeader);
  const uint16_t format = BE16(data + 8);
  const uint16_t declared = BE16(data + 10);
  const uint16_t division = BE16(data + 12);
  if (format > 1) return refuse(MidiFileStatus::UnsupportedFormat);
  if (division & 0x8000) return refuse(MidiFileStatus::SmpteTiming);
  if (division == 0) return refuse(MidiFileStatus::ZeroDivision);
  image->format = static_cast<int16_t>(format);
  image->division = static_cast<int16_t>(division);
  // A bar is four quarter notes whatever the file's meter: a division of 480 gives 1920 ticks.
  image->ticksPerBar = division * 4;
  image->keySharps = 255;
  image->keyMinor = 255;
  std::memset(image->firstProgram, 255, sizeof image->firstProgram);
  int tracks = format == 0 ? 1 : declared;
  if (tracks > MidiFileMaxTracks) tracks = MidiFileMaxTracks;
  size_t at = 8 + headerLength;
  for (int t = 0; t < tracks; ++t) {
    // at never passes size, as each length is checked before it is added, so the subtraction
    // cannot wrap.
    if (size - at < 8 || std::memcmp(data + at, "MTrk", 4) != 0) {
      // A file whose header promises more tracks than it holds keeps what it has.
      if (at == size && t > 0) break;
      return refuse(MidiFileStatus::BadHeader);
    }
    const uint32_t length = BE32(data + at + 4);
    at += 8;
    if (length > size - at) return refuse(MidiFileStatus::TrackPastEnd);
    const MidiFileStatus s = ParseMidiTrack(data + at, length, image, image->trackCount);
    if (s != MidiFileStatus::Ok) return refuse(s);
    ++image->trackCount;
    at += length;
  }
  image->lengthInBars = image->highestTick / image->ticksPerBar + 1;
  return MidiFileStatus::Ok;
}

bool DecodeImportEvent(const MidiFileImage& image, int track, int index, ImportedEvent* out) {
  if (!out || track < 0 || track >= image.trackCount) return false;
  const MidiFileTrackData& t = image.tracks[track];
  if (index < 0 || index >= t.count) return false;
  const int64_t B = image.ticksPerBar;
  const int S = t.tripletVote > 0 ? 24 : 32;
  const MidiFileEvent& e = t.events[index];
  const int64_t tick = e.tick;
  // Rounds to the nearest step, exact halves down. With 1920 ticks a bar and 32 steps, tick 130
  // gives step 2 (tick 120), and fine becomes 10 * 32 * 128 / 1920 = 21. Tick 1900 rounds up into
  // bar 1, step 0, with fine -42.
  const int64_t h = static_cast<int64_t>(static_cast<double>(tick) * S / B + 0.499);
  out->bar = static_cast<int32_t>(h / S);
  out->step = static_cast<int32_t>(h - S * static_cast<int64_t>(out->bar));
  // Rounded separately from the step, so the two bars can differ: tick 1900 is bar 1 above but
  // bar384 0, tick384 380.
  const int64_t m = static_cast<int64_t>(static_cast<double>(tick) * 384 / B + 0.499);
  out->bar384 = static_cast<int32_t>(m / 384);
  out->tick384 = static_cast<int32_t>(m % 384);
  const double exact = static_cast<double>(static_cast<int64_t>(S) * out->bar + out->step) * B / S;
  int fine = 0;
  if (static_cast<double>(tick) != exact) {
    fine = static_cast<int>((static_cast<double>(tick) - exact) * S * 128.0 / B + 0.01);
    if (fine > 64) fine = 64;
    if (fine < -64) fine = -64;
  }
  out->fine = fine;
  out->channel = static_cast<int>(e.message & 0x0F);
  out->status = static_cast<int>(e.message & 0xF0);
  out->data1 = static_cast<int>((e.message >> 8) & 0x7F);
  out->data2 = static_cast<int>((e.message >> 16) & 0x7F);
  out->tick = e.tick;
  return true;
}
