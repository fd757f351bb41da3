// MIDI output: queueing messages, the output tick over a full queue, and the MIDI of a 64-track
// song queued for one mix buffer (the "Mixer" thread's share of the work), with and without effect
// tracks that play as controllers; reading a large
// Standard MIDI File.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/profile_store.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "midi/midi_device.h"
#include "midi/midi_file.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "sequencer/note_lists.h"
#include "songview/track_grouping.h"

namespace {

// A device that takes every message and does nothing with it.
uint64_t g_sent = 0;
int Count() { return 2; }
bool Name(int d, char* out, size_t size) {
  std::snprintf(out, size, "Bench Port %d", d + 1);
  return true;
}
int Open(int d, uintptr_t* h, char*, size_t) {
  *h = static_cast<uintptr_t>(d) + 1;
  return 0;
}
void Close(uintptr_t) {}
void Short(uintptr_t, uint32_t) { ++g_sent; }
void Long(uintptr_t, const uint8_t*, uint32_t) {}
const MidiOutDeviceCalls kNull = {Count, Name, Open, Close, Short, Long, nullptr, nullptr, nullptr, nullptr};
uint32_t g_now = 1000;
uint32_t Now() { return g_now; }

void OpenPorts() {
  SetMidiOutDeviceCalls(&kNull);
  SetMidiClock(Now);
  RefreshMidiOutDeviceNames();
  for (int i = 0; i < MidiInstrumentSlots; ++i) ClearMidiInstrument(i);
  std::snprintf(MidiInstruments[0].name, sizeof MidiInstruments[0].name, "Bench");
  MidiInstruments[0].deviceIndex = 0;
  MidiInstruments[0].additionalDevices = 1;
  MidiInstruments[0].connectionType = 1;
  OpenMidiOutputs(-1, 1);
}

// 2,048 slots of 4 messages each queued and sent: the cost per message of both sides.
void BM_QueueAndTick(benchmark::State& state) {
  OpenPorts();
  for (auto _ : state) {
    for (int i = 0; i < 2048; ++i)
      for (int k = 0; k < 4; ++k) QueueMidiMessage(0, 0x403C90u + (static_cast<uint32_t>(k) << 8), i);
    MidiPortStartTimes[0] = 1;
    g_now = 1;
    for (int i = 0; i < 2050; ++i) {
      MidiOutputTick();
      ++g_now;
    }
    ResyncMidiPortTimes();
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 4);
  CloseMidiOutputs(0);
}
BENCHMARK(BM_QueueAndTick)->Unit(benchmark::kMicrosecond);

// A tick with nothing due on an open port with clock: the "Midi" thread's cost each millisecond.
void BM_IdleTick(benchmark::State& state) {
  OpenPorts();
  MidiOutPorts.load()[0].clockMode = 1;
  MidiPortStartTimes[0] = 1;
  for (auto _ : state) {
    MidiOutputTick();
    benchmark::ClobberMemory();
  }
  CloseMidiOutputs(0);
}
BENCHMARK(BM_IdleTick);

// One mix buffer of a song of 64 MIDI tracks, each with 32 notes a bar, 4 buffers a bar; with
// effects, each MIDI track has that many effect tracks below it (modulation ramping over every
// bar, then expression, sustain, ...), whose curves become controller values.
void QueueBufferMidiSong(benchmark::State& state, int effects) {
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  SongSettings.SongTempo = 12000;
  ResizeBarGrid(8, false);
  GrowTrackTable(64 * (1 + effects) + 6, false);
  OpenPorts();
  SetDefaultInstrumentEffects(0);
  for (int m = 0; m < 64; ++m) {
    const int t = m * (1 + effects);
    TrackRecord& r = Track(t);
    r.Kind = 1;
    r.Enabled = 1;
    r.MidiPort = static_cast<int16_t>(m / 32);
    r.MidiChannel = static_cast<int8_t>(m % 16);
    r.MidiInstrument = 0;
    r.MidiProgram = static_cast<int16_t>(m);
    r.Steps = 32;
    r.Velocity = 64;
    r.Volume = 100;
    r.LengthInBars = 1;
    r.NoteLengthInSteps = 1;
    r.OnePitch = 0;
    r.MidiSoundValue = -1;
    ReserveTrackNotes(t, 32);
    NoteEvent* n = BlocksOfTrack(t).Notes;
    for (int i = 0; i < 32; ++i) {
      std::memset(&n[i], 0, sizeof n[i]);
      n[i].time = static_cast<uint16_t>(i);
      n[i].key = static_cast<int16_t>(24 + i % 12);
    }
    r.NoteCount = 32;
    for (int row = 0; row < 8; ++row) GridRow(row)[t] = 1;
    for (int e = 0; e < effects; ++e) {
      TrackRecord& x = Track(t + 1 + e);
      x.Kind = 3;
      x.Enabled = 1;
      x.SubKind = static_cast<uint8_t>(e % 6);
      x.Steps = 33;
      x.RampSteps = static_cast<int16_t>(e == 0 ? 96 : 0);
      for (int row = 0; row < 8; ++row) GridRow(row)[t + 1 + e] = static_cast<int16_t>(129 + (row % 2 ? 100 : 10) + e);
    }
  }
  UpdateLastUsedTrack();
  MixBuffersPerBar = 4;
  ClearPlayLayout();
  int64_t start = 0;
  for (int b = 0; b < 8; ++b) {
    PlayOrder[b] = static_cast<int16_t>(b);
    BarStarts[b] = start;
    start += SamplesPerBar(b);
  }
  int32_t position = 0;
  for (auto _ : state) {
    QueueBufferMidi(position % 32);
    ++position;
    {
      // The tick and the resync empty the queues while playing: a buffer finds them nearly empty.
      state.PauseTiming();
      MidiOutPort* ports = MidiOutPorts.load();
      for (int p = 0; p < 2; ++p) {
        for (MidiQueueSlot& s : ports[p].queue) {
          s.due.store(0);
          s.count.store(0);
        }
        ports[p].highestSlot.store(0);
      }
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * 64 * 8);  // notes per buffer: 64 tracks x 8
  CloseMidiOutputs(0);
  FreeSongMemory();
}

void BM_QueueBufferMidi64Tracks(benchmark::State& state) { QueueBufferMidiSong(state, 0); }
BENCHMARK(BM_QueueBufferMidi64Tracks)->Unit(benchmark::kMicrosecond);

// The same with two effect tracks (a ramping modulation and a constant expression) below each.
void BM_QueueBufferMidi64TracksWithEffects(benchmark::State& state) { QueueBufferMidiSong(state, 2); }
BENCHMARK(BM_QueueBufferMidi64TracksWithEffects)->Unit(benchmark::kMicrosecond);

// A format 1 file of 16 tracks with 12,500 notes each (400,000 events, under running status).
void BM_ReadMidiFile(benchmark::State& state) {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
  for (int t = 0; t < 16; ++t) {
    std::vector<uint8_t> track = {0x00, static_cast<uint8_t>(0x90 | t), 60, 100};
    for (int i = 1; i < 25000; ++i) {
      track.push_back(0x81);  // a delta of 240 ticks in two bytes
      track.push_back(0x70);
      track.push_back(static_cast<uint8_t>(36 + i % 48));
      track.push_back(i % 2 ? 0 : 100);
    }
    const uint32_t n = static_cast<uint32_t>(track.size());
    file.insert(file.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    file.insert(file.end(), track.begin(), track.end());
  }
  static MidiFileImage image;
  for (auto _ : state) {
    if (ParseMidiFileImage(file.data(), file.size(), &image) != MidiFileStatus::Ok) state.SkipWithError("refused");
    benchmark::DoNotOptimize(image.highestTick);
    FreeMidiFileData(&image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ReadMidiFile)->Unit(benchmark::kMillisecond);

}  // namespace
