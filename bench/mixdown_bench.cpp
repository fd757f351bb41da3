// The WAV mixdown of a 64-track and a 997-track 32-bar song of real samples on one core: the samples are read
// from WAV files, rendered into the sample cache, every bar of every track mixed, converted to
// 16-bit stereo and written to a WAV file. Reports song seconds per wall second and per second of
// processor time, and the page faults of one mixdown. The MP3 mixdown of the 64-track song goes
// through the encoder library as the export does, beside the WAV mixdown followed by the system's
// MP3 encoder program at the same bit rate and quality.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "base/app_state.h"
#include "samples/mixdown.h"
#include "samples/mp3_encoder.h"
#include "samples/sample_stream.h"
#include "samples/wav_writer.h"
#include "sequencer/note_lists.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"
#include "bench/sample_song.h"

namespace {

constexpr int kBars = 32;
constexpr int kRate = 44100;

std::string g_folder;
int g_tracks = 0;  // the tracks of the song built

void BuildSong(int trackCount) {
  g_tracks = trackCount;
  g_folder = bench_song::BuildSampleSong(trackCount, kBars);
  ExportBitsIndex = 1;
  ExportChannelsIndex = 0;
  ExportWholeBars = 0;
  CacheSizeSetting = 0;  // the smallest budget: the peak memory should stay within it
}

constexpr int kMp3BitRate = 128;

// Loads the encoder library from the build's program folder.
bool LoadBenchEncoder() {
  if (Mp3EncoderLoaded()) return true;
  const std::string library = NLAME_PATH;
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", library.substr(0, library.rfind('/') + 1).c_str());
  LoadMp3Encoder();
  return Mp3EncoderLoaded();
}

// The kinds of job: the WAV mixdown, the MP3 mixdown through the library, the WAV mixdown and
// the encoder program on its file.
enum class MixJob { Wav, Mp3, WavThenEncoderProgram };

// One job on the song of `tracks` tracks per iteration.
void RunMixdown(benchmark::State& state, int tracks, MixJob job);

// One mixdown of the song of `tracks` tracks per iteration.
void WavMixdown(benchmark::State& state, int tracks) { RunMixdown(state, tracks, MixJob::Wav); }

void RunMixdown(benchmark::State& state, int tracks, MixJob job) {
  if (g_tracks != tracks) BuildSong(tracks);
  const std::string out = g_folder + "/mix.wav", mp3 = g_folder + "/mix.mp3";
  if (job != MixJob::Wav && !LoadBenchEncoder()) {
    state.SkipWithError("no encoder library");
    return;
  }
  const std::string program = "lame --quiet -b " + std::to_string(kMp3BitRate) + " -q 2 '" + out + "' '" +
                              g_folder + "/program.mp3'";
  double seconds = 0.0, wall = 0.0, cpu = 0.0, faults = 0.0;
  for (auto _ : state) {
    char path[256];
    std::snprintf(path, sizeof path, "%s", out.c_str());
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    int ok = 0;
    if (job == MixJob::Mp3) {
      std::snprintf(path, sizeof path, "%s", mp3.c_str());
      ok = BeginMp3File(path, kMp3BitRate, 0, nullptr) && MixdownToFile(path, 1);
      ok = EndMp3File() && ok;
    } else {
      ok = MixdownToFile(path, 0);
      // The program's time is the children's: counted in the wall time.
      if (ok && job == MixJob::WavThenEncoderProgram) ok = std::system(program.c_str()) == 0;
    }
    getrusage(RUSAGE_SELF, &after);
    cpu += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    faults += static_cast<double>(after.ru_minflt - before.ru_minflt);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      state.SkipWithError("the mixdown failed");
      break;
    }
    // The song's length: the frames of its bars (a WAV mix leaves a silent end out).
    seconds += job == MixJob::Mp3 ? static_cast<double>(kBars + 1) * bench_song::kBarFrames / kRate : [&] {
      FILE* f = std::fopen(out.c_str(), "rb");
      std::fseek(f, 0, SEEK_END);
      const long bytes = std::ftell(f);
      std::fclose(f);
      return static_cast<double>(bytes - WavHeaderBytes) / 4.0 / kRate;
    }();
  }
  state.counters["song_s_per_wall_s"] = wall > 0 ? seconds / wall : 0.0;
  // The same against the processor time, which a loaded machine leaves steady.
  state.counters["song_s_per_cpu_s"] = cpu > 0 ? seconds / cpu : 0.0;
  state.counters["song_s"] = seconds / static_cast<double>(state.iterations());
  // Memory first touched by the job (page faults, costly on a loaded machine): fresh blocks
  // where kept ones would serve.
  state.counters["page_faults"] = faults / static_cast<double>(state.iterations());
  // The process's peak resident memory so far, beside the cache's budget that the job computed.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["budget_MB"] = static_cast<double>(AudioMemoryBudget.load()) / 1048576.0;
}

void BM_WavMixdown64Tracks32Bars(benchmark::State& state) { WavMixdown(state, 64); }
BENCHMARK(BM_WavMixdown64Tracks32Bars)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_Mp3Mixdown64Tracks32Bars(benchmark::State& state) { RunMixdown(state, 64, MixJob::Mp3); }
BENCHMARK(BM_Mp3Mixdown64Tracks32Bars)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_WavMixdownThenEncoderProgram64Tracks32Bars(benchmark::State& state) {
  RunMixdown(state, 64, MixJob::WavThenEncoderProgram);
}
BENCHMARK(BM_WavMixdownThenEncoderProgram64Tracks32Bars)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Nearly the whole track table, every track sounding in every bar (run it alone for its own
// peak memory: --benchmark_filter=997).
void BM_WavMixdown997Tracks32Bars(benchmark::State& state) { WavMixdown(state, 997); }
BENCHMARK(BM_WavMixdown997Tracks32Bars)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
