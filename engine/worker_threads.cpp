// The platform-free half of the worker threads: the records, the per-track holds and the pairs
// built on the hold calls, the time-out text and the sleep arithmetic. The threads themselves,
// the waits and the suspension are the platform's (worker_threads_win.cpp).
#include "engine/worker_threads.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_report.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/asio_host.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "midi/midi_output.h"
#include "sequencer/recording_playback.h"

WorkerThread WorkerThreads[WorkerThreadCount];
SharedMutexSlot SharedMutexTable[SharedMutexCount + 1];

std::atomic<int16_t> EngineHoldCount{0};
std::atomic<int16_t> FileLockWaiting{0};
std::atomic<int16_t> MixAbortRequested{0};
uint8_t FileTrackHolds[TrackHoldTableSize];
std::atomic<uint8_t> MixerTrackHolds[TrackHoldTableSize];
int EngineBasePriority = 0;
std::atomic<int16_t> UiPriorityLowered{0};
std::atomic<int> ThreadsStopRequested{0};
std::atomic<int> WorkerThreadsStarted{0};
uint32_t WorkerIdleWaitMs = 10000;

WorkerThreadSteps WorkerSteps;

namespace {

const char* const kThreadNames[WorkerThreadCount] = {"Mixer", "Midi", "File", "Preview",
                                                     "File Preview"};
// Indexed by thread number, like the names above. The mutexes run in another order (Mixer 8, Midi
// 5, File 7, Preview 6, File Preview 9), so the index cannot be computed from the thread.
const int kThreadMutex[WorkerThreadCount] = {MixerThreadMutex, MidiThreadMutex, FileThreadMutex,
                                             PreviewThreadMutex, FilePreviewThreadMutex};

void FeedPreviewStep() { FeedPreviewOutput(); }

struct WorkerThreadsInit {
  // Runs during static initialization, so names and step pointers are set before main starts. The
  // object stands below the tables it fills because objects in one file are initialized in the
  // order of their definition.
  WorkerThreadsInit() {
    for (int i = 0; i < WorkerThreadCount; ++i) {
      std::snprintf(WorkerThreads[i].name, WorkerThreadNameSize, "%s", kThreadNames[i]);
      WorkerThreads[i].keepSleeping.store(1);
    }
    ResetWorkerSteps();
  }
} g_worker_threads_init;

bool ValidThread(int thread) { return thread >= 0 && thread < WorkerThreadCount; }

}  // namespace

void ResetWorkerSteps() {
  WorkerSteps.mixer = MixerStep;
  WorkerSteps.midi = MidiOutputTick;
  WorkerSteps.file = LoadAheadStep;
  WorkerSteps.preview = RenderPreviewBuffer;
  WorkerSteps.previewVoices = RenderPreviewVoices;
  WorkerSteps.feedPreview = FeedPreviewStep;
}

int WorkerThreadMutexIndex(int thread) { return ValidThread(thread) ? kThreadMutex[thread] : -1; }

// Tempo 12000 (120 BPM) gives 100000 / 12000 = 8 ms, truncated. A tempo of 0 counts as the slowest
// song tempo, which avoids a division by zero and gives the longest slice.
uint32_t MixerSliceMs(uint32_t tempo) { return tempo ? 100000u / tempo : 100000u / MinSongTempo; }

uint32_t FileIdleSleepMs(uint32_t tempo) {
  // The division truncates before the multiplication, so the result moves in steps of 10 ms: tempo
  // 14000 gives 10 x 8 = 80 ms, not 85.
  return 10u * (tempo ? 120000u / tempo : 120000u / MinSongTempo);
}

uint32_t MixerSliceCount(uint32_t buffersPerBar) {
  // 4 buffers per bar give 4 slices and 16 give 1; more than 16 would divide to 0, which the next
  // line raises to 1.
  uint32_t slices = buffersPerBar ? 16u / buffersPerBar : 16u;
  return slices ? slices : 1u;
}

void FormatThreadTimeoutText(int thread, char* out, size_t size) {
  if (!out || size == 0) return;
  char crumbs[BreadcrumbTextSize];
  FormatBreadcrumbs(crumbs, sizeof crumbs);
  char mode[32];
  FormatReportMode(mode, sizeof mode, BuffersPerBar(), MixBuffersPerBar, OutputSlotsInUse);
  std::snprintf(out, size,
                "The following error has occurred:\n\nTimeout in %s Thread\n\nError Code:  "
                "I%s - %s%03d\n\nProgram execution should continue as normal but you are advised "
                "to save a separate copy of the song in case of further problems.\n\n",
                ValidThread(thread) ? WorkerThreads[thread].name : "", crumbs, mode,
                ProgramVersion);
}

void ReportSleepTimeout(int code) {
  if (TestMode != 6) return;
  char text[32];
  std::snprintf(text, sizeof text, "Sleep Timeout %d", code);
  ReportException(text, 0, 'I', 0);
}

// ---- Enabling ----------------------------------------------------------------------------------

void EnableWorkerThread(int thread) {
  if (!ValidThread(thread)) return;
  WorkerThread& t = WorkerThreads[thread];
  // A thread that is already enabled keeps its time-out mark; to clear it here, the thread must
  // first be disabled.
  if (t.active.load()) return;
  t.active.store(1);
  t.timedOut.store(0);
  // The flags change before this pair, so both calls of the lock protocol already find the thread
  // enabled and without a time-out.
  LockWorkerThread(thread);
  UnlockWorkerThread(thread);
}

void DisableWorkerThread(int thread) {
  if (!ValidThread(thread)) return;
  WorkerThread& t = WorkerThreads[thread];
  if (!t.active.load()) return;
  // Cleared before the lock pair, so that the protocol, which may suspend a disabled thread, sees
  // the new state.
  t.active.store(0);
  LockWorkerThread(thread);
  UnlockWorkerThread(thread);
}

void EnableSongThreads() {
  EnableWorkerThread(FileThread);
  EnableWorkerThread(MixerThread);
}

void DisableSongThreads() {
  DisableWorkerThread(FileThread);
  DisableWorkerThread(MixerThread);
}

void EnablePreviewThreads() {
  EnableWorkerThread(PreviewThread);
  EnableWorkerThread(FilePreviewThread);
}

void DisablePreviewThreads() {
  DisableWorkerThread(PreviewThread);
  DisableWorkerThread(FilePreviewThread);
}

void DisableMidiThread() { DisableWorkerThread(MidiThread); }

void EnableMidiThreadIfNeeded() {
  // The start times are cleared even when no port is in use and the thread stays as it was.
  for (auto& start : MidiPortStartTimes) start.store(0);
  if (IsAnyMidiOutPortInUse()) EnableWorkerThread(MidiThread);
}

void HaltWorkerThreadsForReport() {
  // Takes no lock and waits for nothing, so it returns even when a thread is stuck in the middle
  // of a step.
  for (WorkerThread& t : WorkerThreads) t.timedOut.store(1);
}

// ---- Holds built on the thread lock --------------------------------------------------------------

void LockMidiThread() { LockWorkerThread(MidiThread); }
void UnlockMidiThread() { UnlockWorkerThread(MidiThread); }

// A value of which other than 0, 1 or 2 holds nothing. Pass the same value to
// UnlockPreviewThreads, or the lock depths no longer balance.
void LockPreviewThreads(int which) {
  if (which == 0 || which == 1) LockWorkerThread(PreviewThread);
  if (which == 0 || which == 2) LockWorkerThread(FilePreviewThread);
}

void UnlockPreviewThreads(int which) {
  if (which == 0 || which == 1) UnlockWorkerThread(PreviewThread);
  if (which == 0 || which == 2) UnlockWorkerThread(FilePreviewThread);
}

namespace {

bool InTable(int16_t track) { return track >= 0 && track < TrackHoldTableSize; }

// A track the "File" thread prepares: only sample tracks with an audio file.
bool FileThreadReadsTrack(int16_t track) { return track < 0 || IsSampleTrack(track); }

}  // namespace

// Holds the whole thread for a sample track, a negative track or a number outside the table;
// another track just gets a count, without waiting. FileLockWaiting stays raised until the hold is
// in force, so that a long render can give way meanwhile.
void LockFileThreadForTrack(int16_t track) {
  FileLockWaiting.fetch_add(1);
  if (FileThreadReadsTrack(track) || !InTable(track)) {
    LockWorkerThread(FileThread);
  } else if (FileTrackHolds[track] < 255) {
    ++FileTrackHolds[track];
  }
  FileLockWaiting.fetch_sub(1);
}

void UnlockFileThreadForTrack(int16_t track) {
  // The count, not the kind of track, tells which way the hold was taken: a count above 0 means
  // the thread itself was not locked for it.
  if (TestMode != 3 && InTable(track) && FileTrackHolds[track] > 0) {
    --FileTrackHolds[track];
    return;
  }
  UnlockWorkerThread(FileThread);
}

void LockMixerForTrack(int16_t track) {
  HoldTrackFromAsio(track);
  // A track with a hold count is already left out of the mix, so the Mixer need not stop for it.
  // UnlockMixerForTrack makes the same test, so the count must not go from zero to non-zero, or
  // back, between the two calls.
  if (!InTable(track) || MixerTrackHolds[track].load() == 0) LockWorkerThread(MixerThread);
}

void UnlockMixerForTrack(int16_t track) {
  ReleaseTrackToAsio(track);
  if (!InTable(track) || MixerTrackHolds[track].load() == 0) UnlockWorkerThread(MixerThread);
}

void HoldTrackFromMixer(int16_t track) {
  HoldTrackFromAsio(track);
  if (!InTable(track)) {
    // Without a counter for the track, the whole Mixer stays held until ReleaseTrackToMixer is
    // called with the same number.
    LockWorkerThread(MixerThread);
    return;
  }
  std::atomic<uint8_t>& holds = MixerTrackHolds[track];
  if (holds.load() != 0) {
    // Later holds find the track already out of the mix and just count, without waiting for the
    // Mixer.
    if (holds.load() < 255) holds.fetch_add(1);
    return;
  }
  // The first hold waits for the pass in progress, so that from now on the Mixer leaves the
  // track out of every pass.
  LockWorkerThread(MixerThread);
  holds.store(1);
  UnlockWorkerThread(MixerThread);
  if (IsPlaying) {
    SetUiPriorityForPlayback(1);
    ShowBusyCursor();
  }
}

void ReleaseTrackToMixer(int16_t track) {
  ReleaseTrackToAsio(track);
  if (!InTable(track)) {
    UnlockWorkerThread(MixerThread);
    return;
  }
  std::atomic<uint8_t>& holds = MixerTrackHolds[track];
  // A release without a hold stops here; subtracting from 0 would wrap the count to 255 and keep
  // the track out of the mix.
  if (holds.load() == 0) return;
  // fetch_sub gives the value before the subtraction, so 1 means the last hold has gone. With two
  // holds, the first release sees 2 and leaves the priority and the cursor alone.
  if (holds.fetch_sub(1) == 1 && IsPlaying) {
    SetUiPriorityForPlayback(0);
    ShowArrowCursor();
  }
}

void LockMixerForStop() {
  // Raised before the waits, so that a mix in progress returns early and the hold is obtained
  // sooner. It is cleared once the lock call has returned; left set, it would cut short the mixing
  // after the release too.
  MixAbortRequested.store(1);
  HoldTrackFromAsio(-1);
  LockWorkerThread(MixerThread);
  MixAbortRequested.store(0);
}
