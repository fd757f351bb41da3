// Painting the note window's grid: a full repaint of a page of 2,000 notes in the large layout
// (73 keys by 4 bars of 32 steps) and the repaint after one note was added, which the per-cell
// cache keeps to the cells that changed. The drawing surface only counts the calls, so the figures
// are the painters' own cost; the note window's test under Wine measures the same two with GDI.
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/profile_store.h"
#include "bench/paint_bench.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/track_events.h"

namespace {

void BusyPage() {
  if (!MakeBenchSongOnce(0)) return;
  // A MIDI track of notes two steps long.
  TrackRecord& r = Track(0);
  r.Steps = 16;
  r.NoteLengthInSteps = 1;
  r.Kind = 1;
  r.Enabled = 1;
  ReserveTrackNotes(0, 2000);
  for (int i = 0; i < 2000; ++i) {
    NoteEvent& n = BlocksOfTrack(0).Notes[i];
    std::memset(&n, 0, sizeof n);
    n.time = static_cast<uint16_t>(i / 4);
    n.key = static_cast<int16_t>(24 + (i % 4) * 6 + (i / 4) % 3);
  }
  r.NoteCount = 2000;
  SongHead.HighestUsedTrack = 0;
  NoteView.largeWanted = 1;
  NoteView.largeBarsAcross = 4;
  LayNoteView(0, 1, true);
}

void BM_NoteViewFullRepaint(benchmark::State& state) {
  BusyPage();
  CountingSurface s;
  for (auto _ : state) {
    NoteCellsPainted = 0;
    DrawNoteGrid(s, 1);
  }
  state.counters["cells"] = NoteCellsPainted;
  state.counters["calls"] = static_cast<double>(s.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NoteViewFullRepaint)->Unit(benchmark::kMillisecond);

void BM_NoteViewOneChange(benchmark::State& state) {
  BusyPage();
  CountingSurface s;
  DrawNoteGrid(s, 1);
  int i = 0;
  for (auto _ : state) {
    // One note in and out again on an otherwise empty key: two cells change each time.
    InsertNoteEvent(0, 64 + (i / 2) % 32, 60, (i & 1) == 0);
    ++i;
    NoteCellsPainted = 0;
    DrawNoteGrid(s, 0);
  }
  state.counters["cells"] = NoteCellsPainted;
}
BENCHMARK(BM_NoteViewOneChange)->Unit(benchmark::kMicrosecond);

}  // namespace
