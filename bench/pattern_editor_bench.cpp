// The pattern editor's costs on the interface thread: painting its 16 rows of a busy 32-step
// pattern (what every step click repaints) and the whole editor, and a Pattern Toolbox fill of 16
// selected bars. The drawing surface only counts the calls, so the figures are the painters' own.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/paint_bench.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/pattern_toolbox.h"
#include "song/song_model.h"
#include "song/track_events.h"

namespace {

int BusyPatternEditor() {
  static int slot = -1;
  if (!MakeBenchSongOnce(0)) return slot;
  TrackRecord& r = Track(0);
  r.Kind = 1;
  r.Enabled = 1;
  r.OnePitch = 1;
  r.Steps = 32;
  r.LengthInBars = 16;
  SongHead.HighestUsedTrack = 0;
  for (int p = 0; p < 16 * 32; p += 2) InsertNoteEvent(0, p, 36, 1);
  OpenPatternEditor(0);
  slot = PatternEditorSlot(FindPatternEditorWindow(0));
  return slot;
}

void BM_PatternEditorRows(benchmark::State& state) {
  const int slot = BusyPatternEditor();
  CountingSurface s;
  for (auto _ : state) DrawPatternEditor(s, slot, PatternPaintRows);
  state.counters["calls"] = static_cast<double>(s.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PatternEditorRows)->Unit(benchmark::kMicrosecond);

void BM_PatternEditorWhole(benchmark::State& state) {
  const int slot = BusyPatternEditor();
  CountingSurface s;
  for (auto _ : state) DrawPatternEditor(s, slot, PatternPaintAll);
  state.counters["calls"] = static_cast<double>(s.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PatternEditorWhole)->Unit(benchmark::kMicrosecond);

void BM_PatternToolboxFill16Bars(benchmark::State& state) {
  BusyPatternEditor();
  std::srand(1);
  for (auto _ : state) FillPatternBars(0, 0, 15, 7);  // "Random 50%"
}
BENCHMARK(BM_PatternToolboxFill16Bars)->Unit(benchmark::kMicrosecond);

}  // namespace
