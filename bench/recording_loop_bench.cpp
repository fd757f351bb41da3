// The render of the recording playback's loop at the start of note recording: the 16 selected
// bars of the 64-track song of real samples of the whole-song benchmarks (bench/sample_song.h),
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
#include "bench/sample_song.h"

namespace {

constexpr int kLoopBars = 16;
constexpr int kTracks = 64;
bool g_built = false;

void BuildSong() {
  bench_song::BuildSampleSong(kTracks, kLoopBars);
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
