// Note insertion and range search over a full song: 999 tracks of 31,999 notes each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "base/profile_store.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "sequencer/note_lists.h"

namespace {

bool g_song_filled = false;

void NewSong() {
  if (TrackTable) FreeSongMemory();
  g_song_filled = false;
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  GrowTrackTable(998, false);
  for (int t = 0; t < MaxTrackCount; ++t) Track(t).Kind = 1;
}

// Fills a track by inserting its notes one by one at even times (each at the end of the list).
void FillTrack(int t) {
  for (int i = 0; i < MaxTrackNotes; ++i) InsertNoteEvent(t, i * 2, i % 73, 1);
}

// The whole song filled once, for the searches; each list is reserved whole first.
void FullSong() {
  if (g_song_filled) return;
  NewSong();
  for (int t = 0; t < MaxTrackCount; ++t) {
    ReserveTrackNotes(t, MaxTrackNotes);
    FillTrack(t);
  }
  g_song_filled = true;
}

// 31,999 notes appended to one empty track: the list grows 16 notes at a time.
void BM_InsertAppending(benchmark::State& state) {
  NewSong();
  for (auto _ : state) {
    ClearTrackNotes(0);
    FillTrack(0);
    benchmark::DoNotOptimize(Track(0).NoteCount);
  }
  state.SetItemsProcessed(state.iterations() * MaxTrackNotes);
  FreeSongMemory();
}
BENCHMARK(BM_InsertAppending)->Unit(benchmark::kMillisecond);

// One note inserted at a random time into a track that holds 31,998 notes, then removed again.
void BM_InsertIntoFullTrack(benchmark::State& state) {
  NewSong();
  for (int i = 0; i < MaxTrackNotes - 1; ++i) InsertNoteEvent(0, i * 2, 0, 1);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> time(0, (MaxTrackNotes - 1) * 2);
  for (auto _ : state) {
    int at = time(rng) | 1;  // odd: always a new note
    benchmark::DoNotOptimize(InsertNoteEvent(0, at, 1, 1));
    InsertNoteEvent(0, at, 1, 0);
  }
  state.SetItemsProcessed(state.iterations());
  FreeSongMemory();
}
BENCHMARK(BM_InsertIntoFullTrack);

// Filling all 999 tracks with 31,999 notes each (about 32 million inserts into reserved lists).
void BM_FillSong(benchmark::State& state) {
  for (auto _ : state) {
    g_song_filled = false;
    FullSong();
  }
  state.SetItemsProcessed(state.iterations() * MaxTrackCount * MaxTrackNotes);
}
BENCHMARK(BM_FillSong)->Unit(benchmark::kMillisecond)->Iterations(1);

// The notes of one bar (32 steps) of a random track of the full song.
void BM_FindNoteRange(benchmark::State& state) {
  FullSong();
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> track(0, MaxTrackCount - 1);
  std::uniform_int_distribution<int> bar(0, (MaxTrackNotes * 2) / 32 - 1);
  int64_t found = 0;
  for (auto _ : state) {
    int first = 0, stop = 0;
    int b = bar(rng);
    FindNoteRange(track(rng), b * 32, b * 32 + 31, &first, &stop);
    found += stop - first;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
  state.counters["notes_per_range"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindNoteRange);

// The same search on tracks of growing size: the time must grow with the logarithm.
void BM_FindNoteRangeBySize(benchmark::State& state) {
  NewSong();
  int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) InsertNoteEvent(0, i * 2, 0, 1);
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> at(0, n * 2);
  for (auto _ : state) {
    int first = 0, stop = 0;
    int s = at(rng);
    FindNoteRange(0, s, s + 1, &first, &stop);
    benchmark::DoNotOptimize(first);
  }
  state.SetComplexityN(n);
  FreeSongMemory();
}
BENCHMARK(BM_FindNoteRangeBySize)->RangeMultiplier(4)->Range(16, 16384)->Arg(MaxTrackNotes)->Complexity(benchmark::oLogN);

}  // namespace
