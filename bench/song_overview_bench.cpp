// The song overview of a full song: 999 tracks over 1000 bars at the smallest zoom, so that every
// cell of the song is on the overview at once (998 rows x 1000 columns). A full repaint (the paint
// message: every look reset) and the repaint after one cell changed, which the look cache keeps to
// that cell. The drawing surface only counts the calls; one main-timer period is 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "base/preferences.h"
#include "bench/paint_bench.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/song_overview.h"
#include "songview/song_view.h"

namespace {

CountingSurface g_overviewSurface(3100, 3100);

void OverviewSong() {
  if (!MakeBenchSongOnce(998)) return;
  ResizeBarGrid(1000, false);
  for (int t = 0; t < MaxTrackCount; ++t) {
    TrackRecord& r = Track(t);
    r.Enabled = 1;
    if (t % 25 == 0) {
      r.Kind = 4;
      std::snprintf(r.FileName, sizeof r.FileName, "Section %d", t / 25 + 1);
      continue;
    }
    if (t % 7 == 3) {
      r.Kind = 3;
      r.SubKind = 2;
      for (int b = 0; b < 1000; b += 3) SetGridCell(b, t, static_cast<int16_t>(128 + (b + t) % 127));
      continue;
    }
    r.Kind = 1;
    std::snprintf(r.FileName, sizeof r.FileName, "sound%d.wav", t);
    if (t % 11 == 0) {
      r.OwnColour = 1;
      r.Colour = static_cast<int32_t>(Rgb(t & 255, 90, 40));
    }
    for (int b = 0; b < 1000; ++b)
      if ((b + t) % 5 != 0) SetGridCell(b, t, static_cast<int16_t>(b % 4 == 0 ? 1 : 2));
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
  ZoomScale = 3;
  NativeOverviewWidth = (1000 + 1) * 3 + 20;
  NativeOverviewHeight = (998 + 1) * 3 + 20;
  NativeOverviewSurface = &g_overviewSurface;
  ToggleSongOverview();
  OverviewFirstTrack = 0;
  OverviewFirstBar = 0;
}

void BM_OverviewFullRepaint(benchmark::State& state) {
  OverviewSong();
  for (auto _ : state) {
    OverviewCellsDrawn = 0;
    PaintOverviewCells(g_overviewSurface, true);
  }
  state.counters["rows"] = OverviewRows;
  state.counters["columns"] = OverviewColumns;
  state.counters["cells"] = OverviewCellsDrawn;
}
BENCHMARK(BM_OverviewFullRepaint)->Unit(benchmark::kMillisecond);

// One sound cell changes between repaints: the pass walks every cell's cache, draws one (and the
// always-drawn effect cells).
void BM_OverviewOneCellRepaint(benchmark::State& state) {
  OverviewSong();
  PaintOverviewCells(g_overviewSurface, true);
  int16_t v = 1;
  for (auto _ : state) {
    v = static_cast<int16_t>(v == 1 ? 2 : 1);
    SetGridCell(500, 501, v);
    OverviewCellsDrawn = 0;
    PaintOverviewCells(g_overviewSurface, false);
  }
  state.counters["cells"] = OverviewCellsDrawn;
}
BENCHMARK(BM_OverviewOneCellRepaint)->Unit(benchmark::kMillisecond);

// The grid painter's call for the one cell it painted.
void BM_OverviewUpdateOneCell(benchmark::State& state) {
  OverviewSong();
  PaintOverviewCells(g_overviewSurface, true);
  int16_t v = 1;
  for (auto _ : state) {
    v = static_cast<int16_t>(v == 1 ? 2 : 1);
    SetGridCell(500, 501, v);
    UpdateOverviewCell(501, 500);
  }
}
BENCHMARK(BM_OverviewUpdateOneCell)->Unit(benchmark::kMicrosecond);

}  // namespace
