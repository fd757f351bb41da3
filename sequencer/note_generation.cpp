// The Notes Toolbox's fill of the note window's selection. A rhythm grid of D positions a bar
// picks the steps (with the fine offset that puts each on its exact place); the rhythm keeps all,
// every other one or a random share of them; at each kept step the old notes of the rows go and
// the marked keys come in as a chord, a random pick, a single random key or the next key of an
// arpeggio. Also the marks that follow the note selection.
#include "sequencer/note_generation.h"

#include <cstring>
#include <vector>

#include "app/note_preview.h"
#include "mixer/note_settings.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "sequencer/notes_toolbox.h"
#include "song/song_file.h"
#include "sequencer/pattern_toolbox.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"

namespace {

constexpr int16_t NotesToolboxUndoAction = 134;

bool GenerationTrackValid() { return NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount; }

// Percentage of the used positions that get notes. RhythmRandom draws its share once per fill,
// from 25 up to 99; on-beat and off-beat rhythms fall to the 100 default because RhythmWalk thins
// them out instead.
int RhythmPercent(int rhythm) {
  switch (rhythm) {
    case RhythmRandom: return 25 + RandomBelow(75);
    case RhythmRandom75: return 75;
    case RhythmRandom50: return 50;
    case RhythmRandom25: return 25;
    default: return 100;
  }
}

// Walks the rhythm's candidate positions: whether t is one, and whether its count k is used.
struct RhythmWalk {
  const uint8_t* grid;
  int stepsPerBar, rhythm;
  int k = 0;
  // The grid covers one bar, so a song step is reduced to its place in the bar. RhythmCurrent lets
  // every step through, since there the existing notes decide, not the grid.
  bool Candidate(int t) const { return rhythm == RhythmCurrent || grid[t % stepsPerBar]; }
  // The parity is that of k, which counts candidates from the start of the selection, not from the
  // bar line. The caller raises k after each candidate, and only once Used has been asked.
  bool Used() const {
    if (rhythm == RhythmOnBeat) return k % 2 == 0;
    if (rhythm == RhythmOffBeat) return k % 2 == 1;
    return true;
  }
};

// Which of the keys the next position plays, by the spread chosen.
class KeyChooser {
 public:
  // The key count must be at least 1, or the starting index would point outside the flags. Keys
  // come in ascending order, so the downward arpeggio begins at the last one.
  KeyChooser(int spread, int keys) : spread_(spread), n_(keys), picks_(static_cast<size_t>(keys)) {
    if (spread_ == SpreadArpeggioDown) index_ = n_ - 1;
    if (spread_ == SpreadSingleNotes) index_ = RandomBelow(n_);
  }
  // Flags over the keys for one position.
  const std::vector<uint8_t>& Next() {
    // The same buffer is refilled each time, so a returned reference describes one position only
    // until the next call.
    std::fill(picks_.begin(), picks_.end(), 0);
    switch (spread_) {
      case SpreadFullChords: std::fill(picks_.begin(), picks_.end(), 1); break;
      case Spread2NoteChords:
      case Spread3NoteChords:
      case SpreadRandomChords: {
        // A random chord asks for 0 to n - 1 keys, raised to 2 at the least: with 5 marked keys
        // that is 2 to 4.
        int want = spread_ == Spread2NoteChords ? 2 : spread_ == Spread3NoteChords ? 3 : RandomBelow(n_);
        if (want < 2) want = 2;
        PickRandomSteps(picks_.data(), n_, 0, want);
        break;
      }
      case SpreadSingleNotes:
        // Plays the index drawn earlier, then draws the following one independently, so a key may
        // come twice in a row.
        picks_[static_cast<size_t>(index_)] = 1;
        index_ = RandomBelow(n_);
        break;
      default:
        picks_[static_cast<size_t>(index_)] = 1;
        StepArpeggio();
        break;
    }
    return picks_;
  }

 private:
  void StepArpeggio() {
    if (n_ <= 1) return;
    if (spread_ == SpreadArpeggioUp) {
      index_ = index_ + 1 >= n_ ? 0 : index_ + 1;
    } else if (spread_ == SpreadArpeggioDown) {
      index_ = index_ - 1 < 0 ? n_ - 1 : index_ - 1;
    } else {
      // Bounces between the ends without repeating the end key: 3 keys give 0, 1, 2, 1, 0, 1.
      // Setting the index to n_ - 2 or 1 is valid because a single key has already returned above.
      index_ += direction_;
      if (index_ >= n_) {
        index_ = n_ - 2;
        direction_ = -1;
      } else if (index_ < 0) {
        index_ = 1;
        direction_ = 1;
      }
    }
  }
  int spread_, n_;
  int index_ = 0, direction_ = 1;
  std::vector<uint8_t> picks_;
};

}  // namespace

// Choices 0 to 7 stand for 1 to 8 positions, 8 for 12 and 9 for 16; anything else puts a position
// on each step.
int NotesPositionsPerBar(int lengthChoice, int stepsPerBar) {
  if (lengthChoice >= 0 && lengthChoice <= 7) return lengthChoice + 1;
  if (lengthChoice == 8) return 12;
  if (lengthChoice == 9) return 16;
  return stepsPerBar;
}

void NotesRhythmGrid(int stepsPerBar, int positions, uint8_t* gridStep, int16_t* fine) {
  std::memset(gridStep, 0, static_cast<size_t>(stepsPerBar));
  std::memset(fine, 0, sizeof(int16_t) * static_cast<size_t>(stepsPerBar));
  for (int i = 0; i < positions; ++i) {
    // The exact place is rounded to the nearest step and the remainder kept as the fine offset.
    // With 16 steps and 3 positions, 5.33 becomes step 5 with +42 and 10.67 becomes step 11 with
    // -42.
    const double x = static_cast<double>(i) * stepsPerBar / positions;
    const int j = static_cast<int>(x + 0.5);
    // A late position can round up into the next bar: with 4 steps and 12 positions the last lies
    // at 3.67 and rounds to 4, past the arrays' end.
    if (j >= stepsPerBar) continue;
    gridStep[j] = 1;
    fine[j] = static_cast<int16_t>((x - j) * 128);
  }
}

void FillSelectionFromNotesToolbox(int withUndo, int markedKeysOnly) {
  if (!GenerationTrackValid() || NoteView.mode != 0) return;
  const int16_t track = NoteWindowTrack;
  const NoteWindowStateRecord& v = NoteView;
  if (withUndo) BeginUndoableChange(track, NotesToolboxUndoAction);
  if (v.selFirst >= 0 && v.selLast >= v.selFirst) {
    int rowLow = 0, rowHigh = 0;
    GetNoteKeyRange(&rowLow, &rowHigh, true);
    const bool rowsSelected = v.keyLow >= 0 && v.keyHigh >= v.keyLow;
    std::vector<int> keys;
    for (int row = rowLow; row < rowHigh && row < NotesToolboxRows; ++row)
      if (row >= 0 && MarkedKeys[row]) keys.push_back(row);
    const int n = static_cast<int>(keys.size());

    const int stepsPerBar = v.columns > 0 ? v.columns : 32;
    const int positions = NotesPositionsPerBar(NotesToolbox.lengthIndex, stepsPerBar);
    std::vector<uint8_t> grid(static_cast<size_t>(stepsPerBar));
    std::vector<int16_t> fine(static_cast<size_t>(stepsPerBar));
    NotesRhythmGrid(stepsPerBar, positions, grid.data(), fine.data());
    const int rhythm = NotesToolbox.rhythm;
    const int percent = RhythmPercent(rhythm);
    // A bar is 1920 length units, so 8 positions give 240. Other tracks get 0, which
    // SnapNoteLength leaves untouched.
    const int16_t length = static_cast<int16_t>(IsSimpleTriggerTrack(track) ? 1920 / positions : 0);
    const bool triplet = Track(track).Triplet != 0;

    int32_t start = NoteViewPageStart() + v.selFirst;
    int32_t end = NoteViewPageStart() + v.selLast;
    if (end > MaxNoteTime) end = MaxNoteTime;

    RhythmWalk walk{grid.data(), stepsPerBar, rhythm};
    int used = 0;
    // Counts the used positions so that the random share can be drawn over the whole selection at
    // once. The candidate and used tests must match those of the second pass, which reads the
    // draws by the same running index.
    for (int32_t t = start; t <= end; ++t) {
      if (!walk.Candidate(t)) continue;
      if (walk.Used()) ++used;
      ++walk.k;
    }
    if (used < 1) used = 1;
    std::vector<uint8_t> draws(static_cast<size_t>(used));
    PickRandomSteps(draws.data(), used, percent, 0);

    KeyChooser chooser(NotesToolbox.notesMode, n > 0 ? n : 1);
    walk.k = 0;
    int usedIndex = 0;
    for (int32_t t = start; t <= end; ++t) {
      bool deleted = false;
      // Runs backwards so that a deletion doesn't shift notes still to be checked. It comes before
      // the rhythm tests, so old notes also go from steps that receive nothing new.
      for (int i = BlocksOfTrack(track).Notes ? Track(track).NoteCount - 1 : -1; i >= 0; --i) {
        const NoteEvent& note = BlocksOfTrack(track).Notes[i];
        if (note.time != t) continue;
        if (rowsSelected && (note.key < rowLow || note.key >= rowHigh)) continue;
        if (markedKeysOnly && (note.key < 0 || note.key >= NotesToolboxRows || !MarkedKeys[note.key])) continue;
        DeleteNoteEvent(track, i);
        deleted = true;
      }
      if (!walk.Candidate(t)) continue;
      const bool isUsed = walk.Used();
      ++walk.k;
      if (!isUsed) continue;
      const bool drawn = draws[static_cast<size_t>(usedIndex++)] != 0;
      // The draw is consumed before this test, keeping the index in step. The chooser advances
      // only for positions that really get notes, so an arpeggio doesn't lose keys at dropped
      // ones. RhythmCurrent refills only steps where a note was just deleted.
      if (!drawn || n == 0 || (rhythm == RhythmCurrent && !deleted)) continue;
      const std::vector<uint8_t>& picks = chooser.Next();
      const int step = t % stepsPerBar;
      for (int k = 0; k < n; ++k) {
        if (!picks[static_cast<size_t>(k)]) continue;
        const int at = InsertNoteEvent(track, t, keys[static_cast<size_t>(k)], 1);
        if (at < 0) continue;
        NoteEvent& note = BlocksOfTrack(track).Notes[at];
        // RhythmCurrent can place notes on steps off the grid, which have no offset of their own.
        note.fine = grid[static_cast<size_t>(step)] ? fine[static_cast<size_t>(step)] : 0;
        note.length = length;
        SnapNoteLength(&note, triplet);
      }
    }
  }
  // Without undo the caller has to do the length update, repaint and modified mark itself.
  if (withUndo) {
    SelectTrack(track);
    UpdateSequenceLength(track);
    ResetNoteViewCache();
    RepaintNoteView(1);
    MarkSongModified();
  }
}

namespace {
// The marks as they stood before the latest MarkSelectionKeys call replaced them.
int32_t g_rememberedMarks[NotesToolboxRows];
}

void MarkSelectionKeys() {
  if (!GenerationTrackValid() || NoteView.mode != 0) return;
  const NoteWindowStateRecord& v = NoteView;
  std::memcpy(g_rememberedMarks, MarkedKeys, sizeof MarkedKeys);
  std::memset(MarkedKeys, 0, sizeof MarkedKeys);
  bool any = false;
  if (v.selFirst >= 0 && v.selLast >= v.selFirst) {
    const int32_t start = NoteViewPageStart() + v.selFirst, end = NoteViewPageStart() + v.selLast;
    const NoteEvent* notes = BlocksOfTrack(NoteWindowTrack).Notes;
    const int count = notes ? Track(NoteWindowTrack).NoteCount : 0;
    for (int i = 0; i < count; ++i) {
      if (notes[i].time < start || notes[i].time > end) continue;
      if (notes[i].key < 0 || notes[i].key >= NotesToolboxRows) continue;
      MarkedKeys[notes[i].key] = 1;
      any = true;
    }
  }
  if (any) {
    RedrawKeyboardWindow();
    return;
  }
  int low = 0, high = 0;
  GetNoteKeyRange(&low, &high, true);
  // Only rows in the range get their old marks back; those outside it stay cleared.
  for (int row = low; row < high && row < NotesToolboxRows; ++row)
    if (row >= 0) MarkedKeys[row] = g_rememberedMarks[row];
}

int AnyMarkedKeyInRows() {
  int low = 0, high = 0;
  GetNoteKeyRange(&low, &high, true);
  for (int row = low; row < high && row < NotesToolboxRows; ++row)
    if (row >= 0 && MarkedKeys[row]) return 1;
  return 0;
}
