// The worker threads as the rest of the sequencer sees them.
#pragma once

// Stops every worker thread's work while an exception report is shown: each thread is marked
// timed out, so it skips its work from its next pass on, and none is suspended by the system in
// the middle of a step (where it might hold a heap or another lock the report needs). Enabling a
// thread again clears the mark, as after a time-out.
void HaltWorkerThreadsForReport();

#include <cstdint>

// Holds of the worker threads around changes of what they read; a negative track means the
// whole song. Every lock is paired with its unlock.
void LockMixerForTrack(int16_t track);
void UnlockMixerForTrack(int16_t track);
void LockFileThreadForTrack(int16_t track);
void UnlockFileThreadForTrack(int16_t track);
// which: 0 both preview threads ("Preview" first), 1 "Preview", 2 "File Preview".
void LockPreviewThreads(int which);
void UnlockPreviewThreads(int which);
