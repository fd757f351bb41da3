// The time-stretch against a reference grain stretcher (SoundTouch's time-stretch, used here only
// as a measuring peer) doing the same job: the same 44.1 kHz stereo loop stretched to the same
// length, all in memory. Each job runs once through ours and once through the reference; the run
// ends with the ratio of their processor times (ours / reference; the goal is at most 0.5).
//
// Also measured: filling one bar's cache slots for a 64-track song (drum and note tracks read
// from WAV files in a memory folder), the File thread's work for a bar.
#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/profile_store.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/open_songs.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/sample_stream_posix.h"
#include "samples/timestretch.h"
#include "sequencer/note_lists.h"

namespace {

constexpr int32_t LoopFrames = 4 * 44100;  // a loop of two bars at 120 BPM (four seconds)

const std::vector<float>& Loop() {
  static const std::vector<float> loop = [] {
    std::vector<float> v(2 * LoopFrames);
    for (int32_t i = 0; i < LoopFrames; ++i) {
      // A chord with a beat envelope, in 16-bit scale.
      const double beat = std::exp(-(i % 11025) / 3000.0);
      v[2 * i] = static_cast<float>(9000 * beat * (std::sin(i * 0.0627) + 0.5 * std::sin(i * 0.0941)));
      v[2 * i + 1] = static_cast<float>(9000 * beat * (std::sin(i * 0.0531) + 0.5 * std::sin(i * 0.0837)));
    }
    return v;
  }();
  return loop;
}

void EnsureSong() {
  static bool made = false;
  if (made) return;
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  SongSettings.SongTempo = 12000;
  made = true;
}

void OursStretch(benchmark::State& state, double stretch) {
  EnsureSong();
  const std::vector<float>& loop = Loop();
  const int32_t N = static_cast<int32_t>(LoopFrames * stretch);
  std::vector<float> out(2 * static_cast<size_t>(N));
  for (auto _ : state) {
    int32_t in = LoopFrames;
    TimestretchFrames(0, loop.data(), N, out.data(), 0.0f, &in, 0, N);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * N);
}

// The reference at its defaults (its own sequence, seek window and overlap choices), tempo set so
// that the output has the same length; fed the whole loop and flushed, as one job.
void ReferenceStretch(benchmark::State& state, double stretch) {
  const std::vector<float>& loop = Loop();
  const int32_t N = static_cast<int32_t>(LoopFrames * stretch);
  std::vector<float> out(2 * static_cast<size_t>(N) + 2 * 44100);
  soundtouch::SoundTouch st;
  st.setSampleRate(44100);
  st.setChannels(2);
  st.setTempo(1.0 / stretch);
  for (auto _ : state) {
    st.clear();
    st.putSamples(loop.data(), LoopFrames);
    st.flush();
    uint32_t got = 0, n = 0;
    while ((n = st.receiveSamples(out.data() + 2 * got, static_cast<uint32_t>(out.size() / 2 - got))) > 0) got += n;
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations() * N);
}

// ---- Filling a bar's slots for 64 tracks ------------------------------------------------------

std::string Folder() {
  static std::string folder = [] {
    char shm[] = "/dev/shm/cache-bench-XXXXXX";
    char tmp[] = "/tmp/cache-bench-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    SetNativeDriveFolder('C', made);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

void Put16(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 16-bit stereo WAV of a second.
std::string MakeWav(const char* name, double hz) {
  std::string data;
  for (int i = 0; i < 44100; ++i) {
    const int v = static_cast<int>(12000 * std::sin(i * hz * 2 * M_PI / 44100) * std::exp(-i / 20000.0));
    Put16(data, static_cast<uint16_t>(v), 2);
    Put16(data, static_cast<uint16_t>(-v), 2);
  }
  std::string fmt;
  Put16(fmt, 1, 2);
  Put16(fmt, 2, 2);
  Put16(fmt, 44100, 4);
  Put16(fmt, 44100 * 4, 4);
  Put16(fmt, 4, 2);
  Put16(fmt, 16, 2);
  std::string body = "WAVEfmt ";
  Put16(body, 16, 4);
  body += fmt + "data";
  Put16(body, static_cast<uint32_t>(data.size()), 4);
  body += data;
  std::string file = "RIFF";
  Put16(file, static_cast<uint32_t>(body.size()), 4);
  file += body;
  const std::string native = Folder() + "/" + name;
  FILE* f = std::fopen(native.c_str(), "wb");
  if (f) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  return std::string("C:\\") + name;
}

// 64 sample tracks: drum hits on 16 steps, note tracks of 16 steps with four keys, some stretched.
void SixtyFourTracks() {
  static bool made = false;
  EnsureSong();
  if (made) return;
  AudioMemoryBudget.store(uint64_t{1} << 40);
  GrowTrackTable(63, false);
  for (int t = 0; t < 64; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "s%02d.wav", t);
    const std::string path = MakeWav(name, 110.0 + 7 * t);
    TrackRecord& r = Track(t);
    r.Kind = 0;
    std::strncpy(r.FileName, path.c_str(), sizeof r.FileName - 1);
    r.Enabled = 1;
    r.Volume = 100;
    r.Steps = 16;
    r.OnePitch = t % 2 == 0 ? 1 : 0;  // drums on the even tracks
    r.TimeStretch = t % 8 == 1 ? 1 : 0;  // some note tracks follow the tempo by stretching
    if (!r.OnePitch) {
      ReserveTrackNotes(t, 4);
      NoteEvent* notes = BlocksOfTrack(t).Notes;
      for (int n = 0; n < 4; ++n) {
        std::memset(&notes[n], 0, sizeof notes[n]);
        notes[n].time = static_cast<uint16_t>(n * 4);
        notes[n].key = static_cast<int16_t>(30 + 3 * n);
      }
      r.NoteCount = 4;
    }
  }
  made = true;
}

void BM_FillBarSlots64Tracks(benchmark::State& state) {
  SixtyFourTracks();
  int64_t frames = 0;
  for (auto _ : state) {
    FreeAllCacheSlots();
    for (int t = 0; t < 64; ++t) benchmark::DoNotOptimize(RenderSampleToCache(static_cast<int16_t>(t), 1, 0));
    state.PauseTiming();
    frames = 0;
    for (const SampleCacheSlot& s : SampleCache)
      if (s.Track.load() >= 0) frames += s.Segment.AllocatedBytes / 8;
    state.ResumeTiming();
  }
  state.counters["slot_frames"] = static_cast<double>(frames);
  state.counters["bar_ms"] = 1000.0 * SamplesPerBar(0) / 44100.0;
  FreeAllCacheSlots();
  CloseAllTrackStreams();
}
BENCHMARK(BM_FillBarSlots64Tracks)->Unit(benchmark::kMillisecond);

struct Job {
  const char* name;
  double stretch;
};
const Job kJobs[] = {{"stretch1.25", 1.25}, {"stretch0.8", 0.8}};

void RegisterJobs() {
  for (const Job& job : kJobs) {
    benchmark::RegisterBenchmark((std::string("Stretch/") + job.name + "/ours").c_str(), OursStretch, job.stretch)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Stretch/") + job.name + "/reference").c_str(), ReferenceStretch,
                                 job.stretch)
        ->Unit(benchmark::kMillisecond);
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
  }
  void PrintRatios() const {
    std::printf("\nours / reference time for the same stretch (goal: at most 0.50)\n");
    for (const auto& [name, time] : times_) {
      const std::string tail = "/ours";
      if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
      const std::string job = name.substr(0, name.size() - tail.size());
      auto ref = times_.find(job + "/reference");
      if (ref == times_.end() || ref->second <= 0) continue;
      std::printf("  %-24s %5.3f\n", job.c_str(), time / ref->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  RegisterJobs();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
