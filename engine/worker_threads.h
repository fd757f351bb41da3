// The five worker threads, their hold protocol, the twelve shared mutexes and the engine hold.
//
// Holding is cooperative: a writer raises a thread's lock depth and waits (bounded) until the
// thread is between work steps; the thread keeps looping but skips its work while the depth is
// non-zero. Only a disabled thread, or one that did not answer in time, is suspended.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The threads, in the order they are created.
enum : int {
  MixerThread = 0,
  MidiThread = 1,
  FileThread = 2,
  PreviewThread = 3,
  FilePreviewThread = 4,
  WorkerThreadCount = 5,
};

constexpr size_t WorkerThreadNameSize = 16;
constexpr uint32_t WorkerThreadStackBytes = 131072;

// Busy states of a thread.
enum : int32_t {
  ThreadBetweenSteps = 0,
  ThreadWorking = 1,
  ThreadReadingPosition = 2,  // the Mixer reads the output position or updates the display
};

// One worker thread. The handles are the platform's (0 until created). The counters and flags
// are read by the thread itself without a lock; the lock depth, suspend count and keep-sleeping
// flag change only under the thread's own shared mutex.
struct WorkerThread {
  void* handle;
  void* idleEvent;  // manual reset, signalled between work steps
  std::atomic<uint32_t> threadId;
  std::atomic<int32_t> busyState;
  std::atomic<int32_t> active;        // enabled
  std::atomic<int32_t> suspendCount;  // suspensions made by the lock protocol, not yet undone
  std::atomic<int32_t> lockDepth;     // holds in force; non-zero: the thread skips its work
  std::atomic<int32_t> timedOut;      // a hold timed out or the work raised an exception
  std::atomic<int32_t> keepSleeping;  // the Mixer sleeps on in slices while it is set
  std::atomic<int32_t> started;       // the thread body has begun
  char name[WorkerThreadNameSize];
};
extern WorkerThread WorkerThreads[WorkerThreadCount];

// The shared mutex that guards a thread's lock bookkeeping (5 to 9).
int WorkerThreadMutexIndex(int thread);

// ---- Shared mutexes ------------------------------------------------------------------------------

enum : int {
  NoteInputMutex = 0,       // the note-input target
  OutputWriteMutex = 1,     // writing a mix buffer to the output devices
  OutputPositionMutex = 2,  // reading the output position
  MixBufferMutex = 3,       // the mix buffers
  Mp3DecoderMutex = 4,
  MidiThreadMutex = 5,
  PreviewThreadMutex = 6,
  FileThreadMutex = 7,
  MixerThreadMutex = 8,
  FilePreviewThreadMutex = 9,
  EngineHoldMutex = 10,     // EngineHoldCount
  AsioBusyMutex = 11,       // the ASIO busy counters
  SharedMutexCount = 12,
  PluginIdleEventSlot = 12,  // the thirteenth slot: the plug-in idle event
};

// The twelve mutexes, each with how often it is held at present, and in slot 12 the plug-in idle
// event (manual reset, signalled while no plug-in idle pass runs).
struct SharedMutexSlot {
  void* handle;
  std::atomic<int32_t> held;
};
extern SharedMutexSlot SharedMutexTable[SharedMutexCount + 1];

// 1 when the mutex was obtained (an abandoned one counts) or does not exist yet; 0 on time-out.
int WaitSharedMutex(int index, uint32_t ms);
void ReleaseSharedMutex(int index);
int IsSharedMutexHeld(int index);
// Releases every shared mutex the calling thread holds.
void ReleaseAllSharedMutexes();

// ---- State shared with the engine ----------------------------------------------------------------

// Engine holds in force: while non-zero the main timer's plug-in idle pass does nothing. Holders
// change it under mutex 10, the Mixer raises and lowers it around each step without: atomic.
extern std::atomic<int16_t> EngineHoldCount;
// Callers waiting in LockFileThreadForTrack; long sample renders poll it and give up early.
extern std::atomic<int16_t> FileLockWaiting;
// Set while the stop of playback waits for the Mixer; every mixing stage returns early.
extern std::atomic<int16_t> MixAbortRequested;
// Per-track hold counters (one per track number).
constexpr int TrackHoldTableSize = 1024;
extern uint8_t FileTrackHolds[TrackHoldTableSize];
extern std::atomic<uint8_t> MixerTrackHolds[TrackHoldTableSize];
// 0, or -1 when the process runs in the high priority class.
extern int EngineBasePriority;
// The interface thread's priority is lowered for playback.
extern std::atomic<int16_t> UiPriorityLowered;
extern std::atomic<int> ThreadsStopRequested;
extern std::atomic<int> WorkerThreadsStarted;
// How long a hold waits for a thread to become idle (10 s; tests shorten it).
extern uint32_t WorkerIdleWaitMs;

// ---- Thread control (user-interface thread unless said otherwise) -------------------------------

// Creates the mutexes and the five threads (suspended, 128 KB stacks); once until stopped.
void StartWorkerThreads();
// Stops the threads ("Mixer", "Midi", "File", "Preview", "File Preview"), each awaited up to
// 1000 ms, and closes the mutexes.
void StopWorkerThreads();

void EnableWorkerThread(int thread);
void DisableWorkerThread(int thread);
// "File" then "Mixer".
void EnableSongThreads();
void DisableSongThreads();
// "Preview" then "File Preview".
void EnablePreviewThreads();
void DisablePreviewThreads();
void DisableMidiThread();
// Clears the ports' start times and enables "Midi" when any MIDI output port is in use.
void EnableMidiThreadIfNeeded();

void LockWorkerThread(int thread);
void UnlockWorkerThread(int thread);
void LockMidiThread();
void UnlockMidiThread();
// which: 0 both ("Preview" first), 1 "Preview", 2 "File Preview".
void LockPreviewThreads(int which);
void UnlockPreviewThreads(int which);

// Per-track holds; a negative track means the whole song.
void LockFileThreadForTrack(int16_t track);
void UnlockFileThreadForTrack(int16_t track);
void LockMixerForTrack(int16_t track);
void UnlockMixerForTrack(int16_t track);
// Keeps a track out of the mix without holding the Mixer (after the first, brief, full hold).
void HoldTrackFromMixer(int16_t track);
void ReleaseTrackToMixer(int16_t track);
// The stop of playback: raises MixAbortRequested while it waits for the Mixer. Released with
// UnlockMixerForTrack(-1).
void LockMixerForStop();

void HoldEngine();
void ReleaseEngine();

// Priorities: after the process priority class was set (classSupport 5 when the system accepts
// the above-normal class, else 3); and the interface thread lowered for playback (mode 1 or 2) or
// restored (mode 0).
void SetEnginePriorities(int priorityClass, int classSupport);
void SetUiPriorityForPlayback(int mode);

// The crash handler: suspends all five threads and releases the shared mutexes.
void SuspendAllWorkerThreads();
// Stops every worker thread's work while an exception report is shown: each thread is marked
// timed out, so it skips its work from its next pass on, and none is suspended by the system in
// the middle of a step (where it might hold a heap or another lock the report needs). Enabling a
// thread again clears the mark, as after a time-out.
void HaltWorkerThreadsForReport();

// Short yields so that drawing and rendering do not starve the engine.
int WaitAsioCallbackIdle();
void WaitFileThreadIdle();
void YieldToAudioEngine();
void YieldToFilePreview();

// Reports an exception in a thread's pass (once per report) and stops its work until it is
// enabled again; and, in test mode 6, a bounded wait that gave up.
void ReportThreadException(int thread, uint32_t code);
void ReportSleepTimeout(int code);

// The text of the time-out message for a thread.
void FormatThreadTimeoutText(int thread, char* out, size_t size);

// The sleeps of the threads at a tempo (hundredths of a BPM): the Mixer's slice of
// 100000 / tempo ms and the File thread's idle sleep of 10 x (120000 / tempo) ms.
uint32_t MixerSliceMs(uint32_t tempo);
uint32_t FileIdleSleepMs(uint32_t tempo);
// How many slices the Mixer sleeps at most: 16 / the mix buffers per bar in effect, at least 1.
uint32_t MixerSliceCount(uint32_t buffersPerBar);

// The work of each thread. Each points at its owner's step; tests may put their own in place.
struct WorkerThreadSteps {
  int (*mixer)();             // MixerStep: non-zero when it queued a buffer
  void (*midi)();             // MidiOutputTick
  int (*file)();              // LoadAheadStep: non-zero when it prepared a bar
  uint32_t (*preview)();      // RenderPreviewBuffer: the next sleep in ms
  void (*previewVoices)();    // RenderPreviewVoices
  void (*feedPreview)();      // FeedPreviewOutput
};
extern WorkerThreadSteps WorkerSteps;
void ResetWorkerSteps();
