// The wave editor on a 10-minute stereo sample (16-bit, 44100 Hz, 26,460,000 frames) at full
// zoom-out over 1,900 columns: folding every frame into the column peaks, painting every column
// from the peaks (the paint message, a zoom switch back to a cached view), the view read back from
// the peak cache, and the first read of the file bar by bar (with the millisecond the reader
// yields before each bar). One main-timer period is 50 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "bench/paint_bench.h"
#include "engine/transport_timing.h"
#include "samples/wave_editor.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"

namespace {

constexpr int64_t kFrames = 44100LL * 600;
constexpr int kColumns = 1900;

CountingSurface g_waveSurface(2000, 400);
int g_windowStandIn = 0;
WindowHandle MakeStandIn(int, int, int, int) { return &g_windowStandIn; }

void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A 16-bit stereo WAV of a slow sweep, written once.
std::string LongWavFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = "/tmp/corvina_wave_editor_bench.wav";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path;
  const uint32_t data = static_cast<uint32_t>(kFrames * 4);
  std::string h = "RIFF";
  PutLe(h, 36 + data, 4);
  h += "WAVEfmt ";
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);
  PutLe(h, 2, 2);
  PutLe(h, 44100, 4);
  PutLe(h, 44100 * 4, 4);
  PutLe(h, 4, 2);
  PutLe(h, 16, 2);
  h += "data";
  PutLe(h, data, 4);
  std::fwrite(h.data(), 1, h.size(), f);
  std::vector<int16_t> block(2 * 44100);
  for (int64_t at = 0; at < kFrames; at += 44100) {
    for (int i = 0; i < 44100; ++i) {
      const int16_t v = static_cast<int16_t>(12000 * std::sin(static_cast<double>(at + i) * 0.01));
      block[2 * static_cast<size_t>(i)] = v;
      block[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(-v);
    }
    std::fwrite(block.data(), 4, 44100, f);
  }
  std::fclose(f);
  return path;
}

// The editor open on a track of the long sample, as wide as the columns.
void OpenLongSample() {
  static bool open = false;
  if (open) return;
  open = true;
  MakeBenchSongOnce(2);
  CreatePrivateHeaps();
  TrackRecord& r = Track(0);
  r.Kind = 0;
  r.Enabled = 1;
  std::snprintf(r.FileName, sizeof r.FileName, "%s", LongWavFile().c_str());
  SongSettings.BarWidth = 64;
  RowsAbovePanes = 30;
  ShownRows = 30;
  SetWaveEditorWindowMaker(MakeStandIn);
  OpenWaveEditor(0);
  // The layout chose the visible bars from its own window size: the pane is as wide as wanted.
  WaveView.width = kColumns;
  WaveView.peaks.Clear(kColumns);
  SetWaveEditorRange(1);
}

std::vector<int16_t>& InterleavedFrames() {
  static std::vector<int16_t> frames;
  if (frames.empty()) {
    frames.resize(static_cast<size_t>(kFrames) * 2);
    for (int64_t i = 0; i < kFrames; ++i) {
      const int16_t v = static_cast<int16_t>(12000 * std::sin(static_cast<double>(i) * 0.01));
      frames[2 * static_cast<size_t>(i)] = v;
      frames[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(-v);
    }
  }
  return frames;
}

void BM_WavePeaksOfTenMinutes(benchmark::State& state) {
  const std::vector<int16_t>& frames = InterleavedFrames();
  WavePeakRows rows;
  for (auto _ : state) {
    rows.Clear(kColumns);
    // Bar by bar, as the reader hands them over.
    for (int64_t at = 0; at < kFrames; at += 88200) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(88200, kFrames - at));
      FoldWavePeaks(rows, kColumns, frames.data() + 2 * at, n, at, kFrames, true);
    }
    benchmark::DoNotOptimize(rows.row[0].data());
  }
  state.counters["frames"] = static_cast<double>(kFrames);
}
BENCHMARK(BM_WavePeaksOfTenMinutes)->Unit(benchmark::kMillisecond);

void BM_WaveformPaintAllColumns(benchmark::State& state) {
  OpenLongSample();
  for (auto _ : state) {
    g_waveSurface.calls = 0;
    DrawWaveform(g_waveSurface, 0, WaveView.width - 1, true);
  }
  state.counters["columns"] = WaveView.width;
  state.counters["calls"] = static_cast<double>(g_waveSurface.calls);
}
BENCHMARK(BM_WaveformPaintAllColumns)->Unit(benchmark::kMillisecond);

// A zoom switch back to the whole sample: the file is opened for its length, the peaks come from
// the cache and every column is painted.
void BM_WaveViewFromCache(benchmark::State& state) {
  OpenLongSample();
  NativeWaveEditorSurface = &g_waveSurface;
  for (auto _ : state) SetWaveEditorRange(0);
  NativeWaveEditorSurface = nullptr;
  state.counters["viewFrames"] = WaveView.viewLength;
}
BENCHMARK(BM_WaveViewFromCache)->Unit(benchmark::kMillisecond);

// The first read: 300 bars of the file rendered, folded and painted as they come.
void BM_WaveViewFirstRead(benchmark::State& state) {
  OpenLowerPane = PaneNone;
  OpenLongSample();
  NativeWaveEditorSurface = &g_waveSurface;
  for (auto _ : state) SetWaveEditorRange(1);
  NativeWaveEditorSurface = nullptr;
}
BENCHMARK(BM_WaveViewFirstRead)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
