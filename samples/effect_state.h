// Effect state at a step.
#pragma once

#include <cstdint>

struct NoteEvent;

// True when a cutoff gate value is in force for the key at that bar and step.
bool FindNoteStateAtPosition(int16_t track, int bar, int step, int gateKey);
// The level 0..127 a note plays with at a step (64 for tracks that take no notes).
int GetTrackLevelAtPosition(int16_t track, int step, const NoteEvent* note);
