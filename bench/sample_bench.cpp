// The sample resamplers against a reference linear converter (libsamplerate's SRC_LINEAR) doing
// the same job: the same stereo input, the same ratio, the same number of output frames, all in
// memory. Each job runs once through ours and once through the reference, and the run ends with
// the ratio of their processor times for every pair (ours / reference; below 1 is faster). The
// processor time keeps the ratio steady on a loaded machine.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "samples/sample_convert.h"

namespace {

constexpr int32_t SourceFrames = 1 << 16;

const std::vector<float>& FloatSource() {
  static const std::vector<float> source = [] {
    std::vector<float> v(2 * SourceFrames);
    for (int32_t i = 0; i < SourceFrames; ++i) {
      v[2 * i] = static_cast<float>(20000.0 * std::sin(i * 0.0123));
      v[2 * i + 1] = static_cast<float>(15000.0 * std::sin(i * 0.0071 + 1.0));
    }
    return v;
  }();
  return source;
}

const std::vector<int16_t>& ShortSource() {
  static const std::vector<int16_t> source = [] {
    std::vector<int16_t> v(2 * SourceFrames);
    const std::vector<float>& f = FloatSource();
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(f[i]);
    return v;
  }();
  return source;
}

// Output frames a read-step of `ratio` gives from the whole source.
int32_t OutputFrames(double ratio) { return static_cast<int32_t>((SourceFrames - 2) / ratio); }

double RatioOfSemitones(double semitones) { return std::pow(2.0, semitones / 12.0); }

// ---- Ours ----

void OursFloatPitch(benchmark::State& state, double semitones) {
  const std::vector<float>& source = FloatSource();
  const int32_t frames = OutputFrames(RatioOfSemitones(semitones));
  std::vector<float> dest(2 * static_cast<size_t>(frames));
  for (auto _ : state) {
    int32_t produced = 0;
    ResampleFramesFloat(source.data(), SourceFrames, dest.data(), frames, semitones, &produced, 0, 0, 0, nullptr);
    benchmark::DoNotOptimize(dest.data());
    benchmark::DoNotOptimize(produced);
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

void OursShortRatio(benchmark::State& state, double ratio) {
  const std::vector<int16_t>& source = ShortSource();
  const int32_t frames = OutputFrames(ratio);
  std::vector<int16_t> dest(2 * static_cast<size_t>(frames));
  for (auto _ : state) {
    int32_t produced = 0;
    ResampleFrames16(source.data(), SourceFrames, dest.data(), frames, ratio, &produced, 2);
    benchmark::DoNotOptimize(dest.data());
    benchmark::DoNotOptimize(produced);
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

// ---- The reference ----

struct Converter {
  SRC_STATE* state;
  Converter() {
    int error = 0;
    state = src_new(SRC_LINEAR, 2, &error);
  }
  ~Converter() { src_delete(state); }
};

// One whole conversion of `input` into `frames` output frames: the reference's ratio is output
// frames per input frame, the inverse of our read step.
void ReferenceConvert(SRC_STATE* state, const float* input, float* output, int32_t frames, double ratio) {
  src_reset(state);
  SRC_DATA data{};
  data.data_in = input;
  data.data_out = output;
  data.input_frames = SourceFrames;
  data.output_frames = frames;
  data.src_ratio = 1.0 / ratio;
  data.end_of_input = 0;
  src_process(state, &data);
  benchmark::DoNotOptimize(data.output_frames_gen);
}

void ReferenceFloatPitch(benchmark::State& state, double semitones) {
  const double ratio = RatioOfSemitones(semitones);
  const std::vector<float>& source = FloatSource();
  const int32_t frames = OutputFrames(ratio);
  std::vector<float> dest(2 * static_cast<size_t>(frames));
  Converter converter;
  for (auto _ : state) {
    ReferenceConvert(converter.state, source.data(), dest.data(), frames, ratio);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

// The reference works in floats: 16-bit frames go through its own conversions both ways.
void ReferenceShortRatio(benchmark::State& state, double ratio) {
  const std::vector<int16_t>& source = ShortSource();
  const int32_t frames = OutputFrames(ratio);
  std::vector<float> in(2 * SourceFrames), out(2 * static_cast<size_t>(frames));
  std::vector<int16_t> dest(2 * static_cast<size_t>(frames));
  Converter converter;
  for (auto _ : state) {
    src_short_to_float_array(source.data(), in.data(), 2 * SourceFrames);
    ReferenceConvert(converter.state, in.data(), out.data(), frames, ratio);
    src_float_to_short_array(out.data(), dest.data(), 2 * frames);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

// Jobs: pitch up (forward), pitch down (backward, in place safe), and 16-bit by a plain ratio.
struct Job {
  const char* name;
  double value;
};
const Job kPitchJobs[] = {{"up7", 7.0}, {"down5", -5.0}, {"up12", 12.0}, {"down12", -12.0}};
const Job kRatioJobs[] = {{"ratio1.0884", 48000.0 / 44100.0}, {"ratio0.91875", 44100.0 / 48000.0}};

void RegisterJobs() {
  for (const Job& job : kPitchJobs) {
    benchmark::RegisterBenchmark((std::string("FloatPitch/") + job.name + "/ours").c_str(), OursFloatPitch, job.value);
    benchmark::RegisterBenchmark((std::string("FloatPitch/") + job.name + "/reference").c_str(), ReferenceFloatPitch,
                                 job.value);
  }
  for (const Job& job : kRatioJobs) {
    benchmark::RegisterBenchmark((std::string("ShortRatio/") + job.name + "/ours").c_str(), OursShortRatio, job.value);
    benchmark::RegisterBenchmark((std::string("ShortRatio/") + job.name + "/reference").c_str(), ReferenceShortRatio,
                                 job.value);
  }
}

// The console report, remembering each run's time per iteration for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
      frames_[run.benchmark_name()] = run.counters.count("items_per_second") ? run.counters.at("items_per_second").value : 0;
    }
  }
  void PrintRatios() const {
    std::printf("\nours / reference time for the same work (goal: at most 1.20)\n");
    for (const auto& [name, time] : times_) {
      const std::string tail = "/ours";
      if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
      const std::string job = name.substr(0, name.size() - tail.size());
      auto ref = times_.find(job + "/reference");
      if (ref == times_.end() || ref->second <= 0) continue;
      std::printf("  %-24s %5.2f   (ours %6.1f M frames/s, reference %6.1f M frames/s)\n", job.c_str(),
                  time / ref->second, frames_.at(name) / 1e6, frames_.at(job + "/reference") / 1e6);
    }
  }

 private:
  std::map<std::string, double> times_, frames_;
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
