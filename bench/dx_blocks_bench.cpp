// The host's own arithmetic around a DirectX plug-in block, on the audio path: one mix buffer
// (a quarter bar at 120 BPM and 44.1 kHz) split into pieces, converted into the plug-in's scale,
// and its output mixed back wet into dry at a changing level (an effect) or added at the track's
// gains (a soft synth); and the soft synth's note list counted and read for a block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plugins/dx_blocks.h"

namespace {

constexpr int32_t kFrames = 22050;
constexpr int kPerBar = 4;

void BM_DxEffectBlock(benchmark::State& state) {
  std::vector<float> engine(2 * kFrames), plugin(2 * kFrames);
  for (int32_t i = 0; i < 2 * kFrames; ++i) engine[i] = 8000.0f * std::sin(i * 0.01f);
  for (auto _ : state) {
    const DxPieceLayout l = SplitDxBlock(kFrames, kPerBar);
    int32_t at = 0;
    for (int p = 0; p < l.pieces; ++p) {
      const int32_t n = DxPieceFrames(l, p);
      DxFeedStereo(engine.data() + 2 * at, plugin.data() + 2 * at, n);
      at += n;
    }
    float level = 0.0f;
    for (int32_t done = 0; done < kFrames; done += l.chunk) {
      const int32_t n = kFrames - done < l.chunk ? kFrames - done : l.chunk;
      const float next = level < 127.0f ? level + 1.0f : 0.0f;
      DxMixWet(plugin.data() + 2 * done, engine.data() + 2 * done, n, false, level, next);
      level = next;
    }
    benchmark::DoNotOptimize(engine.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DxEffectBlock);

void BM_DxSynthBlock(benchmark::State& state) {
  std::vector<float> engine(2 * kFrames, 0.0f), plugin(2 * kFrames);
  for (int32_t i = 0; i < 2 * kFrames; ++i) plugin[i] = 0.25f * std::sin(i * 0.01f);
  static DxEventList list{};
  list.count = 0;
  for (int i = 0; i < 64; ++i) AddDxEvent(&list, 40 + i % 40, 100, i * 30, 200, 0.5);
  for (auto _ : state) {
    const DxTickRange range = DxBlockTicks(5, kPerBar);
    const int32_t n = CountDxEvents(list, range);
    DxMidiEvent e{};
    for (int32_t i = 0; i < n; ++i) GetDxEvent(list, range, i, &e);
    DxAddSynth(plugin.data(), engine.data(), kFrames, false, 0.8f, 0.7f);
    benchmark::DoNotOptimize(engine.data());
    benchmark::DoNotOptimize(e);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DxSynthBlock);

}  // namespace
