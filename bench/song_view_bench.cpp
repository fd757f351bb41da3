// Painting the arrangement: a full screen of a 999-track song (the paint pass of a 1920 x 1200
// window: every row with its track-list cells and every grid cell), a scroll by one bar (only the
// cells that change) and the scroll to the last rows. The drawing surface only counts the calls,
// so the figures are the painters' own cost; one main-timer period is 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "base/profile_store.h"
#include "bench/paint_bench.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "sequencer/note_lists.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_paint.h"
#include "songview/track_rows.h"

namespace {

void FullSong() {
  if (!MakeBenchSongOnce(998)) return;
  ResizeBarGrid(512, false);
  for (int t = 0; t < MaxTrackCount; ++t) {
    TrackRecord& r = Track(t);
    r.Enabled = 1;
    r.Volume = 100;
    if (t % 25 == 0) {
      r.Kind = 4;
      std::snprintf(r.FileName, sizeof r.FileName, "Section %d", t / 25 + 1);
      continue;
    }
    if (t % 7 == 3) {
      r.Kind = 3;
      r.SubKind = 2;
      for (int b = 0; b < 512; b += 3) GridRow(b)[t] = static_cast<int16_t>(128 + (b + t) % 127);
      continue;
    }
    r.Kind = 1;
    r.Steps = 16;
    std::snprintf(r.Name, sizeof r.Name, "Track number %d", t + 1);
    InsertNoteEvent(t, 0, 24, 1);
    InsertNoteEvent(t, 8, 26, 1);
    for (int b = 0; b < 512; ++b)
      if ((b + t) % 5 != 0) GridRow(b)[t] = static_cast<int16_t>(1 + (b % 4));
  }
  SongHead.HighestUsedTrack = 998;
  RecomputeShownTracks();
  LayoutMetrics m;
  m.desktopWidth = 1920;
  m.windowWidth = 1920;
  m.windowHeight = 1200;
  m.clientWidth = 1912;
  m.clientHeight = 1170;
  ComputeLayout(m, 0);
}

void BM_PaintFullScreen(benchmark::State& state) {
  FullSong();
  FirstVisibleTrack = static_cast<int16_t>(state.range(0));
  FirstVisibleBar = 0;
  CountingSurface s;
  for (auto _ : state) {
    GridCellsPainted = 0;
    PaintMainWindow(s, UiRect{0, 0, 1912, 1170});
    benchmark::DoNotOptimize(s.calls);
  }
  state.counters["rows"] = ShownRows;
  state.counters["bars"] = VisibleBars;
  state.counters["cells"] = GridCellsPainted;
  state.counters["calls"] = static_cast<double>(s.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaintFullScreen)->Arg(0)->Arg(960)->Unit(benchmark::kMillisecond);

void BM_ScrollOneBar(benchmark::State& state) {
  FullSong();
  FirstVisibleTrack = 0;
  FirstVisibleBar = 0;
  CountingSurface s;
  RedrawGrid(s, 1);
  int bar = 0;
  for (auto _ : state) {
    FirstVisibleBar = static_cast<int16_t>(++bar % 400);
    RedrawGrid(s, 0);
  }
}
BENCHMARK(BM_ScrollOneBar)->Unit(benchmark::kMillisecond);

void BM_ScrollOneRow(benchmark::State& state) {
  FullSong();
  FirstVisibleBar = 0;
  CountingSurface s;
  int track = 0;
  for (auto _ : state) {
    const int old = FirstVisibleTrack;
    FirstVisibleTrack = static_cast<int16_t>(++track % 900);
    RedrawAfterVerticalScroll(s, old);
  }
}
BENCHMARK(BM_ScrollOneRow)->Unit(benchmark::kMillisecond);

}  // namespace
