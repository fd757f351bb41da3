#include "song/track_events.h"

#include <cstdlib>
#include <cstring>

#include "base/heaps.h"
#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "midi/live_quantise.h"
#include "mixer/note_settings.h"
#include "samples/effect_state.h"
#include "samples/sample_cache.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_window.h"

HeldNoteState HeldNote = {};
uint8_t UsedNoteRows[KeyRows] = {};
std::atomic<int16_t> NoteSearchActive{0};
std::atomic<int16_t> SkipSoundingNoteTest{0};

namespace {

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount; }

NoteEvent* NotesOf(int track) { return BlocksOfTrack(track).Notes; }
ControlEvent* ControlsOf(int track) { return BlocksOfTrack(track).Controls; }

int NoteCountOf(int track) { return NotesOf(track) ? Track(track).NoteCount : 0; }
int32_t ControlCountOf(int track) { return ControlsOf(track) ? Track(track).ControlCount : 0; }

// The range search over any sorted array: pos walks by halving steps to the last entry below
// start, then [first, stop) is scanned up to end.
template <typename Value, typename KeyOf>
void SearchRange(Value start, Value end, int32_t n, KeyOf key, int32_t* first, int32_t* stop) {
  int32_t pos = 0;
  for (int32_t half = n / 2; half != 0; half /= 2)
    if (pos + half < n && key(pos + half) < start) pos += half;
  int32_t f = n;
  for (int32_t i = pos; i < n; ++i)
    if (key(i) >= start) {
      f = i;
      break;
    }
  int32_t s = f;
  while (s < n && key(s) <= end) ++s;
  *first = f;
  *stop = s;
}

void LockTrack(int track) { ModelLocks.lockMixer(static_cast<int16_t>(track)); }
void UnlockTrack(int track) { ModelLocks.unlockMixer(static_cast<int16_t>(track)); }

}  // namespace

int CompareNoteTimes(const void* a, const void* b) {
  uint16_t x = static_cast<const NoteEvent*>(a)->time;
  uint16_t y = static_cast<const NoteEvent*>(b)->time;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareControlPositions(const void* a, const void* b) {
  int32_t x = static_cast<const ControlEvent*>(a)->position;
  int32_t y = static_cast<const ControlEvent*>(b)->position;
  return x < y ? -1 : (x > y ? 1 : 0);
}

void SortTrackEvents(int track) {
  if (!IsTrackUsed(track)) return;
  int notes = NoteCountOf(track);
  if (notes > 1) std::qsort(NotesOf(track), static_cast<size_t>(notes), sizeof(NoteEvent), CompareNoteTimes);
  int32_t controls = ControlCountOf(track);
  if (controls > 1)
    std::qsort(ControlsOf(track), static_cast<size_t>(controls), sizeof(ControlEvent),
               CompareControlPositions);
}

void SortNoteArray(NoteEvent* array, int track) {
  if (!array || !ValidTrack(track) || Track(track).NoteCount <= 0) return;
  std::qsort(array, static_cast<size_t>(Track(track).NoteCount), sizeof(NoteEvent), CompareNoteTimes);
}

void FindNoteRange(int track, int start, int end, int* first, int* stop, const NoteEvent* array) {
  *first = 0;
  *stop = 0;
  if (!ValidTrack(track)) return;
  const NoteEvent* notes = array ? array : NotesOf(track);
  if (!notes) return;
  int32_t n = Track(track).NoteCount;
  if (n < 0) n = 0;
  int32_t f = 0, s = 0;
  SearchRange<int32_t>(start, end, n, [notes](int32_t i) { return static_cast<int32_t>(notes[i].time); },
                       &f, &s);
  *first = static_cast<int>(f);
  *stop = static_cast<int>(s);
}

void FindControlEventRange(int track, int32_t start, int32_t end, int32_t* first, int32_t* stop) {
  *first = 0;
  *stop = 0;
  if (!ValidTrack(track)) return;
  const ControlEvent* list = ControlsOf(track);
  if (!list) return;
  int32_t n = Track(track).ControlCount;
  if (n < 0) n = 0;
  SearchRange<int32_t>(start, end, n, [list](int32_t i) { return list[i].position; }, first, stop);
}

namespace {

// The index of the note of that key at that time, or -1.
int FindNoteIndex(int track, int time, int key) {
  if (time < 0 || time > MaxNoteTime) return -1;
  int first = 0, stop = 0;
  FindNoteRange(track, time, time, &first, &stop);
  const NoteEvent* notes = NotesOf(track);
  for (int i = first; i < stop; ++i)
    if (notes[i].key == key) return i;
  return -1;
}

}  // namespace

int CopyNoteAt(int track, int key, int time, NoteEvent* out) {
  int i = FindNoteIndex(track, time, key);
  if (i >= 0 && out) *out = NotesOf(track)[i];
  return i;
}

int PickUpNoteEvent(int track, int time, int key) {
  HeldNote.valid = 0;
  int i = FindNoteIndex(track, time, key);
  if (i < 0) return -1;
  HeldNote.note = NotesOf(track)[i];
  HeldNote.track = static_cast<int16_t>(track);
  HeldNote.valid = 1;
  return i;
}

int InsertNoteEvent(int track, int time, int key, int insert) {
  if (!ValidTrack(track)) return -1;
  // Note times are 16-bit: a time past the limit is refused rather than wrapped.
  if (time < 0 || time > MaxNoteTime) return -1;
  if (!insert) {
    int i = FindNoteIndex(track, time, key);
    if (i < 0) return -1;
    DeleteNoteEvent(track, i);
    return i;
  }
  bool trigger = IsSimpleTriggerTrack(track);
  if (HeldNote.valid) {
    if (HeldNote.note.time != time || HeldNote.track != track) HeldNote.valid = 0;
    if (trigger && key == HeldNote.note.key) HeldNote.valid = 0;
  }
  int first = 0, stop = 0;
  FindNoteRange(track, time, time, &first, &stop);
  const NoteEvent* notes = NotesOf(track);
  int templateIndex = -1;
  for (int i = first; i < stop; ++i) {
    if (notes[i].key == key) return i;
    if (templateIndex < 0) templateIndex = i;
  }
  // The new entry copies the held note, else the first note of another key at this time
  // (not while the note window names this track's keys), else starts from zeros.
  NoteEvent fresh;
  std::memset(&fresh, 0, sizeof fresh);
  bool blank = track == NoteWindowTrack && NoteWindowKeyNames != 0;
  if (HeldNote.valid)
    fresh = HeldNote.note;
  else if (templateIndex >= 0 && !blank)
    fresh = notes[templateIndex];
  if (!ReserveTrackNotes(track, Track(track).NoteCount + 1)) return -1;

  TrackRecord& r = Track(track);
  LockTrack(track);
  NoteEvent* list = NotesOf(track);
  int count = r.NoteCount;
  int at = first;
  std::memmove(list + at + 1, list + at, sizeof(NoteEvent) * static_cast<size_t>(count - at));
  NoteEvent& e = list[at];
  e = fresh;
  if (trigger) e.length = NoteWindowTriggerLength;
  e.key = static_cast<int16_t>(key);
  e.time = static_cast<uint16_t>(time);
  e.playMark2 = -1;
  e.playMark = -1;
  e.playFlag = 0;
  // The engine reads a trigger note's sounding length: it is in place before the hold ends.
  if (trigger) e.triggerLength = NoteWindowTriggerLength;
  r.NoteCount = static_cast<int16_t>(count + 1);
  UnlockTrack(track);
  // The sample cache drops renders the new length outgrows (under its own locks).
  if (trigger) SetTrackItemLength(static_cast<int16_t>(track), at, NoteWindowTriggerLength);
  return at;
}

void DeleteNoteEvent(int track, int index) {
  if (!ValidTrack(track) || index < 0) return;
  int count = NoteCountOf(track);
  if (index >= count) return;
  LockTrack(track);
  NoteEvent* list = NotesOf(track);
  std::memmove(list + index, list + index + 1,
               sizeof(NoteEvent) * static_cast<size_t>(count - index - 1));
  Track(track).NoteCount = static_cast<int16_t>(count - 1);
  UnlockTrack(track);
}

void DeleteControlEvent(int track, int index) {
  if (!ValidTrack(track) || index < 0) return;
  int32_t count = ControlCountOf(track);
  if (index >= count) return;
  LockTrack(track);
  ControlEvent* list = ControlsOf(track);
  std::memmove(list + index, list + index + 1,
               sizeof(ControlEvent) * static_cast<size_t>(count - index - 1));
  Track(track).ControlCount = count - 1;
  UnlockTrack(track);
}

int FindNextNoteForKey(int track, int from, int to, int key, int* displacement, int state) {
  if (!ValidTrack(track)) return -1;
  NoteSearchActive = 1;
  int best = -1;
  int first = 0, stop = 0;
  FindNoteRange(track, from, to, &first, &stop);
  const NoteEvent* notes = NotesOf(track);
  int steps = StepsPerBar(track);
  for (int i = first; i < stop; ++i) {
    const NoteEvent& n = notes[i];
    if (n.key != key) continue;
    int distance = static_cast<int>(n.time) - from;
    bool candidate = best < 0 || distance < best ||
                     (distance == best && displacement && n.fine < *displacement);
    if (!candidate) continue;
    if (!SkipSoundingNoteTest &&
        FindNoteStateAtPosition(static_cast<int16_t>(track), state, n.time % steps, key))
      continue;
    best = distance;
    int offset = GetNoteQuantiseOffset(track, n.fine, n.time);
    if (displacement && !CheckQuantiseCollision(track, &n)) *displacement = offset;
  }
  NoteSearchActive = 0;
  return best;
}

void MarkUsedNoteRows(int track) {
  std::memset(UsedNoteRows, 0, sizeof UsedNoteRows);
  if (!ValidTrack(track)) return;
  int count = NoteCountOf(track);
  if (count == 0 || Track(track).Steps > 32) return;
  if (Track(track).OnePitch) {
    UsedNoteRows[36] = 1;
    return;
  }
  const NoteEvent* notes = NotesOf(track);
  for (int i = 0; i < count; ++i)
    if (notes[i].key >= 0 && notes[i].key < KeyRows) UsedNoteRows[notes[i].key] = 1;
}

int FindNoteAfter(int track, int time, int key) { return FindNoteIndex(track, time, key) + 1; }

int FindNoteInWindow(int track, int time, int key) {
  if (!ValidTrack(track) || NoteCountOf(track) == 0 || Track(track).Steps == 0) return 0;
  int w = StepsPerBar(track) / Track(track).Steps;
  int start = time - w + 1;
  if (start < 0) start = 0;
  int first = 0, stop = 0;
  FindNoteRange(track, start, time, &first, &stop);
  const NoteEvent* notes = NotesOf(track);
  for (int i = first; i < stop; ++i)
    if (notes[i].key == key) return i + 1;
  return 0;
}

bool TrackHasNotesInBar(int track, int bar) {
  if (bar < 1 || !ValidTrack(track)) return true;
  const TrackRecord& r = Track(track);
  if (r.Steps >= 33 || !IsNoteTrack(track)) return true;
  int m = StepsPerBar(track);
  int start = m * (bar - 1);
  if (r.Steps == 1 && r.NoteLengthInSteps > 1) start = m * (bar - r.NoteLengthInSteps);
  if (start < 0) start = 0;
  int first = 0, stop = 0;
  FindNoteRange(track, start, m * bar - 1, &first, &stop);
  return stop > first;
}

void FreeEventBuffer(void* block) { HeapFreeNull(GeneralHeap, &block); }

namespace {

void SetMaskBit(int32_t* mask, int bar, int key, int step) {
  mask[bar * KeyRows + key] = static_cast<int32_t>(
      static_cast<uint32_t>(mask[bar * KeyRows + key]) | (0x80000000u >> step));
}

bool MaskBit(const int32_t* mask, int bar, int key, int step) {
  return (static_cast<uint32_t>(mask[bar * KeyRows + key]) & (0x80000000u >> step)) != 0;
}

}  // namespace

int BuildStepMatrix(int track, uint8_t* used, int firstBar, int barCount, int32_t** starts,
                    int32_t** tails, int32_t** held, int32_t** ends, uint8_t** values) {
  if (starts) *starts = nullptr;
  if (tails) *tails = nullptr;
  if (held) *held = nullptr;
  if (ends) *ends = nullptr;
  if (values) *values = nullptr;
  if (used) std::memset(used, 0, KeyRows);
  if (!ValidTrack(track) || !starts) return 0;
  const TrackRecord& r = Track(track);
  int m = StepsPerBar(track);
  int a = firstBar < 0 ? 0 : firstBar;
  int d = barCount == -1 ? r.LengthInBars + 1 : barCount;
  if (d <= 0) return 0;
  size_t words = static_cast<size_t>(d) * KeyRows;
  *starts = static_cast<int32_t*>(HeapAllocZero(GeneralHeap, words * sizeof(int32_t)));
  if (!*starts) return 0;
  const NoteEvent* notes = NotesOf(track);
  if (tails) {
    *tails = static_cast<int32_t*>(HeapAllocZero(GeneralHeap, words * sizeof(int32_t)));
    if (held) *held = static_cast<int32_t*>(HeapAllocZero(GeneralHeap, words * sizeof(int32_t)));
    if (ends) *ends = static_cast<int32_t*>(HeapAllocZero(GeneralHeap, words * sizeof(int32_t)));
    if (NoteWindowWorkingCopy && track == NoteWindowTrack) notes = NoteWindowWorkingCopy;
  }
  uint8_t* levels = nullptr;
  if (values) {
    levels = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, words * static_cast<size_t>(m)));
    *values = levels;
  }
  int count = notes ? r.NoteCount : 0;

  // Note starts.
  int first = 0, stop = 0;
  FindNoteRange(track, a * m, (a + d) * m - 1, &first, &stop, notes);
  for (int i = first; i < stop; ++i) {
    const NoteEvent& n = notes[i];
    int u = n.time / m - a;
    int s = n.time % m;
    if (n.key < 0 || n.key >= KeyRows) continue;
    if (used) used[n.key] = 1;
    SetMaskBit(*starts, u, n.key, s);
    if (levels)
      levels[static_cast<size_t>(s + m * u) * KeyRows + n.key] =
          static_cast<uint8_t>(GetTrackLevelAtPosition(static_cast<int16_t>(track), n.time, &n));
  }
  if (!tails || !*tails) return d;

  // Note tails, from notes that start up to L bars before the range.
  int L = r.NoteLengthInSteps;
  int from = m * (a - L);
  if (from < 0) from = 0;
  FindNoteRange(track, from, (a + d) * m - 1, &first, &stop, notes);
  bool onePitchCut = r.OnePitch && r.Kind != 6;
  for (int i = first; i < stop; ++i) {
    const NoteEvent& n = notes[i];
    if (n.key < 0 || n.key >= KeyRows) continue;
    bool shortened = false;
    int len = NoteSoundingSteps(track, m, n.length, n.triggerLength, &shortened);
    for (int j = i + 1; j < count; ++j) {
      if (notes[j].time == n.time) continue;
      if (onePitchCut || notes[j].key == n.key) {
        int gap = notes[j].time - n.time;
        if (gap < len) {
          len = gap;
          shortened = false;
        }
        break;
      }
    }
    bool selected = track == NoteSettingsTrack && i == SelectedNote && notes == NotesOf(track);
    // The len - 1 steps after the start; the last of a shortened note is its end mark.
    for (int k = 1; k < len; ++k) {
      int t = n.time + k;
      int u = t / m - a;
      int s = t % m;
      if (u < 0) continue;
      if (u >= d) break;
      if (MaskBit(*starts, u, n.key, s)) break;
      if (shortened && k == len - 1) {
        if (ends && *ends) SetMaskBit(*ends, u, n.key, s);
      } else {
        SetMaskBit(*tails, u, n.key, s);
        if (selected && held && *held) SetMaskBit(*held, u, n.key, s);
      }
      if (levels)
        levels[static_cast<size_t>(s + m * u) * KeyRows + n.key] =
            static_cast<uint8_t>(GetTrackLevelAtPosition(static_cast<int16_t>(track), t, &n));
    }
  }
  return d;
}

void ResortTrackNotes(int track, const int32_t* matrix, int useTrackSteps, int barCount) {
  if (!ValidTrack(track) || !matrix) return;
  const TrackRecord& r = Track(track);
  int m = StepsPerBar(track);
  int increment = 1;
  if (r.Kind == 6 && useTrackSteps && r.Steps > 0 && r.Steps <= 32) increment = m / r.Steps;
  if (increment < 1) increment = 1;
  int appended = 0;
  bool full = false;
  for (int b = 0; b < barCount && !full; ++b)
    for (int j = 0; j < KeyRows && !full; ++j) {
      // Most words of a matrix are empty: only its set bits are visited, the first step first.
      uint32_t word = static_cast<uint32_t>(matrix[b * KeyRows + j]);
      while (word) {
        int t = __builtin_clz(word);
        word &= ~(0x80000000u >> t);
        if (t >= m || t % increment != 0) continue;
        int time = t + b * m;
        // A note past the 16-bit time limit, or past the list limit, ends the rebuild.
        if (time > MaxNoteTime || !ReserveTrackNotes(track, appended + 1)) {
          full = true;
          break;
        }
        NoteEvent& e = NotesOf(track)[appended];
        std::memset(&e, 0, sizeof e);
        e.key = static_cast<int16_t>(j);
        e.time = static_cast<uint16_t>(time);
        ++appended;
      }
    }
  ModelLocks.lockMixer(static_cast<int16_t>(track));
  Track(track).NoteCount = static_cast<int16_t>(appended);
  ModelLocks.unlockMixer(static_cast<int16_t>(track));
  SortTrackEvents(track);
}
