// The worker threads on Windows: the five threads with their bodies, the idle events and the
// hold protocol's waits and suspensions, the shared mutexes, priorities and yields.
#include <windows.h>

#include <cstdio>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/asio_host.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/track_mixing.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"

namespace {

HANDLE AsHandle(void* p) { return static_cast<HANDLE>(p); }

bool ValidThread(int thread) { return thread >= 0 && thread < WorkerThreadCount; }

uint16_t CurrentTempo() { return SongSettings.SongTempo; }

// The interface thread or one of the five workers.
bool IsOwnThread(uint32_t id) {
  // Id 0 marks a slot without a running thread (a failed creation or a stop stores it), so it must
  // not match such a slot in the loop below.
  if (id == 0) return false;
  if (id == UiThreadId.load()) return true;
  for (const WorkerThread& t : WorkerThreads)
    if (t.threadId.load() == id) return true;
  return false;
}

// Lowers a counter that is above 0.
void LowerAboveZero(std::atomic<int32_t>& value) {
  // A failed exchange reloads v, so the test for above 0 is repeated on the fresh value. A plain
  // subtraction could go below 0 when another thread stores 0 in between.
  int32_t v = value.load();
  while (v > 0 && !value.compare_exchange_weak(v, v - 1)) {
  }
}

// The thread's own mutex for the bookkeeping of a hold: taken for at most 100 ms (and the
// bookkeeping goes on without it when that fails, as every waiter is bounded).
class ThreadBookkeeping {
 public:
  explicit ThreadBookkeeping(int thread)
      : index_(WorkerThreadMutexIndex(thread)), held_(WaitSharedMutex(index_, 100) != 0) {}
  ~ThreadBookkeeping() { Release(); }
  // LockWorkerThread calls this early, before its long wait. Clearing held_ makes the destructor's
  // second call do nothing, so the mutex is given back once per successful wait.
  void Release() {
    if (held_) ReleaseSharedMutex(index_);
    held_ = false;
  }
  ThreadBookkeeping(const ThreadBookkeeping&) = delete;
  ThreadBookkeeping& operator=(const ThreadBookkeeping&) = delete;

 private:
  // Must stay declared before held_: members are initialised in this order, and the wait that
  // fills held_ reads this index.
  int index_;
  bool held_;
};

// Waits for a thread's idle event: WorkerIdleWaitMs at once; but on the interface thread inside
// the main timer's tick, for the Mixer, in slices of 100 ms with the thread's pending WM_TIMER
// messages dispatched between them, so that window timers keep running meanwhile.
bool WaitForIdle(int thread) {
  HANDLE idle = AsHandle(WorkerThreads[thread].idleEvent);
  if (!idle) return true;
  if (thread == MixerThread && TimerBusy.load() && OnUiThread()) {
    // Whole slices only, and at least one: a limit of 250 ms would give 2 slices, one of 50 ms
    // would still give a single wait of 100 ms.
    uint32_t slices = WorkerIdleWaitMs / 100;
    if (slices == 0) slices = 1;
    for (uint32_t i = 0; i < slices; ++i) {
      // The event is a manual-reset one, so a successful wait leaves it set and several holders
      // can pass on the same idle period.
      if (WaitForSingleObject(idle, 100) == WAIT_OBJECT_0) return true;
      MSG msg;
      while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&msg);
    }
    return false;
  }
  return WaitForSingleObject(idle, WorkerIdleWaitMs) == WAIT_OBJECT_0;
}

// ---- Thread bodies -----------------------------------------------------------------------------

bool Eligible(const WorkerThread& t) {
  return !t.timedOut.load() && !ThreadsStopRequested.load() && t.active.load();
}
bool Held(const WorkerThread& t) { return t.lockDepth.load() != 0; }

// Opens a step. Each pass calls this before it tests Held: a holder raises lockDepth first and
// then waits for the event, so either the thread sees the raised depth and skips its work, or the
// holder finds the event reset and waits. Testing Held before the reset would let both go ahead.
void BeginStep(WorkerThread& t) {
  ResetEvent(AsHandle(t.idleEvent));
  t.busyState.store(ThreadWorking);
}
// Closes a step. The state changes before the event is set, so a holder that wakes up already
// reads the thread as between steps.
void EndStep(WorkerThread& t) {
  t.busyState.store(ThreadBetweenSteps);
  SetEvent(AsHandle(t.idleEvent));
}

// What a thread keeps from one pass to the next.
struct PassState {
  int thread;
  uint32_t sleepMs;     // the next sleep (the Mixer: its slice)
  // WorkerThreadBody reads this after an exception, to give back the count that the interrupted
  // step could not lower.
  bool engineHeld;      // the Mixer raised EngineHoldCount for the step in progress
};

// Sleeps in slices, then runs one mixing step and, if that queued nothing, updates the play
// position. The returns before BeginStep leave the idle event set, so a holder does not wait for a
// Mixer that has nothing to do.
void MixerPass(void* arg) {
  PassState& s = *static_cast<PassState*>(arg);
  WorkerThread& t = WorkerThreads[MixerThread];
  uint32_t slices = MixerSliceCount(BuffersPerBar());
  for (uint32_t i = 0; i < slices; ++i) {
    Sleep(s.sleepMs);
    // UnlockWorkerThread clears keepSleeping, which cuts the sleep short at the end of the current
    // slice, so mixing resumes soon after a hold ends.
    if (!t.keepSleeping.load() || ThreadsStopRequested.load()) break;
  }
  t.keepSleeping.store(1);
  // Computed afresh in each pass, because the previous step may have left 1 or a doubled slice
  // here, and because the tempo may have changed.
  s.sleepMs = MixerSliceMs(CurrentTempo());
  if (!Eligible(t) || !IsPlaying) return;
  BeginStep(t);
  if (!Held(t)) {
    SetBreadcrumb(BreadcrumbMixerThread, 0);
    EngineHoldCount.fetch_add(1);
    s.engineHeld = true;
    int queued = WorkerSteps.mixer();
    SetBreadcrumb(BreadcrumbMixerThread, 1);
    // The hold is tested again because another thread may have raised the depth while the mixer
    // step ran; the position work is then left out and the holder gets its idle event sooner.
    if (IsPlaying && !Held(t) && !queued) {
      t.busyState.store(ThreadReadingPosition);
      if (ReadOutputPosition(2)) {
        s.sleepMs = 1;
      } else if (IsTimerStalled()) {
        HANDLE self = GetCurrentThread();
        int priority = GetThreadPriority(self);
        SetThreadPriority(self, priority + 1);
        if (UpdatePlayPositionDisplay(1)) s.sleepMs = 1;
        SetThreadPriority(self, priority);
      }
    }
    // After queued work each slice of the next sleep is twice as long: 5 ms becomes 10 ms. The
    // position branch did not run in this case, so the value doubled is the one from the tempo.
    if (queued) s.sleepMs *= 2;
    EngineHoldCount.fetch_sub(1);
    s.engineHeld = false;
    SetBreadcrumb(BreadcrumbMixerThread, 0);
  }
  EndStep(t);
}

void MidiPass(void*) {
  WorkerThread& t = WorkerThreads[MidiThread];
  Sleep(1);
  if (!Eligible(t)) return;
  // With no output open the pass sleeps 3 ms in all and leaves the idle event set.
  if (!AreMidiOutputsOpen()) {
    Sleep(2);
    return;
  }
  BeginStep(t);
  if (!Held(t)) WorkerSteps.midi();
  EndStep(t);
}

// Here sleepMs counts tens of milliseconds: an idle sleep of 200 ms is kept as 20 and slept as 10
// * 20. When the file step returns nonzero, the value 1 brings the next pass after 10 ms.
void FilePass(void* arg) {
  PassState& s = *static_cast<PassState*>(arg);
  WorkerThread& t = WorkerThreads[FileThread];
  Sleep(10 * s.sleepMs);
  if (!Eligible(t) || !IsPlaying) return;
  BeginStep(t);
  s.sleepMs = FileIdleSleepMs(CurrentTempo()) / 10;
  if (!Held(t) && WorkerSteps.file()) s.sleepMs = 1;
  EndStep(t);
}

void PreviewPass(void* arg) {
  PassState& s = *static_cast<PassState*>(arg);
  WorkerThread& t = WorkerThreads[PreviewThread];
  Sleep(s.sleepMs);
  if (!Eligible(t)) {
    s.sleepMs = 10;
    return;
  }
  if (!OutputRunning.load() || BarRenderActive.load()) {
    s.sleepMs = 5;
    return;
  }
  BeginStep(t);
  if (Held(t)) {
    s.sleepMs = 1;
  } else {
    // The step itself returns the time until its next call. Setting 2 halves it, 5 to 2 for
    // example, but a value of 1 is kept, since halving it would give 0 and a loop without any real
    // sleep.
    s.sleepMs = WorkerSteps.preview();
    if (PreviewBufferSpeedSetting == 2 && s.sleepMs > 1) s.sleepMs /= 2;
  }
  SetBreadcrumb(BreadcrumbPreviewThread, 0);
  EndStep(t);
}

void FilePreviewPass(void* arg) {
  PassState& s = *static_cast<PassState*>(arg);
  WorkerThread& t = WorkerThreads[FilePreviewThread];
  Sleep(s.sleepMs);
  // Set before the early return and before the steps, so a pass that is skipped or broken off by
  // an exception still sleeps 10 ms the next time.
  s.sleepMs = 10;
  if (!Eligible(t)) return;
  BeginStep(t);
  if (PreviewState.load() == 1 && !Held(t)) WorkerSteps.previewVoices();
  // Held is asked again before each part, so a holder that arrives during one part waits for that
  // part alone and not for the whole pass.
  if (!Held(t)) WorkerSteps.feedPreview();
  // During playback MixerPass does this position work; here it runs only while nothing plays.
  if (!IsPlaying && !Held(t)) {
    if (ReadOutputPosition(2) || (IsTimerStalled() && UpdatePlayPositionDisplay(2)))
      s.sleepMs = 1;
  }
  EndStep(t);
}

// Indexed by thread number, so the order must match the thread constants used in the passes.
const GuardedCall kPasses[WorkerThreadCount] = {MixerPass, MidiPass, FilePass, PreviewPass,
                                                FilePreviewPass};

// Runs one guarded pass after another until the stop is requested. An exception ends only its
// pass: the thread stays alive, but ReportThreadException sets timedOut, Eligible then fails, and
// the later passes only sleep.
DWORD WINAPI WorkerThreadBody(LPVOID param) {
  int thread = static_cast<int>(reinterpret_cast<intptr_t>(param));
  WorkerThread& t = WorkerThreads[thread];
  t.started.store(1);
  PassState s{thread, 0, false};
  if (thread == MixerThread) s.sleepMs = MixerSliceMs(CurrentTempo());
  if (thread == FileThread) s.sleepMs = FileIdleSleepMs(CurrentTempo()) / 10;
  while (!ThreadsStopRequested.load()) {
    uint32_t code = CallGuarded(kPasses[thread], &s);
    if (code == 0) continue;
    // The exception skipped the Mixer's own decrement. Without this one the engine would stay
    // counted as held.
    if (s.engineHeld) {
      EngineHoldCount.fetch_sub(1);
      s.engineHeld = false;
    }
    if (thread == PreviewThread) s.sleepMs = 1;
    ReportThreadException(thread, code);
  }
  return 0;
}

void CloseHandleSlot(void** slot) {
  if (*slot) CloseHandle(AsHandle(*slot));
  *slot = nullptr;
}

void SwitchOffPriorityBoost() {
  HMODULE kernel = LoadLibraryA("kernel32.dll");
  if (!kernel) return;
  using BoostFn = BOOL(WINAPI*)(HANDLE, BOOL);
  auto boost = reinterpret_cast<BoostFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessPriorityBoost")));
  // TRUE switches the boost off, as the parameter asks whether to disable it. The function is
  // looked up at run time, so where it is missing nothing happens.
  if (boost) boost(GetCurrentProcess(), TRUE);
  FreeLibrary(kernel);
}

}  // namespace

// ---- Shared mutexes ----------------------------------------------------------------------------

int WaitSharedMutex(int index, uint32_t ms) {
  // A bad index, or a slot without a mutex as before StartWorkerThreads, counts as obtained.
  // Callers then go on without protection, and the matching ReleaseSharedMutex does nothing.
  if (index < 0 || index >= SharedMutexCount) return 1;
  HANDLE mutex = AsHandle(SharedMutexTable[index].handle);
  if (!mutex) return 1;
  DWORD result = WaitForSingleObject(mutex, ms);
  // An abandoned mutex, whose owner ended without releasing it, belongs to the waiter just the
  // same, so it must be counted and released like one obtained normally.
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return 0;
  SharedMutexTable[index].held.fetch_add(1);
  return 1;
}

void ReleaseSharedMutex(int index) {
  if (index < 0 || index >= SharedMutexCount) return;
  HANDLE mutex = AsHandle(SharedMutexTable[index].handle);
  // Windows refuses the release to a thread that does not own the mutex, so the count falls only
  // for a real release.
  if (mutex && ReleaseMutex(mutex)) LowerAboveZero(SharedMutexTable[index].held);
}

// Tells whether some thread holds the mutex, not whether the caller does.
int IsSharedMutexHeld(int index) {
  if (index < 0 || index >= SharedMutexCount) return 0;
  return SharedMutexTable[index].held.load() > 0 ? 1 : 0;
}

void ReleaseAllSharedMutexes() {
  for (int i = 0; i < SharedMutexCount; ++i) {
    HANDLE mutex = AsHandle(SharedMutexTable[i].handle);
    if (!mutex) continue;
    // A mutex taken more than once by this thread needs as many releases; one that this thread
    // does not own refuses the first.
    for (int n = 0; n < 1000 && ReleaseMutex(mutex); ++n) LowerAboveZero(SharedMutexTable[i].held);
  }
}

// ---- Start and stop ----------------------------------------------------------------------------

void StartWorkerThreads() {
  if (WorkerThreadsStarted.load()) return;
  SwitchOffPriorityBoost();
  ThreadsStopRequested.store(0);
  for (int i = 0; i < SharedMutexCount; ++i) {
    SharedMutexTable[i].handle = CreateMutexA(nullptr, FALSE, nullptr);
    SharedMutexTable[i].held.store(0);
  }
  for (int i = 0; i < WorkerThreadCount; ++i) {
    WorkerThread& t = WorkerThreads[i];
    t.busyState.store(ThreadBetweenSteps);
    t.active.store(0);
    t.lockDepth.store(0);
    t.timedOut.store(0);
    t.keepSleeping.store(1);
    t.started.store(0);
    // The idle event exists before the thread can run (in test mode 2 it runs at once).
    t.idleEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // The flag makes WorkerThreadStackBytes the reserved address space; without it the size would
    // be committed at the start.
    DWORD flags = STACK_SIZE_PARAM_IS_A_RESERVATION | (TestMode == 2 ? 0 : CREATE_SUSPENDED);
    DWORD id = 0;
    t.handle = CreateThread(nullptr, WorkerThreadStackBytes, WorkerThreadBody,
                            reinterpret_cast<LPVOID>(static_cast<intptr_t>(i)), flags, &id);
    t.threadId.store(t.handle ? id : 0);
    // Matches CREATE_SUSPENDED: the thread stays disabled until its count is taken down by a
    // resume, and until then LockWorkerThread returns without waiting.
    t.suspendCount.store(1);
    if (t.handle && (i == MidiThread || i == PreviewThread))
      SetThreadPriority(AsHandle(t.handle), THREAD_PRIORITY_TIME_CRITICAL);
  }
  // Created set, so HoldEngine passes it at once as long as nothing has reset it.
  SharedMutexTable[PluginIdleEventSlot].handle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  WorkerThreadsStarted.store(1);
}

void StopWorkerThreads() {
  if (!WorkerThreadsStarted.load()) return;
  // Requested before any thread is resumed, so that a thread woken below leaves its loop instead
  // of starting a step.
  ThreadsStopRequested.store(1);
  for (int i = 0; i < WorkerThreadCount; ++i) {
    WorkerThread& t = WorkerThreads[i];
    if (!t.handle) continue;
    t.active.store(0);
    t.lockDepth.store(1);
    // A thread that never ran is resumed too: it sees the stop at once and ends.
    if (TestMode != 2)
      while (t.suspendCount.load() > 0) {
        ResumeThread(AsHandle(t.handle));
        t.suspendCount.fetch_sub(1);
      }
    WaitForSingleObject(AsHandle(t.handle), 1000);
    CloseHandleSlot(&t.handle);
    CloseHandleSlot(&t.idleEvent);
    t.threadId.store(0);
    t.lockDepth.store(0);
    t.suspendCount.store(0);
  }
  // Takes in one slot more than the mutex loop of StartWorkerThreads. Empty slots are passed over
  // by CloseHandleSlot.
  for (int i = 0; i <= SharedMutexCount; ++i) {
    CloseHandleSlot(&SharedMutexTable[i].handle);
    SharedMutexTable[i].held.store(0);
  }
  WorkerThreadsStarted.store(0);
}

// ---- The hold --------------------------------------------------------------------------------

void LockWorkerThread(int thread) {
  if (!ValidThread(thread)) return;
  WorkerThread& t = WorkerThreads[thread];
  ThreadBookkeeping bookkeeping(thread);
  t.lockDepth.fetch_add(1);
  if (t.suspendCount.load() != 0) return;  // suspended already: nothing runs
  uint32_t caller = CurrentThreadId();
  uint32_t id = t.threadId.load();
  // The thread itself, driver and plug-in threads, and a thread not created yet only raise the
  // depth: they never wait.
  if (id == 0 || caller == id || !IsOwnThread(caller)) return;
  bool inactive = !t.active.load();
  // Counted while the mutex is still held, though SuspendThread follows only after the idle wait,
  // so that other callers already see the thread as suspended.
  if (inactive) t.suspendCount.fetch_add(1);
  // Given back before the wait, which may be long and may show a message; other callers would
  // otherwise run into their 100 ms limit.
  bookkeeping.Release();

  if (!WaitForIdle(thread)) {
    t.timedOut.store(1);
    // Lets other waiters through. Together with timedOut, which keeps the thread from further
    // steps, it saves the next holder from the same full wait.
    SetEvent(AsHandle(t.idleEvent));
    char text[512];
    FormatThreadTimeoutText(thread, text, sizeof text);
    ShowAppMessage(MainWindow, text, "Application Error", MessageOk | MessageIconStop);
    t.lockDepth.store(0);
  }
  if (inactive || t.timedOut.load()) {
    ThreadBookkeeping again(thread);
    // A thread suspended after a time-out is counted like a disabled one, so that the release
    // (or the next enable) resumes it.
    if (!inactive) t.suspendCount.fetch_add(1);
    SuspendThread(AsHandle(t.handle));
  }
}

void UnlockWorkerThread(int thread) {
  if (!ValidThread(thread)) return;
  WorkerThread& t = WorkerThreads[thread];
  ThreadBookkeeping bookkeeping(thread);
  LowerAboveZero(t.lockDepth);
  // Nested holds end here until the last one: a depth of 2 falls to 1 and the thread stays held.
  // An inactive thread also stays suspended.
  if (!t.active.load() || t.lockDepth.load() != 0) return;
  t.keepSleeping.store(0);
  uint32_t caller = CurrentThreadId();
  if (t.suspendCount.load() > 0 && t.handle && caller != t.threadId.load() &&
      IsOwnThread(caller)) {
    ResumeThread(AsHandle(t.handle));
    t.suspendCount.fetch_sub(1);
  }
}

// ---- The engine hold -------------------------------------------------------------------------

void HoldEngine() {
  int got = WaitSharedMutex(EngineHoldMutex, 10);
  // Raised even when the mutex was not obtained in 10 ms, so each call can be paired with one
  // ReleaseEngine.
  EngineHoldCount.fetch_add(1);
  if (got) ReleaseSharedMutex(EngineHoldMutex);
  HANDLE idle = AsHandle(SharedMutexTable[PluginIdleEventSlot].handle);
  // After a second without the event it is set by hand, so the next holder does not wait a second
  // as well.
  if (idle && WaitForSingleObject(idle, 1000) == WAIT_TIMEOUT) SetEvent(idle);
}

void ReleaseEngine() {
  int got = WaitSharedMutex(EngineHoldMutex, 10);
  int16_t v = EngineHoldCount.load();
  while (v > 0 && !EngineHoldCount.compare_exchange_weak(v, static_cast<int16_t>(v - 1))) {
  }
  if (got) ReleaseSharedMutex(EngineHoldMutex);
}

// ---- Priorities ----------------------------------------------------------------------------

void SetEnginePriorities(int priorityClass, int classSupport) {
  bool high = priorityClass == HIGH_PRIORITY_CLASS && classSupport == 5;
  EngineBasePriority = high ? -1 : 0;
  auto set = [](int thread, int priority) {
    if (WorkerThreads[thread].handle)
      SetThreadPriority(AsHandle(WorkerThreads[thread].handle), priority);
  };
  set(MixerThread, high ? THREAD_PRIORITY_NORMAL : THREAD_PRIORITY_ABOVE_NORMAL);
  // Applies to the calling thread, so this must be called on the interface thread, as must
  // SetUiPriorityForPlayback.
  SetThreadPriority(GetCurrentThread(), EngineBasePriority + 1);
  set(FilePreviewThread, EngineBasePriority + 1);
  set(FileThread, EngineBasePriority);
}

void SetUiPriorityForPlayback(int mode) {
  if (mode == 0) {
    // The exchange restores the priority only if it had been lowered, so repeated calls with mode
    // 0 are harmless.
    if (UiPriorityLowered.exchange(0)) SetThreadPriority(GetCurrentThread(), EngineBasePriority + 1);
    return;
  }
  if (!IsPlaying || UiPriorityLowered.load()) return;
  const WorkerThread& mixer = WorkerThreads[MixerThread];
  if (!mixer.active.load() || mixer.suspendCount.load() != 0) return;
  if (mode == 1 && MixBuffersPerBar < 8) return;
  // One step below the usual EngineBasePriority + 1, so with a base of 0 the thread goes from 1 to
  // 0 and ranks under the Mixer.
  SetThreadPriority(GetCurrentThread(), EngineBasePriority);
  UiPriorityLowered.store(1);
}

// ---- Failures --------------------------------------------------------------------------------

void SuspendAllWorkerThreads() {
  const int order[] = {MixerThread, FileThread, MidiThread, PreviewThread, FilePreviewThread};
  for (int thread : order) {
    WorkerThread& t = WorkerThreads[thread];
    // Windows counts suspensions. A second one on a suspended thread would need a second resume,
    // while suspendCount would still say 1.
    if (t.suspendCount.load() == 0 && t.handle) {
      t.suspendCount.store(1);
      if (TestMode != 2) SuspendThread(AsHandle(t.handle));
    }
    t.lockDepth.store(0);
  }
  ReleaseAllSharedMutexes();
}

// Runs on the failed thread itself, called from WorkerThreadBody, which matters because only the
// owner of a mutex can release it. Waiting holders and mutexes are let go before the report is
// made.
void ReportThreadException(int thread, uint32_t code) {
  if (!ValidThread(thread)) return;
  WorkerThread& t = WorkerThreads[thread];
  t.busyState.store(ThreadBetweenSteps);
  t.timedOut.store(1);
  if (t.idleEvent) SetEvent(AsHandle(t.idleEvent));
  ReleaseAllSharedMutexes();
  char context[64];
  std::snprintf(context, sizeof context, "Exception error in %s Thread", t.name);
  ReportException(context, 0, 'I', code);
  t.lockDepth.store(0);
}

// ---- Yields --------------------------------------------------------------------------------

namespace {

bool Working(const WorkerThread& t) {
  return t.busyState.load() == ThreadWorking && t.lockDepth.load() == 0 && !t.timedOut.load() &&
         t.suspendCount.load() == 0 && t.active.load();
}

// Counts consecutive calls that found the engine busy; past 200 the yield stops waiting until a
// call finds the engine idle again.
struct YieldRun {
  std::atomic<uint32_t> busyCalls{0};
  // The callers count first and ask afterwards, so 200 busy calls in a row wait and the 201st
  // returns at once.
  bool GivenUp() const { return busyCalls.load() > 200; }
  void Busy() { busyCalls.fetch_add(1); }
  void Idle() { busyCalls.store(0); }
};
YieldRun g_asio_run, g_file_run, g_engine_run;

}  // namespace

// Waits up to five sleeps of 1 ms and returns 1 if the count is still above 0 afterwards, 0 if it
// is clear.
int WaitAsioCallbackIdle() {
  if (!AsioSwitchCount.load()) {
    g_asio_run.Idle();
    return 0;
  }
  g_asio_run.Busy();
  if (g_asio_run.GivenUp()) return AsioSwitchCount.load() ? 1 : 0;
  for (int i = 0; i < 5 && AsioSwitchCount.load(); ++i) Sleep(1);
  return AsioSwitchCount.load() ? 1 : 0;
}

void WaitFileThreadIdle() {
  const WorkerThread& file = WorkerThreads[FileThread];
  auto contended = [&] {
    return AsioSwitchCount.load() ||
           (Working(file) &&
            (Working(WorkerThreads[MixerThread]) || Working(WorkerThreads[FilePreviewThread])));
  };
  // The file thread must be in a step: a busy ASIO count alone causes no wait here and resets the
  // run.
  if (!Working(file) || !contended()) {
    g_file_run.Idle();
    return;
  }
  g_file_run.Busy();
  if (g_file_run.GivenUp()) return;
  for (int i = 0; i < 20 && Working(file) && contended(); ++i) Sleep(1);
}

void YieldToAudioEngine() {
  // With fewer than 8 buffers per bar this yield is left out altogether, and its run of busy calls
  // stays as it is.
  if (MixBuffersPerBar < 8) return;
  const WorkerThread& mixer = WorkerThreads[MixerThread];
  auto busy = [&] {
    return AsioSwitchCount.load() ||
           (mixer.busyState.load() == ThreadWorking &&
            (Working(mixer) || Working(WorkerThreads[FilePreviewThread])));
  };
  if (!busy()) {
    g_engine_run.Idle();
    return;
  }
  g_engine_run.Busy();
  if (g_engine_run.GivenUp()) return;
  for (int i = 0; i < 10 && busy(); ++i) Sleep(1);
}

// Gives up the rest of the time slice once, and only while file preview competes with the Mixer or
// ASIO. There is no loop, so it needs no YieldRun to bound it.
void YieldToFilePreview() {
  if (PreviewState.load() == 1 && Working(WorkerThreads[FilePreviewThread]) &&
      (Working(WorkerThreads[MixerThread]) || AsioSwitchCount.load()))
    Sleep(0);
}
