/*
 * Writes and removes runs of sound in a track's grid column, where a run is stored as 1, 2, 3 and
 * so on up to its length, 0 is an empty bar and -2 a stop marker. Placement goes through
 * PlaceSoundOfLength, which makes room first and then lets PlaceRun change the cells; the relay
 * functions rebuild a column through it when the sound's length changes. While a live edit copy
 * stands for a track, placement and relaying work on that copy instead of the grid. The rest opens
 * gaps in the track table, moving records under the model locks, and estimates a sound's tempo
 * from its length.
 */
#include "songview/sound_placement.h"

#include <cstring>

#include "browser/playlist.h"
#include "browser/track_length.h"
#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "engine/playback.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "songview/grid_cells.h"
#include "songview/pointer_input.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

namespace {

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount; }

// One track's column: the grid (a cell every GridCellsPerBar) or the live edit copy.
struct Column {
  int16_t* base;
  int stride;
  // The index is widened before the multiplication. For track 3 in the grid, bar 2 is the cell at
  // 2 * GridCellsPerBar + 3.
  int16_t& operator[](int bar) const { return base[static_cast<ptrdiff_t>(bar) * stride]; }
};

// Take a fresh Column after anything that can grow the grid or the live copy, since the pointer
// belongs to the storage of the moment.
Column ColumnOf(int track) {
  if (LiveEditRow.cells && LiveEditRow.track == track) return {LiveEditRow.cells, 1};
  return {BarGrid + track, GridCellsPerBar};
}

// The bars of a track's column that may be written: the grid's, and no more than the live copy
// holds while it stands for the column.
int ColumnBars(int track) {
  if (LiveEditRow.cells && LiveEditRow.track == track)
    return LiveEditRow.capacity < SongHead.BarCount ? LiveEditRow.capacity : SongHead.BarCount;
  return SongHead.BarCount;
}

// Places or removes a run of length L at bar b (the grid already has room).
void PlaceRun(const Column& col, int b, int L, int bars) {
  // Works as a toggle: a run start or a stop marker at b is removed, anything else gets a new run.
  // Placing 4 bars at bar 2 of 1 2 3 4 cuts the old run and gives 1 2 1 2 3 4.
  int16_t cell = col[b];
  if (cell != 1 && cell != -2) {
    for (int i = 0; i < L && b + i < bars; ++i) {
      // The next run start or stop marker ends the new run early, so later placements survive.
      if (i > 0 && (col[b + i] == 1 || col[b + i] == -2)) break;
      col[b + i] = static_cast<int16_t>(i + 1);
    }
    return;
  }
  // Removing: the run before b, when it was cut here, goes on to its natural end.
  int c = 0;
  // Undoing the cut in 1 2 1 2 3 4 at bar 2 with L = 4: the cell before holds 2, so c starts at 3
  // and the loop writes 3 4 0 0, which restores the run of four.
  if (b > 0 && col[b - 1] >= 1 && col[b - 1] <= L - 1) c = col[b - 1] + 1;
  for (int i = b; i < b + L && i < bars; ++i) {
    if (i > b && (col[i] == 1 || col[i] == -2)) break;
    col[i] = static_cast<int16_t>(c);
    c = (c != 0 && c < L) ? c + 1 : 0;
  }
}

// Returns 1 when a run was removed as well as when one was placed, and 0 only when nothing was
// changed in the column.
int PlaceSoundOfLength(int bar, int track, int L) {
  if (!ValidTrack(track) || bar < 0) return 0;
  if (L < 1) L = 1;
  // The live copy of the column grows with the grid, so that the run has room in both.
  const bool live = LiveEditRow.cells && LiveEditRow.track == track;
  // The grid is resized first, because the live copy then grows to the new BarCount.
  if ((SongHead.BarCount < bar + L + 2 && !ResizeBarGrid(bar + L + 2, true)) ||
      (live && !GrowLiveEditRow(SongHead.BarCount))) {
    ShowAppMessage(MainWindow, "Cannot place sample here\nnot enough memory!", "Out of Memory",
                   MessageOk | MessageIconStop);
    return 0;
  }
  // Checked again after growing, as the cells that may be written are limited by the smaller of
  // grid and live copy.
  if (bar >= ColumnBars(track)) return 0;
  PlaceRun(ColumnOf(track), bar, L, ColumnBars(track));
  MarkSongModified();
  if (IsPlaylistWindowOpen()) UpdateSongLength();
  return 1;
}

void RedrawTrackCells(int track) {
  int last = SongHead.BarCount;
  for (int b = 0; b < last; ++b) DrawGridCell(b, track, nullptr);
}

// Re-lays every run of a track for a run length n. keepStarts keeps run starts inside the old
// run; roundTo (0 when not rounding) keeps a run whose first roundTo bars were cut short.
void RelayRuns(int track, int n, bool keepStarts, int roundTo) {
  if (n < 1) n = 1;
  // Counted once, so bars added by the placements below are not visited.
  const int bars = ColumnBars(track);
  for (int i = 0; i < bars; ++i) {
    Column col = ColumnOf(track);
    int16_t cell = col[i];
    // Clears leftovers: a cell beyond the new length, or one that doesn't continue the cell before
    // it. Cutting 1 2 3 4 to n = 2 leaves 1 2 0 0.
    if ((cell > n && cell != -2) || (i > 0 && cell > 1 && cell != col[i - 1] + 1)) {
      col[i] = 0;
      continue;
    }
    if (cell != 1) continue;
    // The start must be emptied first, or PlaceRun would take the 1 as a request to remove the
    // run.
    col[i] = 0;
    int clearFrom = 1;
    bool clear = true;
    bool keep = keepStarts;
    if (roundTo > 0) {
      // A cell below 2 within the first roundTo bars means the run was cut short there, and then
      // none of the cells after it are cleared.
      for (int k = 1; k < roundTo && i + k < bars; ++k)
        if (col[i + k] < 2) clear = false;
      clearFrom = roundTo;
      // For n of 2, 4, 8 or 16, run starts inside the new length are swallowed. With roundTo 4 and
      // n = 8, the cells 1 2 3 4 1 2 3 4 become one run from 1 to 8.
      keep = !(n == 2 || n == 4 || n == 8 || n == 16);
    }
    if (clear)
      for (int k = clearFrom; k < n && i + k < bars; ++k) {
        int16_t v = col[i + k];
        // Stop markers survive in every case, and PlaceRun then ends the run at them.
        if (v == -2 || (keep && v == 1)) continue;
        col[i + k] = 0;
      }
    PlaceSoundOfLength(i, track, n);
  }
}

}  // namespace

int TrackSoundBars(int track) {
  if (!ValidTrack(track)) return 1;
  const TrackRecord& r = Track(track);
  // Steps above 32 hold a length in whole bars: 33 is one bar, 36 is four. Kind 3 uses Steps
  // differently and takes LengthInBars.
  if (r.Steps >= 33 && r.Kind != 3) return r.Steps - 32;
  return r.LengthInBars;
}

int EnsureBarsForTrackSound(int track, int bar) {
  // Uses the same margin of two bars as PlaceSoundOfLength, so a placement at this bar afterwards
  // needs no resize.
  int need = bar + TrackSoundBars(track) + 2;
  if (SongHead.BarCount >= need) return 1;
  return ResizeBarGrid(need, true) ? 1 : 0;
}

int PlaceSound(int bar, int track) { return PlaceSoundOfLength(bar, track, TrackSoundBars(track)); }

int PlaceSoundAndRedraw(void* hdc, int bar, int track) {
  int placed = PlaceSound(bar, track);
  if (placed == 1) {
    int L = TrackSoundBars(track);
    // Also right after a removal, which can change up to L cells from bar on.
    for (int b = bar; b < bar + L && b < SongHead.BarCount; ++b) DrawGridCell(b, track, hdc);
  }
  return placed;
}

void RelayTrackSoundCells(int track) {
  if (!ValidTrack(track) || Track(track).SingleBarEdit) return;
  int L = TrackSoundBars(track);
  // The limit is read on each pass because PlaceSound can grow the grid.
  for (int i = 0; i < ColumnBars(track); ++i) {
    Column col = ColumnOf(track);
    if (col[i] > L && col[i] != -2) {
      col[i] = 0;
    } else if (col[i] == 1) {
      // Emptied first so that PlaceSound lays the run again instead of removing it.
      col[i] = 0;
      PlaceSound(i, track);
    }
  }
  RedrawTrackCells(track);
  ApplyTrackChange(static_cast<int16_t>(track));
}

void RelayTrackSoundCellsTo(int track, int length, int keepStarts) {
  if (!ValidTrack(track) || Track(track).SingleBarEdit) return;
  RelayRuns(track, length, keepStarts != 0, 0);
  ApplyTrackChange(static_cast<int16_t>(track));
  RedrawTrackCells(track);
}

void RelayTrackSoundCellsRounded(int track, int length, int oldLength) {
  if (!ValidTrack(track) || Track(track).SingleBarEdit) return;
  // Rounds the old length down to 8, 4, 2 or 1, so 6 gives 4.
  int k = oldLength >= 8 ? 8 : oldLength >= 4 ? 4 : oldLength >= 2 ? 2 : 1;
  RelayRuns(track, length, false, k);
  ApplyTrackChange(static_cast<int16_t>(track));
  RedrawTrackCells(track);
}

void SetStopCell(int track, int bar) {
  if (!ValidTrack(track) || bar < 0) return;
  SetGridCell(bar, track, -2);
  if (bar >= SongHead.BarCount) return;
  DrawGridCell(bar, track, nullptr);
  for (int b = bar + 1; b < SongHead.BarCount; ++b) {
    int16_t v = GridRow(b)[track];
    // Clears what is left of the run that the stop cuts, and stop markers directly after it, up to
    // the first empty bar or run start. A stop on the second bar of 1 2 3 4 gives 1 -2 0 0.
    if (!(v > 1 || v == -2)) break;
    GridRow(b)[track] = 0;
    DrawGridCell(b, track, nullptr);
  }
  ApplyTrackChange(static_cast<int16_t>(track));
}

void SetGridCellAndRedraw(int track, int bar, int16_t value) {
  if (!ValidTrack(track)) return;
  SetGridCell(bar, track, value);
  DrawGridCell(bar, track, nullptr);
  int owner = FindOwnerTrack(static_cast<int16_t>(track));
  // Without an owner track there is no single track to prepare again, so all of them are.
  if (owner >= 0)
    ReprepareTrackAhead(static_cast<int16_t>(owner));
  else
    ReprepareAllAhead(0);
}

int TrackHasGridCells(int track) {
  if (!ValidTrack(track)) return 0;
  // A stop marker counts as a cell too.
  for (int b = 0; b < SongHead.BarCount; ++b)
    if (GridRow(b)[track] != 0) return 1;
  return 0;
}

namespace {

int CountFreeTracks(int from, int count) {
  int free = 0;
  for (int t = from; t < count; ++t)
    if (!IsTrackUsed(t)) ++free;
  return free;
}

bool FreeRunAt(int position, int n) {
  for (int t = position; t < position + n; ++t)
    if (t >= SongHead.TrackCount || IsTrackUsed(t)) return false;
  return true;
}

bool LastSlotsInUse(int n) {
  // A used track in these slots would be pushed off the end of the table by a move of n.
  for (int t = MaxTrackCount - n; t < MaxTrackCount; ++t)
    if (IsTrackUsed(t)) return true;
  return false;
}

// The table size InsertEmptyTracks grows to first.
int NeededTrack(int position, int n) {
  // With track 9 the highest used and n = 2, position 4 needs 11, while position 20 lies beyond
  // the used tracks and needs 22.
  int cover = SongHead.HighestUsedTrack + n;
  if (position > SongHead.HighestUsedTrack) cover = position + n;
  return cover;
}

}  // namespace

// Goes through the same tests as InsertEmptyTracks on the table size it would reach, but grows and
// moves nothing. Keep the two in step.
int HasRoomForEmptyTracks(int position, int n) {
  if (position < 0 || n <= 0 || position + n > MaxTrackCount) return 0;
  UpdateLastUsedTrack();
  // The table as InsertEmptyTracks would grow it: the slots it adds are free.
  int count = NeededTrack(position, n) + 2;
  if (count > MaxTrackCount) count = MaxTrackCount;
  if (count < SongHead.TrackCount) count = SongHead.TrackCount;
  auto isFree = [](int t) { return t >= SongHead.TrackCount || !IsTrackUsed(t); };
  int free = 0;
  bool usedBelow = false;
  for (int t = position; t < count; ++t) {
    if (isFree(t))
      ++free;
    else
      usedBelow = true;
  }
  if (free < n) return 0;
  if (LastSlotsInUse(n)) {
    for (int t = position; t < position + n; ++t)
      if (t >= count || !isFree(t)) return 0;
    return 1;
  }
  return !usedBelow || SongHead.HighestUsedTrack + n < count ? 1 : 0;
}

int InsertEmptyTracks(int position, int n) {
  if (position < 0 || n <= 0 || position + n > MaxTrackCount) return 0;
  // HighestUsedTrack must be current before NeededTrack and the checks below read it.
  UpdateLastUsedTrack();
  GrowTrackTable(NeededTrack(position, n), false);
  if (CountFreeTracks(position, SongHead.TrackCount) < n) return 0;
  // Nothing can be moved down here, so the call succeeds only if the n slots at position are empty
  // already.
  if (LastSlotsInUse(n)) return FreeRunAt(position, n) ? 1 : 0;
  // The table must hold every used track after the move; when it could not grow, nothing moves.
  bool anyUsedBelow = false;
  for (int t = position; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t)) anyUsedBelow = true;
  if (anyUsedBelow && SongHead.HighestUsedTrack + n >= SongHead.TrackCount) return 0;

  ModelLocks.lockMixer(-1);
  ModelLocks.lockFile(-1);
  ModelLocks.lockPreviews(0);
  // Runs from the bottom up so that each record leaves its slot before another is moved into it.
  // With 10 tracks, n = 2 and position 3, track 7 goes to 9 first and track 3 to 5 last.
  for (int t = SongHead.TrackCount - 1 - n; t >= position; --t)
    MoveTrackRecord(static_cast<int16_t>(t + n), static_cast<int16_t>(t));
  for (int t = position; t < position + n; ++t) ResetTrackRecord(static_cast<int16_t>(t));
  ModelLocks.unlockMixer(-1);
  ModelLocks.unlockFile(-1);
  ModelLocks.unlockPreviews(0);
  UpdateLastUsedTrack();
  return 1;
}

int AllocGridClipboard(uint32_t bytes) {
  // The old clipboard is released before the new one is allocated, so its contents are lost even
  // when this returns 0.
  HeapFreeNull(GeneralHeap, &GridClipboard);
  GridClipboard = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, bytes));
  return GridClipboard ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The tempo estimate

float EstimateTempoFromLength(float product, float length, int* barsOut) {
  if (length <= 0.0f) {
    if (barsOut) *barsOut = 0;
    return 0.0f;
  }
  // b counts bars: product / 1000 is the sound's length in bars at the song tempo.
  int b = static_cast<int>(product / 1000.0f + 0.5f);
  if (b < 1) b = 1;
  double song = SongSettings.SongTempo;
  for (int f = 2; f <= 8; f *= 2) {
    // Brings the count to a multiple of 2, then 4, then 8, as long as it is larger than that step.
    // At song tempo 12000 and length 5/12, b starts at 5, goes to 6 and then to 8, and the result
    // is 19200.
    if (b % f != 0 && b > f) {
      double lower = (b - f / 2) * 1000.0 / length + 0.5;
      b = song > lower ? b + f / 2 : b - f / 2;
    }
  }
  float t = static_cast<float>(b * 1000.0 / length);
  // One doubling or halving at most pulls the tempo towards 9000 to 24000: 5000 becomes 10000 with
  // twice the bars.
  if (t < 9000.0f) {
    b *= 2;
    t = static_cast<float>(b * 1000.0 / length);
  }
  if (t > 24000.0f && b >= 2) {
    b /= 2;
    t = static_cast<float>(b * 1000.0 / length);
  }
  if (barsOut) *barsOut = b;
  return t;
}

int EstimateFileTempo(const char* path, int* barsOut) {
  if (barsOut) *barsOut = 0;
  if (!path || !path[0]) return 0;
  TrackRecord scratch;
  std::memset(&scratch, 0, sizeof scratch);
  // One byte less than the field is copied, so the zeroed record keeps its terminator; a longer
  // path is cut.
  std::strncpy(scratch.FileName, path, sizeof scratch.FileName - 1);
  int found = 0;
  float L = ProbeTrackSample(&scratch, -1, 0, &found);
  if (L <= 0.0f) return 0;
  // The sources are tried in order: the tempo loaded for the path, the mix file header, the one
  // found by the probe, and last the estimate.
  int tempo = LoadFileTempo(path);
  if (tempo == 0) tempo = ReadMixFileHeader(path);
  if (tempo == 0) tempo = found;
  int bars = 0;
  if (tempo > 0) {
    bars = static_cast<int>(tempo * L / 1000.0f + 0.499f);
  } else {
    tempo = static_cast<int>(EstimateTempoFromLength(SongSettings.SongTempo * L, L, &bars) + 0.49f);
    bars *= 100;
  }
  if (tempo > 48000) tempo = 0;
  if (tempo > 24000 && bars <= 100) tempo = 0;
  if (barsOut) *barsOut = bars;
  return tempo;
}

void EstimateTrackTempo(int track, int setTimestretch) {
  if (!ValidTrack(track)) return;
  TrackRecord& r = Track(track);
  if (r.MultisampleSet || r.LengthFactor == 0.0f) return;
  float tempo;
  // With a window set, only part of the file plays, so the estimate uses the track's own
  // SoundLength rather than the whole file.
  if (r.WindowStart != 0 || r.WindowEnd != 0) {
    tempo = EstimateTempoFromLength(static_cast<float>(r.SoundLength), r.LengthFactor, nullptr);
  } else {
    char path[sizeof r.FileName + 1];
    std::memcpy(path, r.FileName, sizeof r.FileName);
    // The name may fill its field without a terminator, hence the extra byte.
    path[sizeof r.FileName] = 0;
    tempo = static_cast<float>(EstimateFileTempo(path, nullptr));
  }
  bool hadTempo = r.SampleTempo != 0;
  if (tempo > 48000.0f || tempo < 3000.0f) {
    r.SampleTempo = 0;
    if (hadTempo) r.TimeStretch = 0;
  } else {
    // Through uint16_t, tempos above 32767 keep their bits: 40000 is held as -25536 and must be
    // read back as unsigned.
    r.SampleTempo = static_cast<int16_t>(static_cast<uint16_t>(tempo));
    // Time-stretch is switched on only for a track that had no tempo before, so a user's setting
    // on the others stays.
    if (!hadTempo && setTimestretch) r.TimeStretch = 1;
  }
  UpdateTrackLength(static_cast<int16_t>(track));
}
