// The output layer's work on each mix buffer: summing a "<Share Device 1>" slot into slot 1, the
// seam smoothing and the fade at a stop, over a buffer of an eighth of a bar at 120 BPM and
// 44100 Hz (11025 frames). Figures: frames per second (the device consumes 44100 a second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/output_devices.h"

namespace {

constexpr int64_t kFrames = 11025;

template <typename T>
std::vector<T> Block(T value) {
  return std::vector<T>(static_cast<size_t>(kFrames) * 2, value);
}

void BM_ShareSum16(benchmark::State& state) {
  auto dst = Block<int16_t>(12000), src = Block<int16_t>(-3000);
  for (auto _ : state) {
    SumSharedSamples(reinterpret_cast<uint8_t*>(dst.data()), reinterpret_cast<const uint8_t*>(src.data()),
                     kFrames * 2, 16, false);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ShareSum16);

void BM_ShareSumFloat(benchmark::State& state) {
  auto dst = Block<float>(12000.0f), src = Block<float>(-3000.0f);
  for (auto _ : state) {
    SumSharedSamples(reinterpret_cast<uint8_t*>(dst.data()), reinterpret_cast<const uint8_t*>(src.data()),
                     kFrames * 2, 32, true);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ShareSumFloat);

void BM_ShareSum24(benchmark::State& state) {
  std::vector<uint8_t> dst(static_cast<size_t>(kFrames) * 6, 0x20), src(static_cast<size_t>(kFrames) * 6, 0x10);
  for (auto _ : state) {
    SumSharedSamples(dst.data(), src.data(), kFrames * 2, 24, false);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ShareSum24);

// The seam: 100 frames out of one buffer and 100 into the next.
void BM_SeamSmoothing16(benchmark::State& state) {
  auto block = Block<int16_t>(12000);
  for (auto _ : state) {
    ScaleFrames(reinterpret_cast<uint8_t*>(block.data()), kFrames - 100, 100, 99, -1, 100, 16, false);
    ScaleFrames(reinterpret_cast<uint8_t*>(block.data()), 0, 100, 1, 1, 100, 16, false);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_SeamSmoothing16);

void BM_StopFadeFloat(benchmark::State& state) {
  auto block = Block<float>(12000.0f);
  for (auto _ : state) {
    FadeOutFrames(reinterpret_cast<uint8_t*>(block.data()), 1000, 500, 32, true);
    SilenceFrames(reinterpret_cast<uint8_t*>(block.data()), 1500, kFrames - 1500, 32);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_StopFadeFloat);

}  // namespace
