/*
 * Manages the storage of each track's note and step-entry lists, edits and reads single step
 * entries, and works out how long notes sound. Both lists grow and are freed through shared
 * templates that change block and capacity together under the mixer lock. Setting a step entry
 * looks up its position, then changes, deletes or inserts a record, reserving room first; since
 * that may move the block, list pointers must be fetched again afterwards. A value of -1 means no
 * entry, both when setting and when reading.
 */
#include "sequencer/note_lists.h"

#include <cstring>

#include "base/heaps.h"
#include "song/song_model.h"
#include "song/track_events.h"

namespace {

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount; }

// The capacity a list really has: a null pointer counts as none whatever the field says.
int32_t NoteCapacityOf(int track) {
  return BlocksOfTrack(track).Notes ? Track(track).NoteCapacity : 0;
}

int32_t ControlCapacityOf(int track) {
  return BlocksOfTrack(track).Controls ? Track(track).ControlCapacity : 0;
}

// Grows a list's block to hold more than n records, zero-filled beyond the old ones. The heap
// may move the block, so the change happens while the track is held from the "Mixer" thread; on
// failure the old block, count and capacity stay as they were.
template <typename Event>
bool GrowList(int track, Event*& list, LeInt32& capacityField, int32_t capacity, int n) {
  // The capacity must exceed n, not just equal it, so a successful request for a nonzero n leaves
  // at least one spare record.
  if (capacity > n) return true;
  int16_t t = static_cast<int16_t>(track);
  // A request for 0 on a list without capacity succeeds with no storage at all, dropping whatever
  // pointer was left.
  if (n == 0) {
    ModelLocks.lockMixer(t);
    HeapFreeNull(GeneralHeap, &list);
    capacityField = 0;
    ModelLocks.unlockMixer(t);
    return true;
  }
  // Rounds up to the next multiple of 16 above n: 15 gives 16, while 16 gives 32.
  int32_t grown = ((n + 16) / 16) * 16;
  size_t bytes = sizeof(Event) * static_cast<size_t>(grown);
  ModelLocks.lockMixer(t);
  void* block = capacity != 0 && list ? HeapReallocZero(GeneralHeap, list, bytes)
                                      : HeapAllocZero(GeneralHeap, bytes);
  if (block) {
    // Reallocation has already dealt with the old block; only a pointer whose capacity was 0 still
    // has to be released, and only once the new block exists.
    if (capacity == 0 && list) HeapFreeNull(GeneralHeap, &list);
    list = static_cast<Event*>(block);
    capacityField = grown;
  }
  ModelLocks.unlockMixer(t);
  return block != nullptr;
}

// Releases block and capacity but leaves the record count alone, which is the caller's to reset.
// An already empty list returns without taking the lock.
template <typename Event>
void FreeList(int track, Event*& list, LeInt32& capacityField) {
  if (!list && capacityField == 0) return;
  ModelLocks.lockMixer(static_cast<int16_t>(track));
  capacityField = 0;
  HeapFreeNull(GeneralHeap, &list);
  ModelLocks.unlockMixer(static_cast<int16_t>(track));
}

}  // namespace

// Room that already exists is accepted before the MaxTrackNotes limit is tested; the limit itself
// may still be requested. Step entries have no such limit.
int ReserveTrackNotes(int track, int n) {
  if (!ValidTrack(track) || n < 0) return 0;
  int32_t capacity = NoteCapacityOf(track);
  if (capacity > n) return 1;
  if (n >= MaxTrackNotes + 1) return 0;
  return GrowList(track, BlocksOfTrack(track).Notes, Track(track).NoteCapacity, capacity, n) ? 1
                                                                                              : 0;
}

int ReserveTrackStepEntries(int track, int n) {
  if (!ValidTrack(track) || n < 0) return 0;
  return GrowList(track, BlocksOfTrack(track).Controls, Track(track).ControlCapacity,
                  ControlCapacityOf(track), n)
             ? 1
             : 0;
}

void FreeTrackNotes(int track) {
  if (!ValidTrack(track)) return;
  FreeList(track, BlocksOfTrack(track).Notes, Track(track).NoteCapacity);
}

void FreeTrackStepEntries(int track) {
  if (!ValidTrack(track)) return;
  FreeList(track, BlocksOfTrack(track).Controls, Track(track).ControlCapacity);
}

void FreeAllTrackNotes() {
  for (int t = 0; t < SongHead.TrackCount; ++t) FreeTrackNotes(t);
}

void FreeAllStepEntries() {
  for (int t = 0; t < SongHead.TrackCount; ++t) FreeTrackStepEntries(t);
}

// Removes the entries strictly between this position and the next pattern step, keeping the one at
// the position itself. With steps of 120 ticks, position 240 clears 241 to 359.
void ClearStepEntriesWithin(int track, int32_t position) {
  if (!ValidTrack(track)) return;
  int resolution = Track(track).PatternResolution;
  if (resolution <= 0) return;
  int32_t step = TicksPerBar / resolution;
  if (step <= 1) return;
  int32_t first = 0, stop = 0;
  FindControlEventRange(track, position + 1, position + step - 1, &first, &stop);
  // Deleting closes the gap, so the range shrinks from its end.
  for (int32_t i = stop - 1; i >= first; --i) DeleteControlEvent(track, static_cast<int>(i));
}

void SetStepEntry(int track, int32_t position, int value, int clearInside) {
  if (!ValidTrack(track)) return;
  if (clearInside) ClearStepEntriesWithin(track, position);
  int32_t first = 0, stop = 0;
  FindControlEventRange(track, position, position, &first, &stop);
  TrackRecord& r = Track(track);
  ControlEvent* list = BlocksOfTrack(track).Controls;
  int32_t found = -1;
  for (int32_t i = first; i < stop; ++i)
    if (list[i].position == position) found = i;
  if (found < 0) {
    if (value == -1) return;
    if (!ReserveTrackStepEntries(track, r.ControlCount + 1)) return;
    // Reserving may have moved the block, so the pointer taken before it is no longer usable.
    list = BlocksOfTrack(track).Controls;
    ModelLocks.lockMixer(static_cast<int16_t>(track));
    int32_t count = r.ControlCount;
    // The range start doubles as the insertion point, which keeps the list in position order. The
    // tail moves up by one record, with memmove because source and target overlap.
    std::memmove(list + first + 1, list + first, sizeof(ControlEvent) * static_cast<size_t>(count - first));
    list[first].position = position;
    list[first].value = static_cast<int16_t>(value);
    r.ControlCount = count + 1;
    ModelLocks.unlockMixer(static_cast<int16_t>(track));
    return;
  }
  if (value == -1)
    DeleteControlEvent(track, static_cast<int>(found));
  else
    list[found].value = static_cast<int16_t>(value);
}

// An invalid track also reads as -1, the same as a missing entry.
int16_t GetStepEntryValue(int track, int32_t position) {
  if (!ValidTrack(track)) return -1;
  int32_t first = 0, stop = 0;
  FindControlEventRange(track, position, position, &first, &stop);
  const ControlEvent* list = BlocksOfTrack(track).Controls;
  for (int32_t i = first; i < stop; ++i)
    if (list[i].position == position) return list[i].value;
  return -1;
}

bool IsSimpleTriggerTrack(int track) {
  if (!IsNoteTrack(track)) return false;
  const TrackRecord& r = Track(track);
  return r.Steps == 1 && r.OnePitch == 0 && r.NoteLengthInSteps == 16;
}

// Simple trigger tracks take the length from triggerLength, others from the track's own settings.
// Adding 0.99 rounds up nearly every fraction: 60 units on 16 steps is half a step and counts as
// 1. A nonzero length can only shorten the result: 480 on 32 steps cuts 32 down to 8.
int NoteSoundingSteps(int track, int stepsPerBar, int length, int triggerLength, bool* shortened) {
  const TrackRecord& r = Track(track);
  int n;
  if (IsSimpleTriggerTrack(track))
    n = static_cast<int>(0.99 + static_cast<double>(stepsPerBar) * triggerLength / 1920.0);
  else
    n = r.Steps ? (r.NoteLengthInSteps * stepsPerBar) / r.Steps : 0;
  if (shortened) *shortened = false;
  if (length != 0) {
    int own = static_cast<int>(0.99 + static_cast<double>(stepsPerBar) * length / 1920.0);
    if (own < n) {
      n = own;
      if (shortened) *shortened = true;
    }
  }
  return n;
}

// Raises the length to the next rung and stores it as triggerLength, leaving length itself
// unchanged. A length of 160 becomes 240 on a straight track but stays 160 on a triplet one.
void SnapNoteLength(NoteEvent* note, bool triplet) {
  if (!note || note->length <= 0) return;
  static const int16_t kStraight[] = {60, 120, 240, 480, 960, 1920, 3840, 7680, 15360};
  static const int16_t kTriplet[] = {80, 160, 320, 640, 1920, 3840, 7680, 15360};
  const int16_t* ladder = triplet ? kTriplet : kStraight;
  const int steps = triplet ? 8 : 9;
  // Kept when the length exceeds the last rung, 15360.
  int16_t length = 30720;
  for (int i = 0; i < steps; ++i)
    if (note->length <= ladder[i]) {
      length = ladder[i];
      break;
    }
  note->triggerLength = length;
}
