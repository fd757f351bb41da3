// Bar edits of the song grid that may run while the song plays: the live Insert Copy and Delete of
// the bar header's menu, and the Song Mixer's on/off box over the bars it shows. The edits write
// the grid with the "Mixer" and "File" threads held, so that no worker reads a grid that is being
// moved or reallocated, and repair the sound runs they cut.
#include "mixer/bar_operations.h"

#include "app/menu_state.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "mixer/mixer_windows.h"
#include "mixer/song_mixer.h"
#include "samples/effect_curves.h"
#include "song/grid_edit_rules.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "plugins/plugin_tracks.h"

using grid_rules::Cell;

namespace {

bool SoundLike(int t) {
  const int k = Track(t).Kind;
  return k <= 2 || k == 6;
}

bool Looping(int t) { return Track(t).SingleBarEdit != 0; }

int LastTrack() { return SongHead.TrackCount < MaxTrackCount ? SongHead.TrackCount : MaxTrackCount; }

void HoldWorkers() {
  ModelLocks.lockMixer(-1);
  ModelLocks.lockFile(-1);
}

void ReleaseWorkers() {
  ModelLocks.unlockFile(-1);
  ModelLocks.unlockMixer(-1);
}

// From bar `from` on: a continuation that does not follow its predecessor is cleared (also one
// right after a stop marker), and an empty cell after a run cell below the sound's length
// continues the run.
void RenumberRuns(int t, int from) {
  const int length = TrackSoundBars(t);
  if (from < 0) from = 0;
  for (int b = from; b < SongHead.BarCount; ++b) {
    const int16_t before = b > 0 ? Cell(b - 1, t) : 0;
    int16_t& cell = Cell(b, t);
    if (cell > 1 && cell != before + 1) cell = 0;
    if (cell == 0 && before > 0 && before < length) cell = static_cast<int16_t>(before + 1);
  }
}

// All cells of [first, first + n) pass a test (bars beyond the grid fail it).
template <class Test>
bool AllCells(int t, int first, int n, Test test) {
  for (int b = first; b < first + n; ++b)
    if (b >= SongHead.BarCount || !test(Cell(b, t))) return false;
  return true;
}

void MoveSongCells(int to, int from) {
  for (int c = GridTempoCell; c < GridCellsPerBar; ++c) GridRow(to)[c] = GridRow(from)[c];
}

}  // namespace

// ---- Insert Copy ---------------------------------------------------------------------------------

void InsertBarsAtSelection() {
  const int start = SelectionFirstBar;
  const int n = CountSelectedBars();
  if (start < 0 || n <= 0) return;
  const int end = start + n;
  int bars = SongHead.BarCount + n;
  if (end >= SongHead.BarCount) bars = end + n + 1 > bars ? end + n + 1 : bars;
  // The grid keeps every used bar within the bars that play; bars beyond them that are empty are
  // let go.
  const int used = LastUsedBar(true);
  if (used + n > MaxPlayedBars || end + n > MaxPlayedBars) {
    ShowAppMessage(MainWindow, "Not enough memory to insert bars !", ProductName,
                   MessageOk | MessageIconStop);
    return;
  }
  if (bars > MaxPlayedBars) bars = MaxPlayedBars;
  HoldWorkers();
  RecordBarUndo(0, 0, 0, 29);
  if (bars > SongHead.BarCount && !ResizeBarGrid(bars, true)) {
    ReleaseWorkers();
    DropNewestUndoStep();
    ShowAppMessage(MainWindow, "Not enough memory to insert bars !", ProductName,
                   MessageOk | MessageIconStop);
    return;
  }
  const int last = SongHead.BarCount - 1;
  const bool recording = SongMixerRecording != 0;
  for (int t = 0; t < LastTrack(); ++t) {
    if (!IsTrackUsed(t)) continue;
    const bool sound = SoundLike(t);
    const bool plain = Looping(t) || grid_rules::BarGate(t);
    const bool effect = Track(t).Kind == 3;
    const bool continuedAfter = sound && AllCells(t, end, n, [](int16_t c) { return c > 1; });
    const bool selectionInRun = sound && AllCells(t, start, n, [](int16_t c) { return c > 1; });
    for (int g = last; g >= end; --g) {
      const int16_t source = Cell(g - n, t);
      int16_t& cell = Cell(g, t);
      if (recording && effect) {
        cell = 0;
      } else if (plain || !sound) {
        cell = source;
      } else if (g == end) {
        // The copied run starts afresh.
        cell = source > 1 ? static_cast<int16_t>(selectionInRun && !continuedAfter ? 1 : 0) : source;
      } else if (!(source > 1 && cell == source + n)) {
        cell = source;
      }
    }
    if (sound && !Looping(t)) {
      RenumberRuns(t, start);
      if (continuedAfter) RenumberRuns(t, start);
    }
    if (effect && !grid_rules::BarGate(t) && !recording && end <= last) {
      const int16_t atStart = grid_rules::InForce(t, start);
      if (grid_rules::InForce(t, end) != atStart) Cell(end, t) = atStart;
    }
  }
  // The bars' tempo and bookmark cells move with the bars after the copy; the copy keeps those
  // that stood there.
  for (int g = last; g >= end + n; --g) MoveSongCells(g, g - n);
  MarkEffectCurvesDirty();
  ReleaseWorkers();
  MarkSongModified();
  DrawBarSelection(0, nullptr);
  RedrawGrid(1, nullptr);
  UpdateMainMenu();
}

// ---- Delete --------------------------------------------------------------------------------------

void DeleteSelectedBars() {
  const int start = SelectionFirstBar;
  const int lastSelected = SelectionLastBar;
  if (start < 0 || lastSelected < start || start >= SongHead.BarCount) return;
  const int d = lastSelected + 1 - start;
  HoldWorkers();
  RecordBarUndo(0, 0, 0, 4);
  const int bars = SongHead.BarCount;
  const int lastUsed = LastUsedBar(true);
  for (int t = 0; t < LastTrack(); ++t) {
    const int16_t t16 = static_cast<int16_t>(t);
    if (!PassesSoloSelection(t16)) continue;
    const int kind = Track(t).Kind;
    const bool sound = SoundLike(t);
    const int after = lastSelected + 1;
    // The value in force after the deleted bars still holds there.
    if (kind == 3 && !grid_rules::BarGate(t) && after < bars && after <= lastUsed &&
        Cell(after, t) == 0) {
      const int16_t inForce = grid_rules::InForce(t, after);
      if (inForce != grid_rules::InForce(t, start - 1)) Cell(after, t) = inForce;
    }
    bool changed = false;
    for (int b = start; b < bars; ++b) {
      int16_t incoming = b + d < bars ? Cell(b + d, t) : static_cast<int16_t>(0);
      int16_t& cell = Cell(b, t);
      // A run already sounding at the first deleted bar goes on.
      if (!changed && kind != 3 && kind != 5 && cell > 1 && incoming != 1 && incoming != -2) continue;
      if (sound && !Looping(t) && incoming > 1 && (b == 0 || incoming != Cell(b - 1, t) + 1)) incoming = 0;
      if (cell != incoming) {
        cell = incoming;
        changed = true;
        DrawGridCell(b, t, nullptr);
      }
    }
    if (sound && !Looping(t) && !grid_rules::BarGate(t)) RenumberRuns(t, start);
  }
  // Tempo and bookmark cells move with their bars; rows whose source lies beyond the song keep
  // theirs.
  for (int b = start; b + d < bars; ++b) MoveSongCells(b, b + d);
  MarkEffectCurvesDirty();
  ReleaseWorkers();
  MarkSongModified();
  RelayoutMixerWindows();
  ReprepareAllAhead(1);
  DrawBarSelection(0, nullptr);
  RedrawGrid(1, nullptr);
  UpdateMainMenu();
}

// ---- The Song Mixer's on/off box -----------------------------------------------------------------

void ShownBarRange(int* first, int* count) {
  const int selected = CountSelectedBars();
  if (SelectionFirstBar >= 0 && selected > 0) {
    *first = SelectionFirstBar;
    *count = selected;
    return;
  }
  *first = CurrentBar / 8 * 8;
  *count = 8;
}

namespace {

// The tracks the box of a row acts on, in order: the row itself, or a section's members.
template <class Visit>
void ForConcernedTracks(int track, Visit visit) {
  if (!IsSectionTrack(track)) {
    visit(track);
    return;
  }
  for (int u = track + 1; u < LastTrack(); ++u) {
    if (!IsTrackUsed(u)) continue;
    if (Track(u).Kind == 4) break;
    visit(u);
  }
}

bool BoxActsOn(int u, int row) {
  const int16_t u16 = static_cast<int16_t>(u);
  const bool kind = IsNoteTrack(u) || IsProgramAutomationTrack(u16) || (Track(u).Kind == 6 && u == row) ||
                    grid_rules::BarGate(u);
  return kind && PassesSoloSelection(u16);
}

bool RangeInGrid(int first, int count) {
  if (first + count <= SongHead.BarCount) return true;
  HoldWorkers();
  const bool grown = ResizeBarGrid(first + count + 1, true);
  ReleaseWorkers();
  return grown;
}

bool PlainCells(int u) { return Looping(u) || grid_rules::BarGate(u); }

// Runs an edit of the shown bars over every track the box of a row acts on, each held from the
// mixer while its cells change and brought up to date after.
template <class Edit>
void EditShownBars(int16_t track, Edit edit) {
  if (track < 0 || track >= LastTrack() || !IsTrackUsed(track)) return;
  int first = 0, count = 0;
  ShownBarRange(&first, &count);
  if (!RangeInGrid(first, count)) return;
  ForConcernedTracks(track, [&](int u) {
    if (!BoxActsOn(u, track)) return;
    const int16_t u16 = static_cast<int16_t>(u);
    ModelLocks.lockMixer(u16);
    edit(u, first, count);
    for (int b = first; b < SongHead.BarCount && b < first + count + TrackSoundBars(u); ++b)
      DrawGridCell(b, u, nullptr);
    ModelLocks.unlockMixer(u16);
    ApplyTrackChange(u16);
  });
}

}  // namespace

void ClearTrackInShownBars(int16_t track) {
  EditShownBars(track, [](int u, int first, int count) {
    if (PlainCells(u)) {
      for (int b = first; b < first + count; ++b) Cell(b, u) = 0;
      return;
    }
    if (Cell(first, u) > 1) SetStopCell(u, first);
    for (int b = first; b < first + count; ++b) {
      if (Cell(b, u) == 1) PlaceSoundAndRedraw(nullptr, b, u);
      else if (b > first && Cell(b, u) == -2) Cell(b, u) = 0;
    }
    grid_rules::RepairRuns(u, first + count, false);
  });
}

void FillTrackInShownBars(int16_t track) {
  EditShownBars(track, [](int u, int first, int count) {
    const bool plain = PlainCells(u);
    const auto holdsModel = [&](int s) {
      for (int b = s; b < s + count && b < SongHead.BarCount; ++b)
        if (plain ? Cell(b, u) != 0 : Cell(b, u) == 1) return true;
      return false;
    };
    int distance = 0;
    bool found = false;
    for (int s = first - count; s >= 0 && !found; s -= count)
      if (holdsModel(s)) distance = s - first, found = true;
    for (int s = first + count; s < SongHead.BarCount && !found; s += count)
      if (holdsModel(s)) distance = s - first, found = true;
    const int length = TrackSoundBars(u);
    for (int b = first; b < first + count; ++b) {
      const int m = b + distance;
      const bool inModel = found && m >= 0 && m < SongHead.BarCount;
      if (plain) {
        Cell(b, u) = found ? (inModel ? Cell(m, u) : static_cast<int16_t>(0)) : static_cast<int16_t>(1);
        continue;
      }
      if (Cell(b, u) == -2) PlaceSoundAndRedraw(nullptr, b, u);
      const int16_t cell = Cell(b, u);
      if ((cell == 0 || cell > length) && (!found || (inModel && Cell(m, u) == 1)))
        PlaceSoundAndRedraw(nullptr, b, u);
    }
  });
}
