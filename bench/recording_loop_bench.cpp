// The render of the recording playback's loop at the start of note recording: the 16 selected
// bars of a 64-track song of real samples (half one-bar loops, half hits on every eighth note),
// each song bar rendered into its 16-bit bar buffer. The goal is under one bar at 200 BPM (1.2 s)
// for the whole loop, so that recording starts at once; measured from a cold sample cache (the
// first start) and a warm one (a restart).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/wav_writer.h"
#include "sequencer/note_lists.h"
#include "sequencer/recording_playback.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"

namespace {

constexpr int kLoopBars = 16;
constexpr int kRate = 44100;
constexpr int kBarFrames = kRate * 2;  // 120 BPM
constexpr int kTracks = 64;
bool g_built = false;

int AnswerAll(const char*, const char*, unsigned) { return AnswerOk; }

void WriteSample(const std::string& path, bool loop, int seed) {
  const int frames = loop ? kBarFrames : kRate / 5;
  std::vector<int16_t> data(static_cast<size_t>(frames));
  uint32_t noise = 99u + static_cast<uint32_t>(seed);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v;
    if (loop) {
      v = 0.3 * std::sin(2 * M_PI * 110.0 * (1 + seed % 5) * t);
    } else {
      noise = noise * 1103515245u + 12345u;
      v = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * std::exp(-t * 20.0);
    }
    data[static_cast<size_t>(i)] = static_cast<int16_t>(v * 8000.0);
  }
  WavChunk d{}, r{};
  FileHandle f = CreateWavFile(path.c_str(), 2, &d, &r, kRate, 0, 0);
  WriteWavData(f, &d, data.data(), static_cast<uint32_t>(data.size() * 2));
  CloseWavFile(f, &d, &r, path.c_str());
}

void BuildSong() {
  SetMessageAnswerHook(AnswerAll);
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  SongSettings.SongTempo = 12000;
  SongSettings.MasterVolume = 255;
  ResizeBarGrid(kLoopBars + 4, false);
  GrowTrackTable(kTracks - 1, false);
  char folder[] = "/tmp/corvina-recording-bench-XXXXXX";
  const std::string dir = mkdtemp(folder);
  for (int t = 0; t < kTracks; ++t) {
    const bool loop = t % 2 == 0;
    const std::string file = dir + "/sample" + std::to_string(t) + ".wav";
    WriteSample(file, loop, t);
    TrackRecord& r = Track(t);
    r.Kind = 0;
    r.Enabled = 1;
    std::snprintf(r.FileName, sizeof r.FileName, "%s", file.c_str());
    r.Velocity = 64;
    r.Volume = 90;
    r.LengthInBars = 1;
    r.NoteLengthInSteps = 1;
    int tempo = 0;
    r.LengthFactor = ProbeTrackSample(&r, static_cast<int16_t>(t), 0, &tempo);
    const double length = r.LengthFactor * 12000.0;
    r.SoundLength = length > 0.01 && length < 1.01 ? 1 : static_cast<int32_t>(std::floor(length + 0.5));
    if (loop) {
      r.Steps = 33;
    } else {
      r.Steps = 16;
      r.OnePitch = 1;
      ReserveTrackNotes(t, 8);
      NoteEvent* notes = BlocksOfTrack(t).Notes;
      for (int i = 0; i < 8; ++i) {
        std::memset(&notes[i], 0, sizeof notes[i]);
        notes[i].time = static_cast<uint16_t>(i * 4);
        notes[i].key = 36;
        notes[i].playMark = -1;
        notes[i].playMark2 = -1;
      }
      r.NoteCount = 8;
    }
    for (int b = 0; b < kLoopBars; ++b) SetGridCell(b, t, 1);
  }
  UpdateLastUsedTrack();
  // The recording playback's layout: one count-in bar, then the 16 loop bars.
  RecordingWithSong = 1;
  RecordingPlayback.firstBar = 0;
  RecordingPlayback.lastBar = kLoopBars - 1;
  RecordingPlayback.barCount = kLoopBars;
  RecordingPlayback.countIn = 1;
  ApplyBufferSpeed(0, 1);
  AllocatePlaybackBuffers(kLoopBars + 2, 16);
  SetBarLoopMapping(1, LoopFramesPerBar(), 0, kLoopBars, 1);
  g_built = true;
}

void RenderLoop(benchmark::State& state, bool cold) {
  if (!g_built) BuildSong();
  double seconds = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      FreeAllCacheSlots();
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    RenderRecordingLoopBars();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The goal: the whole loop within one bar at 200 BPM (1.2 s); below 1 it is met.
  state.counters["share_of_a_200_bpm_bar"] = seconds / static_cast<double>(state.iterations()) / 1.2;
  // The loop is really there: the loudest sample of its bars.
  int peak = 0;
  for (int i = 0; i < kLoopBars; ++i) {
    const int16_t* pcm = reinterpret_cast<const int16_t*>(MixBuffers[2 + i].pcm);
    for (int64_t k = 0; pcm && k < LoopFramesPerBar() * 2; ++k) peak = std::max(peak, std::abs(static_cast<int>(pcm[k])));
  }
  state.counters["loop_peak"] = peak;
}

void BM_RecordingLoop16Bars64TracksCold(benchmark::State& state) { RenderLoop(state, true); }
BENCHMARK(BM_RecordingLoop16Bars64TracksCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RecordingLoop16Bars64TracksWarm(benchmark::State& state) { RenderLoop(state, false); }
BENCHMARK(BM_RecordingLoop16Bars64TracksWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
