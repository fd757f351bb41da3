// The Standard MIDI File writer: format 1, 96 ticks per quarter note. The notes go through the
// same conversion as playback (QueueTrackNote, in ticks) into a queue of the writer's own, which
// is written out bar by bar in time order.
#include "midi/midi_file_writer.h"
#include "midi/midi_file_export.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/file_dialog.h"
#include "browser/file_dialog_kinds.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "midi/midi_fields.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_file.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "mixer/track_labels.h"
#include "samples/effect_curves.h"
#include "samples/sample_stream.h"
#include "songview/track_grouping.h"

namespace {

void RefuseEmptyExport() {
  ShowAppMessage(MainWindow, "No Midi data to save", "Copy to Midi file", MessageOk | MessageIconExclamation);
}

using namespace midi_fields;

constexpr int kTicksPerBar = 384;

struct ByteWriter {
  std::vector<uint8_t> bytes;
  void Put(uint8_t b) { bytes.push_back(b); }
  void PutText(const char* s) {
    while (*s) bytes.push_back(static_cast<uint8_t>(*s++));
  }
  void VarLen(uint32_t v) {
    uint8_t out[4];
    const int n = WriteVarLen(out, v);
    bytes.insert(bytes.end(), out, out + n);
  }
  void BE32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) Put(static_cast<uint8_t>(v >> s));
  }
  void BE16(uint16_t v) {
    Put(static_cast<uint8_t>(v >> 8));
    Put(static_cast<uint8_t>(v));
  }
  // A chunk: its name, then its length once its bytes are known.
  size_t BeginChunk(const char* name) {
    PutText(name);
    const size_t at = bytes.size();
    BE32(0);
    return at;
  }
  void EndChunk(size_t at) {
    const uint32_t length = static_cast<uint32_t>(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  }
};

void WriteTempoEvent(ByteWriter& w, uint32_t delta, uint16_t tempo) {
  const uint32_t us = static_cast<uint32_t>(6000000000.0 / (tempo ? tempo : 12000) + 0.01);
  w.VarLen(delta);
  w.Put(0xFF);
  w.Put(0x51);
  w.Put(0x03);
  w.Put(static_cast<uint8_t>(us >> 16));
  w.Put(static_cast<uint8_t>(us >> 8));
  w.Put(static_cast<uint8_t>(us));
}

// Writes every queued slot due before `before` (tick + 1 < before; all when negative) in time
// order, each message with its delta from the last written tick.
void FlushSlots(MidiOutPort& port, ByteWriter& w, int64_t* last, int64_t before) {
  for (;;) {
    int best = -1;
    uint32_t bestDue = 0;
    const int highest = port.highestSlot.load();
    for (int i = 0; i <= highest && i < MidiQueueSlotCount; ++i) {
      const MidiQueueSlot& s = port.queue[i];
      const uint32_t due = s.due.load();
      if (due == 0 || due == MidiSlotSent || s.count.load() == 0) continue;
      if (before >= 0 && static_cast<int64_t>(due) >= before + 1) continue;
      if (best < 0 || due < bestDue) {
        best = i;
        bestDue = due;
      }
    }
    // The XG messages queued for the file (in ticks) go in time order among the short ones.
    int32_t sysExBefore = before >= 0 ? static_cast<int32_t>(before) : INT32_MAX;
    // A short slot's due value is its tick + 1: a message at its tick or before goes first.
    if (best >= 0 && static_cast<int64_t>(bestDue) < sysExBefore) sysExBefore = static_cast<int32_t>(bestDue);
    int32_t sysExTick = 0;
    uint8_t sysEx[SysExMessageSize];
    int sysExLength = 0;
    if (TakeQueuedSysEx(sysExBefore, &sysExTick, sysEx, &sysExLength)) {
      int64_t tick = sysExTick < *last ? *last : sysExTick;
      if (sysExLength >= 2 && sysEx[0] == 0xF0) {
        w.VarLen(static_cast<uint32_t>(tick - *last));
        *last = tick;
        w.Put(0xF0);
        w.VarLen(static_cast<uint32_t>(sysExLength - 1));
        for (int i = 1; i < sysExLength; ++i) w.Put(sysEx[i]);
      }
      continue;
    }
    if (best < 0) return;
    MidiQueueSlot& s = port.queue[best];
    int64_t tick = static_cast<int64_t>(bestDue) - 1;
    if (tick < *last) tick = *last;
    const uint32_t count = s.count.load();
    for (uint32_t m = 0; m < count && m < MidiSlotMessages; ++m) {
      const uint32_t message = s.messages[m];
      if (!message) continue;
      w.VarLen(static_cast<uint32_t>(tick - *last));
      *last = tick;
      const int kind = message & 0xF0;
      w.Put(static_cast<uint8_t>(message));
      w.Put(static_cast<uint8_t>(message >> 8));
      if (kind != 0xC0 && kind != 0xD0) w.Put(static_cast<uint8_t>(message >> 16));
    }
    s.count.store(0);
    s.due.store(0);
  }
}

bool ExportedTrack(int t) {
  return PlaysThroughMidiPorts(t) && Track(t).Enabled && IsTrackAudibleInPlayback(static_cast<int16_t>(t));
}

int16_t CellOf(int track, int row) {
  if (!BarGrid || row < 0 || row >= SongHead.BarCount) return 0;
  return GridRow(row)[track];
}

}  // namespace

int WriteMidiFileTo(const char* path, int track, int firstBar, int lastBar, int lowRow, int highRow) {
  if (!TrackTable || !path) return 0;
  std::vector<int> tracks;
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t)
    if (track < 0 ? ExportedTrack(t) : t == track) tracks.push_back(t);
  if (tracks.empty() || (track >= 0 && !IsTrackUsed(track))) {
    RefuseEmptyExport();
    return 0;
  }
  if (firstBar < 0) firstBar = 0;
  if (lastBar < firstBar) lastBar = LastUsedBar(false) - 1;
  if (lastBar < firstBar) lastBar = firstBar;
  // The export's play order counts from the range's first bar and holds 16-bit rows: a longer
  // range is written as far as it reaches, and the user is told so.
  const int wanted = lastBar;
  if (lastBar > firstBar + PlayOrderSize - 2) lastBar = firstBar + PlayOrderSize - 2;
  if (lastBar > INT16_MAX) lastBar = INT16_MAX;
  if (firstBar > lastBar) {
    RefuseEmptyExport();
    return 0;
  }
  if (lastBar < wanted) {
    char text[160];
    std::snprintf(text, sizeof text, "Only the first %d bars are written to the midi file.", lastBar - firstBar + 1);
    ShowAppMessage(MainWindow, text, "save midi file", MessageOk | MessageIconExclamation);
  }
  if (IsPlaying.load()) StopPlay(1);
  const int writerKind = track < 0 ? 1 : 3;

  // The play order of the export: the bars themselves, from the first bar of the range.
  SetBarLoopMapping(0, 0, 0, 0, 0);
  ClearPlayLayout();
  int64_t start = 0;
  const int bars = lastBar - firstBar + 1;
  for (int r = 0; r < bars; ++r) {
    PlayOrder[r] = static_cast<int16_t>(firstBar + r);
    BarStarts[r] = start;
    start += SamplesPerBar(firstBar + r);
  }
  BarStarts[bars] = start;
  const uint16_t savedBuffers = BuffersPerBarOverride.load();
  BuffersPerBarOverride = 1;

  auto* port = static_cast<MidiOutPort*>(HeapAllocZero(GeneralHeap, sizeof(MidiOutPort)));
  if (!port) {
    BuffersPerBarOverride = savedBuffers;
    return 0;
  }
  port->open = 1;
  // The file starts the XG blocks afresh: every write of the export goes into it.
  ResetXgState();
  SetMidiWriterPort(port);
  // The float curves cached for playback's bars mean other bars in the export's play order.
  MarkTrackCurvesDirty();

  ByteWriter w;
  size_t header = w.BeginChunk("MThd");
  w.BE16(1);
  w.BE16(static_cast<uint16_t>(tracks.size() + 1));
  w.BE16(96);
  w.EndChunk(header);

  // The tempo track: the meter, the first tempo and every change of the range.
  size_t chunk = w.BeginChunk("MTrk");
  w.VarLen(0);
  w.Put(0xFF);
  w.Put(0x58);
  w.Put(0x04);
  w.Put(0x04);
  w.Put(0x02);
  w.Put(0x18);
  w.Put(0x08);
  uint16_t lastTempo = 0;
  int64_t lastTick = 0;
  for (int r = 0; r < bars; ++r) {
    const uint16_t tempo = GetTempoAtBar(firstBar + r);
    if (r > 0 && (track >= 0 || tempo == lastTempo)) continue;
    WriteTempoEvent(w, static_cast<uint32_t>(static_cast<int64_t>(r) * kTicksPerBar - lastTick), tempo);
    lastTick = static_cast<int64_t>(r) * kTicksPerBar;
    lastTempo = tempo;
  }
  w.Put(0x00);
  w.Put(0xFF);
  w.Put(0x2F);
  w.Put(0x00);
  w.EndChunk(chunk);

  for (int t : tracks) {
    const TrackRecord& tr = Track(t);
    for (MidiQueueSlot& s : port->queue) {
      s.due.store(0);
      s.count.store(0);
    }
    port->highestSlot.store(0);
    const int channel = writerKind == 3 ? MidiExportChannel : (Channel(tr) >= 0 ? Channel(tr) : 0);
    // Each track's chunk carries its own controller values; the track owns its channel.
    std::memset(port->controllerCache, 255, sizeof port->controllerCache);
    for (int16_t& owner : port->channelOwner) owner = -1;
    port->channelOwner[channel] = static_cast<int16_t>(t);
    chunk = w.BeginChunk("MTrk");
    w.VarLen(0);
    w.Put(0xFF);
    w.Put(0x20);
    w.Put(0x01);
    w.Put(static_cast<uint8_t>(channel));
    int64_t last = 0;
    if (writerKind == 1 && Program(tr) >= 0) {
      char name[260];
      GetTrackDisplayName(t, name, 0);
      const size_t n = strnlen(name, sizeof name - 1);
      w.VarLen(0);
      w.Put(0xFF);
      w.Put(0x03);
      w.VarLen(static_cast<uint32_t>(n));  // the length as a variable-length number
      for (size_t i = 0; i < n; ++i) w.Put(static_cast<uint8_t>(name[i]));
      if (BankMsb(tr) >= 0) QueueMidiMessage(MidiWriterPort, Pack(0xB0 + channel, 0, BankMsb(tr)), 0);
      if (BankLsb(tr) >= 0) QueueMidiMessage(MidiWriterPort, Pack(0xB0 + channel, 32, BankLsb(tr)), 0);
      QueueMidiMessage(MidiWriterPort, Pack(0xC0 + channel, Program(tr), 0), 0);
    } else if (writerKind == 3 && MidiExportProgram > 0 && !(channel == 9 && tr.OnePitch)) {
      QueueMidiMessage(MidiWriterPort, Pack(0xC0 + channel, MidiExportProgram - 1, 0), 0);
    }
    const int S = StepsPerBar(t);
    const NoteEvent* notes = BlocksOfTrack(t).Notes;
    for (int r = 0; r < bars; ++r) {
      int D, leadSteps = 0, tail = 0;
      if (writerKind == 1) {
        const int lead = TrackLeadInBeforeBar(t, r, &leadSteps);
        tail = TrackTailIntoNextBar(t, r);
        const int cell = CellOf(t, firstBar + r);
        if (cell <= 0 && !lead) {
          FlushSlots(*port, w, &last, static_cast<int64_t>(r + 1) * kTicksPerBar);
          continue;
        }
        D = (lead ? lead : cell) - 1;
        // The effect tracks of the track's channel, as controller values of this bar.
        MarkEffectCurvesDirty();
        SetMidiWriterSourcePort(Port(tr));
        BuildMidiExportEvents(MidiWriterPort, channel, 1, r);
      } else {
        D = firstBar + r;
      }
      if (D >= 0) {
        if (tr.Steps >= 33) {
          if (D == 0 && writerKind == 1) QueueTrackNote(MidiWriterPort, t, r, writerKind, nullptr, 0);
        } else if (notes && tr.NoteCount > 0) {
          int first = 0, stop = 0;
          FindNoteRange(t, S * D + leadSteps * S / 32, S * (D + 1) - tail * S / 32 - 1, &first, &stop);
          for (int i = first; i < stop && i < tr.NoteCount; ++i) {
            if (writerKind == 3 && (notes[i].key < lowRow || notes[i].key > highRow)) continue;
            QueueTrackNote(MidiWriterPort, t, r, writerKind, &notes[i], 0);
          }
        }
      }
      FlushSlots(*port, w, &last, static_cast<int64_t>(r + 1) * kTicksPerBar);
    }
    FlushSlots(*port, w, &last, -1);
    w.Put(0x00);
    w.Put(0xFF);
    w.Put(0x2F);
    w.Put(0x00);
    w.EndChunk(chunk);
  }

  SetMidiWriterPort(nullptr);
  ResetXgState();
  for (MidiQueueSlot& s : port->queue) HeapFreeNull(GeneralHeap, &s.messages);
  HeapFreeNull(GeneralHeap, &port);
  BuffersPerBarOverride = savedBuffers;
  ClearPlayLayout();
  MarkTrackCurvesDirty();
  MarkEffectCurvesDirty();

  FileHandle f = OpenFileHandle(path, FileModeCreate, 0);
  if (f == InvalidFileHandle) {
    ShowAppMessage(MainWindow, "error opening file", "save midi file", MessageOk | MessageIconExclamation);
    return 0;
  }
  const uint32_t size = static_cast<uint32_t>(w.bytes.size());
  const bool ok = WriteFileBytes(f, w.bytes.data(), size) == size;
  CloseFileHandle(f);
  if (!ok) {
    ShowAppMessage(MainWindow, "error writing file", "save midi file", MessageOk | MessageIconExclamation);
    return 0;
  }
  return 1;
}

bool WriteMidiFile(const char* path) {
  const bool selection = SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar;
  return WriteMidiFileTo(path, -1, selection ? SelectionFirstBar : 0, selection ? SelectionLastBar : -1, 0, 72) == 1;
}

int WriteMidiFile(int track, int firstBar, int lastBar, int lowRow, int highRow) {
  if (track < 0) {
    char path[ChosenFilePathSize];
    std::snprintf(path, sizeof path, "%s", ChosenFilePath);
    return WriteMidiFileTo(path, -1, firstBar, lastBar, lowRow, highRow);
  }
  if (!TrackTable || track >= SongHead.TrackCount || !IsTrackUsed(track)) return 0;
  // The dialog starts from the track's own channel and program: a MIDI track's, an instrument
  // track's channel, channel 10 for a drum track, else channel 1; a drum track on channel 10
  // offers its drum sounds.
  const TrackRecord& r = Track(track);
  const bool midi = PlaysThroughMidiPorts(track);
  int channel = midi || IsInstrumentTrack(track) ? midi_fields::Channel(r) : r.OnePitch ? 9 : 0;
  if (channel < 0 || channel > 15) channel = r.OnePitch ? 9 : 0;
  MidiExportChannel = static_cast<int16_t>(channel);
  MidiExportDrumNames = r.OnePitch ? 1 : 0;
  MidiExportProgram = midi ? static_cast<int16_t>((midi_fields::Program(r) & 0x7F) + 1) : 0;
  if (channel == 9 && r.OnePitch)
    MidiExportProgram = static_cast<int16_t>(r.MidiSoundValue >= GmDrumFirstKey && r.MidiSoundValue < GmDrumFirstKey + GmDrumNameCount
                                                 ? r.MidiSoundValue - GmDrumFirstKey
                                                 : 0);
  else if (channel == 9)
    MidiExportProgram = MidiExportProgram > 0 ? 1 : 0;
  if (RunFileDialog(FileDialogTrackMidiExport, static_cast<int16_t>(track), MainWindow, 1) <= 0) return 0;
  char path[ChosenFilePathSize];
  std::snprintf(path, sizeof path, "%s", ChosenFilePath);
  MidiWriterDrumKey = MidiExportProgram;
  CloseAllSampleStreams();
  const int written = WriteMidiFileTo(path, track, firstBar, lastBar, lowRow, highRow);
  UpdateInputTarget(1);
  return written;
}
