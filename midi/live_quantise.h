// Live quantise: note positions pulled toward the track's quantise grid as they are played.
#pragma once

#include <cstdint>

struct NoteEvent;

// The grid spacing in 1/128 of a step, 0 when quantise is off.
int GetQuantisePeriod(int track);
// A note's fine offset after quantise (its displacement plus its own fine offset), 1/128 step.
int GetNoteQuantiseOffset(int track, int fine, int step);
// 1 when the quantised note must not sound (it would land past the sequence or on another note
// of its row that moves less).
int CheckQuantiseCollision(int track, const NoteEvent* note);
// "Apply Track Quantise": writes the quantised positions into the notes and clears the setting.
void ApplyTrackQuantise(int track);
