// The worker threads as the rest of the sequencer sees them.
#pragma once

// Stops every worker thread's work while an exception report is shown: each thread is marked
// timed out, so it skips its work from its next pass on, and none is suspended by the system in
// the middle of a step (where it might hold a heap or another lock the report needs). Enabling a
// thread again clears the mark, as after a time-out.
void HaltWorkerThreadsForReport();
