// The recording's work on each finished bar of a free recording (one second of 16-bit stereo at
// 44100 Hz): measuring a header's peaks (all 32 of them), the AutoCue silence scan's sample
// reads, and the conversions of the modes. Figures: frames per second (the input delivers 44100
// a second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/audio_recording.h"
#include "engine/take_names.h"

namespace {

constexpr uint32_t kFrames = 44100;

std::vector<uint8_t> Bar() {
  std::vector<uint8_t> bar(kFrames * 4);
  for (uint32_t f = 0; f < kFrames; ++f) {
    const int16_t l = static_cast<int16_t>(f * 7), r = static_cast<int16_t>(-static_cast<int32_t>(f) * 3);
    bar[f * 4] = static_cast<uint8_t>(l);
    bar[f * 4 + 1] = static_cast<uint8_t>(l >> 8);
    bar[f * 4 + 2] = static_cast<uint8_t>(r);
    bar[f * 4 + 3] = static_cast<uint8_t>(r >> 8);
  }
  return bar;
}

void BM_MeasureBarPeaks(benchmark::State& state) {
  const std::vector<uint8_t> bar = Bar();
  for (auto _ : state) {
    int32_t l = 0, r = 0;
    MeasurePeaks(bar.data(), static_cast<uint32_t>(bar.size()), 16, false, &l, &r);
    benchmark::DoNotOptimize(l + r);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MeasureBarPeaks);

void BM_SampleScan(benchmark::State& state) {
  const std::vector<uint8_t> bar = Bar();
  for (auto _ : state) {
    int32_t quiet = 0;
    for (uint32_t f = 0; f < kFrames; ++f) quiet += SampleOnSixteenBitScale(bar.data() + f * 4, 0, 16, false) < 200;
    benchmark::DoNotOptimize(quiet);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SampleScan);

void BM_ConvertBar(benchmark::State& state) {
  const std::vector<uint8_t> bar = Bar();
  std::vector<uint8_t> work(bar.size()), scratch(bar.size());
  const int mode = static_cast<int>(state.range(0));
  const bool monoInputs = state.range(1) != 0;
  for (auto _ : state) {
    work = bar;
    uint32_t bytes = static_cast<uint32_t>(work.size());
    ConvertRecordedFrames(work.data(), &bytes, 16, false, mode, monoInputs, scratch.data());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ConvertBar)->Args({InputModeMonoLR, 0})->Args({InputModeMonoL, 0})->Args({InputModeStereo, 1});

}  // namespace
