/*
 * Computes where a track's quantise setting moves its notes, either as an offset for a single note
 * or written permanently into the track. Positions are counted in 1/128 of a step. The period
 * comes from the track's setting, the offset from the period and strength, and the collision test
 * compares the offsets of neighbouring notes. Applying the setting runs both over the notes as
 * they stood before, then stores the survivors and clears the setting.
 */
#include "midi/live_quantise.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/track_length.h"
#include "app/note_preview.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "engine/bar_mapping.h"

namespace {

constexpr int16_t kApplyQuantiseAction = 211;

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount; }

// Division rounded toward minus infinity.
int FloorDiv(int a, int b) {
  // Integer division in C++ cuts toward zero, so -5 / 128 is 0; grid lines before position 0 need
  // -1.
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

int GetQuantisePeriod(int track) {
  if (!ValidTrack(track)) return 0;
  // With 16 steps per bar this is 2048, so setting 3 gives 128, a line on each step. Unlisted
  // settings fall to a whole bar.
  int bar = StepsPerBar(track) * 128;
  switch (Track(track).Quantise) {
    case 0: return 0;
    case 1: return bar / 8;
    case 2: return bar / 12;
    case 3: return bar / 16;
    case 4: return bar / 24;
    case 5: return bar / 32;
    case 6: return bar / 64;
    case 7: return bar / 128;
    default: return bar;
  }
}

int GetNoteQuantiseOffset(int track, int fine, int step) {
  int period = GetQuantisePeriod(track);
  if (period <= 0) return fine;
  int pos = step * 128 + fine;
  int g = pos + period / 2;
  // Exactly halfway between two lines: the even-numbered line wins.
  if (g % period == 0 && (FloorDiv(g, period) & 1)) g -= 1;
  int line = period * FloorDiv(g, period);
  int strength = Track(track).QuantiseStrength;
  // Strength 127 goes all the way to the line. Step 4 with fine 20, period 128 and strength 64
  // moves by -20 * 64 / 127 = -10, so the result is 10.
  return fine + static_cast<int>(static_cast<long long>(line - pos) * strength / 127);
}

int CheckQuantiseCollision(int track, const NoteEvent* note) {
  if (!ValidTrack(track) || !note || Track(track).Quantise == 0) return 0;
  int steps = StepsPerBar(track);
  int step = note->time;
  int d = GetNoteQuantiseOffset(track, note->fine, step);
  int landed = step + d / 128;
  int landedBar = landed / steps;
  if (landedBar != step / steps && landedBar >= Track(track).LengthInBars) return 1;
  // A note can move by no more than about a period, so only notes within that many steps, plus one
  // for fine offsets, are compared.
  int reach = GetQuantisePeriod(track) / 128;
  int from = step - reach - 1;
  if (from < 0) from = 0;
  int first = 0, stop = 0;
  FindNoteRange(track, from, step + reach + 1, &first, &stop);
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  for (int i = first; i < stop; ++i) {
    const NoteEvent& other = notes[i];
    // Skipping the same step also keeps the note from colliding with itself.
    if (other.key != note->key || other.time == note->time) continue;
    int od = GetNoteQuantiseOffset(track, other.fine, other.time);
    if (other.time + od / 128 != landed) continue;
    // The note that moves further gives way; on a tie it is the one moving later. With a two-step
    // grid at full strength, notes on steps 3 and 5 both land on 4 with offsets 128 and -128, and
    // the one from step 3 is dropped.
    if (std::abs(d) > std::abs(od) || (std::abs(d) == std::abs(od) && d > 0)) return 1;
  }
  return 0;
}

void ApplyTrackQuantise(int track) {
  if (!ValidTrack(track)) return;
  BeginUndoableChange(static_cast<int16_t>(track), kApplyQuantiseAction);
  ModelLocks.lockMixer(static_cast<int16_t>(track));
  TrackRecord& r = Track(track);
  NoteEvent* notes = BlocksOfTrack(track).Notes;
  int count = notes ? r.NoteCount : 0;
  // Survivors are collected apart because the collision test reads the track's notes; moving them
  // in place would compare later notes with already shifted ones.
  std::vector<NoteEvent> kept;
  kept.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (CheckQuantiseCollision(track, &notes[i])) continue;
    NoteEvent n = notes[i];
    int d = GetNoteQuantiseOffset(track, n.fine, n.time);
    int step = n.time + d / 128;
    // The remainder keeps the sign of d, so step and fine still add up: -200 becomes -1 step and
    // -72.
    int fine = d % 128;
    // Positions are 16-bit: a note pulled past either end stays at the limit.
    if (step < 0) {
      step = 0;
      fine = 0;
    } else if (step > MaxNoteTime) {
      step = MaxNoteTime;
      fine = 0;
    }
    n.time = static_cast<uint16_t>(step);
    n.fine = static_cast<int16_t>(fine);
    kept.push_back(n);
  }
  if (count > 0) std::memcpy(notes, kept.data(), sizeof(NoteEvent) * kept.size());
  r.NoteCount = static_cast<int16_t>(kept.size());
  // Notes can pass one another when moved, so the order is restored before anything else uses the
  // track.
  SortTrackEvents(track);
  // Steps doubles at most until it reaches 24 or more, so it ends no higher than 46.
  while (r.OnePitch && r.Steps >= 1 && r.Steps <= 23 && TrackNotesOffGrid(track, 0))
    r.Steps = static_cast<uint16_t>(r.Steps * 2);
  // Cleared after the loop that reads the setting; left on, it would pull the stored positions a
  // second time.
  r.Quantise = 0;
  r.QuantiseStrength = 0;
  SelectTrack(static_cast<int16_t>(track));
  ModelLocks.unlockMixer(static_cast<int16_t>(track));
  MarkSongModified();
}
