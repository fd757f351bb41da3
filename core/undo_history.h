// The undo and redo history.
#pragma once

#include <cstdint>

// Clears the undo ring and the redo stack.
void ClearUndoHistory();

// Takes the pending undo snapshot of a track (-5: a song-level change) before a change, with
// the action code that names the step.
void BeginUndoableChange(int16_t track, int16_t action);

// 0 undoes the newest undo step, 1 redoes the newest redo step.
void ApplyUndoStep(int16_t which);
// An undo step (a redo step) is there to apply.
bool UndoStepExists();
bool RedoStepExists();
