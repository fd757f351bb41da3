// The worker threads under Wine: creation, enabling and disabling, holds and their bounded
// waits, time-outs, exceptions in a thread's work, the shared mutexes and the shut-down.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_report.h"
#include "base/message_dialog.h"
#include "app/transport.h"
#include "engine/asio_host.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "tests/engine/engine_fixture.h"

static_assert(sizeof(WAVEHDR) <= OutputHeaderBytes, "an output header holds the system's header");

namespace {

// ---- What the test threads do ------------------------------------------------------------------

std::atomic<int> g_steps{0};          // work steps run
std::atomic<int> g_held_violations{0};  // steps that ran while the test held the thread
std::atomic<int> g_test_holds{0};     // the test's holds in force (after the lock returned)
std::atomic<int> g_faults_left{0};    // steps still to fault
HANDLE g_step_gate = nullptr;         // while reset, a step waits on it (bounded)
std::atomic<int> g_in_step{0};

int* volatile g_null = nullptr;

void Work() {
  if (g_test_holds.load() > 0) g_held_violations.fetch_add(1);
  g_in_step.store(1);
  if (g_step_gate) WaitForSingleObject(g_step_gate, 5000);
  if (g_faults_left.load() > 0) {
    g_faults_left.fetch_sub(1);
    *g_null = 1;
  }
  g_steps.fetch_add(1);
  g_in_step.store(0);
}

int MixerWork() {
  Work();
  return 0;
}
void VoidWork() { Work(); }
uint32_t PreviewWork() {
  Work();
  return 1;
}

// Waits (bounded) until a condition holds.
template <class F>
bool WaitUntil(F condition, int ms = 3000) {
  for (int i = 0; i < ms; ++i) {
    if (condition()) return true;
    Sleep(1);
  }
  return condition();
}

class WorkerThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    UiThreadId.store(CurrentThreadId());
    ResetExceptionReportState();
    for (int16_t slot = 0; slot < BreadcrumbSlotCount; ++slot) SetBreadcrumb(slot, 0);
    corvina_test::RecordEngineMessages();
    g_steps = 0;
    g_held_violations = 0;
    g_test_holds = 0;
    g_faults_left = 0;
    g_in_step = 0;
    g_step_gate = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    WorkerSteps.mixer = MixerWork;
    WorkerSteps.midi = VoidWork;
    WorkerSteps.file = MixerWork;
    WorkerSteps.preview = PreviewWork;
    WorkerSteps.previewVoices = VoidWork;
    WorkerSteps.feedPreview = VoidWork;
    WorkerIdleWaitMs = 10000;
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
  }

  void TearDown() override {
    SetEvent(g_step_gate);
    StopWorkerThreads();
    CloseHandle(g_step_gate);
    g_step_gate = nullptr;
    ResetWorkerSteps();
    WorkerIdleWaitMs = 10000;
    IsPlaying = 0;
    TimerBusy = 0;
    OutputRunning = 0;
    corvina_test::StopRecordingEngineMessages();
    ResetExceptionReportState();
    UiThreadId.store(0);
  }

  static std::vector<std::string> Messages() { return corvina_test::RecordedEngineMessages(); }
  static HANDLE Handle(int thread) { return static_cast<HANDLE>(WorkerThreads[thread].handle); }
  // The system's suspend count of a thread, read by suspending it once more.
  static DWORD SystemSuspendCount(int thread) {
    DWORD previous = SuspendThread(Handle(thread));
    ResumeThread(Handle(thread));
    return previous;
  }
  // Work steps run over a quiet spell.
  static int StepsDuring(int ms) {
    int before = g_steps.load();
    Sleep(ms);
    return g_steps.load() - before;
  }
};

// The size of the stack reservation that holds an address.
SIZE_T StackReservation(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  if (!VirtualQuery(address, &info, sizeof info)) return 0;
  const char* base = static_cast<const char*>(info.AllocationBase);
  SIZE_T total = 0;
  const char* p = base;
  while (VirtualQuery(p, &info, sizeof info) && info.AllocationBase == base) {
    total += info.RegionSize;
    p += info.RegionSize;
  }
  return total;
}

TEST_F(WorkerThreadsTest, FiveThreadsStartSuspendedWithSmallStacksAndTheirNames) {
  const char* names[] = {"Mixer", "Midi", "File", "Preview", "File Preview"};
  int local = 0;
  const SIZE_T mainStack = StackReservation(&local);
  Sleep(50);
  for (int i = 0; i < WorkerThreadCount; ++i) {
    const WorkerThread& t = WorkerThreads[i];
    EXPECT_STREQ(t.name, names[i]);
    ASSERT_NE(t.handle, nullptr) << names[i];
    EXPECT_NE(t.threadId.load(), 0u);
    EXPECT_EQ(t.suspendCount.load(), 1);
    EXPECT_EQ(t.active.load(), 0);
    EXPECT_EQ(t.started.load(), 0) << names[i] << " ran while suspended";
    EXPECT_EQ(SystemSuspendCount(i), 1u);
    EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(t.idleEvent), 0), WAIT_OBJECT_0);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    ASSERT_TRUE(GetThreadContext(Handle(i), &context));
    // The thread asked for a 128 KB reservation, far below the program's default; Wine keeps
    // at least 1 MB for any thread.
#if defined(_WIN64)
    const void* stackPointer = reinterpret_cast<void*>(context.Rsp);
#else
    const void* stackPointer = reinterpret_cast<void*>(context.Esp);
#endif
    SIZE_T reserved = StackReservation(stackPointer);
    EXPECT_GE(reserved, SIZE_T{131072}) << names[i];
    EXPECT_LE(reserved, std::max<SIZE_T>(131072, 1048576)) << names[i];
    EXPECT_LT(reserved, mainStack) << names[i];
  }
  EXPECT_EQ(GetThreadPriority(Handle(MidiThread)), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_EQ(GetThreadPriority(Handle(PreviewThread)), THREAD_PRIORITY_TIME_CRITICAL);
  for (int i = 0; i < SharedMutexCount; ++i) EXPECT_NE(SharedMutexTable[i].handle, nullptr);
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(SharedMutexTable[PluginIdleEventSlot].handle), 0),
            WAIT_OBJECT_0);
  // A second start changes nothing.
  void* mixer = WorkerThreads[MixerThread].handle;
  StartWorkerThreads();
  EXPECT_EQ(WorkerThreads[MixerThread].handle, mixer);
}

TEST_F(WorkerThreadsTest, EnablingRunsAThreadAndDisablingSuspendsIt) {
  EnableWorkerThread(FilePreviewThread);
  ASSERT_TRUE(WaitUntil([] { return g_steps.load() >= 3; }));
  EXPECT_EQ(WorkerThreads[FilePreviewThread].started.load(), 1);
  EXPECT_EQ(WorkerThreads[FilePreviewThread].suspendCount.load(), 0);
  DisableWorkerThread(FilePreviewThread);
  EXPECT_EQ(WorkerThreads[FilePreviewThread].suspendCount.load(), 1);
  EXPECT_EQ(SystemSuspendCount(FilePreviewThread), 1u);
  EXPECT_EQ(StepsDuring(100), 0);
  // Holding a disabled thread keeps it suspended, and its release does not resume it.
  LockWorkerThread(FilePreviewThread);
  UnlockWorkerThread(FilePreviewThread);
  EXPECT_EQ(SystemSuspendCount(FilePreviewThread), 1u);
  EXPECT_EQ(StepsDuring(100), 0);
  // Enabling resumes it.
  EnableWorkerThread(FilePreviewThread);
  EXPECT_EQ(SystemSuspendCount(FilePreviewThread), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_steps.load() >= 6; }));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(WorkerThreadsTest, NestedHoldsNeedTwoReleases) {
  EnableWorkerThread(FilePreviewThread);
  ASSERT_TRUE(WaitUntil([] { return g_steps.load() >= 1; }));
  LockWorkerThread(FilePreviewThread);
  LockWorkerThread(FilePreviewThread);
  EXPECT_EQ(WorkerThreads[FilePreviewThread].lockDepth.load(), 2);
  EXPECT_EQ(StepsDuring(80), 0);
  UnlockWorkerThread(FilePreviewThread);
  EXPECT_EQ(StepsDuring(80), 0);
  UnlockWorkerThread(FilePreviewThread);
  int before = g_steps.load();
  ASSERT_TRUE(WaitUntil([&] { return g_steps.load() > before; }));
  // A release without a hold leaves the depth at 0.
  UnlockWorkerThread(FilePreviewThread);
  EXPECT_EQ(WorkerThreads[FilePreviewThread].lockDepth.load(), 0);
}

TEST_F(WorkerThreadsTest, AHoldFromAForeignThreadOnlyRaisesTheDepth) {
  EnableWorkerThread(FilePreviewThread);
  ResetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 1; }));
  // A driver's or plug-in's thread: not one of the program's six.
  std::thread foreign([] { LockWorkerThread(FilePreviewThread); });
  foreign.join();
  // It came back while the step was still running: it did not wait for it.
  EXPECT_EQ(g_in_step.load(), 1);
  EXPECT_EQ(WorkerThreads[FilePreviewThread].lockDepth.load(), 1);
  SetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 0; }));
  EXPECT_EQ(StepsDuring(80), 0);
  std::thread foreignRelease([] { UnlockWorkerThread(FilePreviewThread); });
  foreignRelease.join();
  EXPECT_EQ(WorkerThreads[FilePreviewThread].lockDepth.load(), 0);
  int before = g_steps.load();
  ASSERT_TRUE(WaitUntil([&] { return g_steps.load() > before; }));
  EXPECT_TRUE(Messages().empty());
}

int g_timer_calls = 0;
void CALLBACK CountTimer(HWND, UINT, UINT_PTR, DWORD) {
  // Runs on the interface thread while it waits for the Mixer: the third tick lets the step end.
  if (++g_timer_calls == 3) SetEvent(g_step_gate);
}

TEST_F(WorkerThreadsTest, AMixerHoldInsideTheTimerTickKeepsTimersRunning) {
  IsPlaying = 1;
  EnableWorkerThread(MixerThread);
  ResetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 1; }));
  g_timer_calls = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, CountTimer);
  ASSERT_NE(timer, 0u);
  PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
  TimerBusy = 1;
  LockWorkerThread(MixerThread);
  TimerBusy = 0;
  KillTimer(nullptr, timer);
  // The step ended only because the timer ran during the wait; nothing else was dispatched.
  EXPECT_GE(g_timer_calls, 3);
  EXPECT_EQ(g_in_step.load(), 0);
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_TRUE(Messages().empty());
  UnlockWorkerThread(MixerThread);
}

int g_plain_timer_calls = 0;
void CALLBACK CountTimerOnly(HWND, UINT, UINT_PTR, DWORD) { ++g_plain_timer_calls; }

TEST_F(WorkerThreadsTest, AMixerHoldInsideTheTimerTickGivesUpAfterItsSlices) {
  // With the bound shortened to 500 ms the wait is five slices of 100 ms.
  WorkerIdleWaitMs = 500;
  IsPlaying = 1;
  EnableWorkerThread(MixerThread);
  ResetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 1; }));
  g_plain_timer_calls = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, CountTimerOnly);
  ASSERT_NE(timer, 0u);
  TimerBusy = 1;
  LockWorkerThread(MixerThread);
  TimerBusy = 0;
  KillTimer(nullptr, timer);
  // Timers ran between the slices, about one per slice (a slice can run long on a loaded
  // machine), not one per 20 ms period, and the wait still ended.
  EXPECT_GE(g_plain_timer_calls, 3);
  EXPECT_LE(g_plain_timer_calls, 12);
  auto shown = Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Timeout in Mixer Thread"), std::string::npos) << shown[0];
  EXPECT_EQ(WorkerThreads[MixerThread].timedOut.load(), 1);
  EXPECT_EQ(SystemSuspendCount(MixerThread), 1u);
  UnlockWorkerThread(MixerThread);
  SetEvent(g_step_gate);
}

TEST_F(WorkerThreadsTest, AThreadThatStaysBusyTimesOutIsReportedAndSuspended) {
  WorkerIdleWaitMs = 300;
  EnableWorkerThread(FilePreviewThread);
  ResetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 1; }));
  LockWorkerThread(FilePreviewThread);
  auto shown = Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Timeout in File Preview Thread"), std::string::npos) << shown[0];
  const WorkerThread& t = WorkerThreads[FilePreviewThread];
  EXPECT_EQ(t.timedOut.load(), 1);
  EXPECT_EQ(t.lockDepth.load(), 0);
  EXPECT_EQ(SystemSuspendCount(FilePreviewThread), 1u);
  // The release lets the stuck step finish; the thread then skips its work.
  UnlockWorkerThread(FilePreviewThread);
  SetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 0; }));
  EXPECT_EQ(SystemSuspendCount(FilePreviewThread), 0u);
  EXPECT_EQ(StepsDuring(100), 0);
  // Disabling and enabling it again clears the time-out.
  DisableWorkerThread(FilePreviewThread);
  EnableWorkerThread(FilePreviewThread);
  int before = g_steps.load();
  ASSERT_TRUE(WaitUntil([&] { return g_steps.load() > before; }));
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(WorkerThreadsTest, AnExceptionInTheWorkIsReportedOnceAndTheThreadCarriesOn) {
  g_faults_left = 3;
  EnableWorkerThread(FilePreviewThread);
  ASSERT_TRUE(WaitUntil([] { return ContinueReportShown.load() == 1; }));
  Sleep(100);
  // One fault was met; the thread stopped working instead of faulting again.
  EXPECT_EQ(g_faults_left.load(), 2);
  EXPECT_NE(std::string(ReportText).find(
                "Access Violation Exception error in File Preview Thread.\n\nError Code:  I"),
            std::string::npos)
      << ReportText;
  const WorkerThread& t = WorkerThreads[FilePreviewThread];
  EXPECT_EQ(t.busyState.load(), ThreadBetweenSteps);
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(t.idleEvent), 0), WAIT_OBJECT_0);
  // The thread still loops: a hold is answered at once, and enabling it again resumes its work.
  LockWorkerThread(FilePreviewThread);
  UnlockWorkerThread(FilePreviewThread);
  EXPECT_TRUE(Messages().empty());
  g_faults_left = 0;
  DisableWorkerThread(FilePreviewThread);
  EnableWorkerThread(FilePreviewThread);
  int before = g_steps.load();
  ASSERT_TRUE(WaitUntil([&] { return g_steps.load() > before; }));
}

TEST_F(WorkerThreadsTest, AnExceptionInTheMixerStepGivesBackItsEngineHold) {
  IsPlaying = 1;
  g_faults_left = 1;
  EnableWorkerThread(MixerThread);
  ASSERT_TRUE(WaitUntil([] { return ContinueReportShown.load() == 1; }));
  EXPECT_NE(std::string(ReportText).find("Exception error in Mixer Thread"), std::string::npos)
      << ReportText;
  EXPECT_EQ(EngineHoldCount.load(), 0);
}

TEST_F(WorkerThreadsTest, HoldsHammeredWhileTheThreadWorksAreNeverLost) {
  OutputRunning = 1;
  EnableWorkerThread(PreviewThread);
  ASSERT_TRUE(WaitUntil([] { return g_steps.load() >= 1; }));
  for (int round = 0; round < 4000; ++round) {
    LockWorkerThread(PreviewThread);
    if (round % 3 == 0) LockWorkerThread(PreviewThread);
    g_test_holds.fetch_add(1);
    if (round % 7 == 0) Sleep(0);
    g_test_holds.fetch_sub(1);
    if (round % 3 == 0) UnlockWorkerThread(PreviewThread);
    UnlockWorkerThread(PreviewThread);
  }
  const WorkerThread& t = WorkerThreads[PreviewThread];
  EXPECT_EQ(t.lockDepth.load(), 0);
  EXPECT_EQ(t.timedOut.load(), 0);
  EXPECT_EQ(g_held_violations.load(), 0);
  EXPECT_TRUE(Messages().empty());
  int before = g_steps.load();
  ASSERT_TRUE(WaitUntil([&] { return g_steps.load() > before + 5; }));
}

TEST_F(WorkerThreadsTest, TheEngineHoldWaitsBoundedForThePluginIdlePass) {
  HANDLE idle = static_cast<HANDLE>(SharedMutexTable[PluginIdleEventSlot].handle);
  ResetEvent(idle);  // an idle pass that never ends
  HoldEngine();
  EXPECT_EQ(EngineHoldCount.load(), 1);
  EXPECT_EQ(WaitForSingleObject(idle, 0), WAIT_OBJECT_0);  // set again after the bounded wait
  ReleaseEngine();
  ReleaseEngine();
  EXPECT_EQ(EngineHoldCount.load(), 0);
}

TEST_F(WorkerThreadsTest, SharedMutexWaitsAreBoundedAndAnAbandonedMutexCounts) {
  std::atomic<int> step{0};
  std::thread owner([&] {
    WaitSharedMutex(Mp3DecoderMutex, 0);
    step = 1;
    while (step.load() != 2) Sleep(1);
    // Ends while still holding it: the mutex is abandoned.
  });
  ASSERT_TRUE(WaitUntil([&] { return step.load() == 1; }));
  EXPECT_EQ(WaitSharedMutex(Mp3DecoderMutex, 10), 0);
  EXPECT_EQ(IsSharedMutexHeld(Mp3DecoderMutex), 1);
  step = 2;
  owner.join();
  EXPECT_EQ(WaitSharedMutex(Mp3DecoderMutex, 1000), 1);
  ReleaseSharedMutex(Mp3DecoderMutex);
  // Taken twice by one thread, released by the release-all.
  EXPECT_EQ(WaitSharedMutex(NoteInputMutex, 0), 1);
  EXPECT_EQ(WaitSharedMutex(NoteInputMutex, 0), 1);
  ReleaseAllSharedMutexes();
  std::thread other([] {
    EXPECT_EQ(WaitSharedMutex(NoteInputMutex, 0), 1);
    ReleaseSharedMutex(NoteInputMutex);
  });
  other.join();
  // Without mutexes every wait obtains.
  StopWorkerThreads();
  EXPECT_EQ(WaitSharedMutex(MixBufferMutex, 0), 1);
}

TEST_F(WorkerThreadsTest, ShutDownEndsEveryThreadAndGivesUpOnAStuckOneAfterItsBound) {
  // "Midi" runs with nothing to do; its step never waits at the gate, so that "Mixer" is the
  // only thread the closed gate can keep (a Midi step caught at the gate too stayed past the
  // stop and ended only with the gate's own bound).
  WorkerSteps.midi = [] { g_steps.fetch_add(1); };
  EnableWorkerThread(MidiThread);
  IsPlaying = 1;
  EnableWorkerThread(MixerThread);
  ResetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 1; }));
  HANDLE copies[WorkerThreadCount];
  for (int i = 0; i < WorkerThreadCount; ++i)
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Handle(i), GetCurrentProcess(), &copies[i], 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
  StopWorkerThreads();
  // One of the threads is stuck in its step: the stop waited for it within its bound and went
  // on; every other thread, suspended or running, has ended (a thread that said so may still be
  // on its way out of the system's thread: its handle is given a moment to be signalled).
  int stuck = 0;
  WaitUntil([&] {
    stuck = 0;
    for (int i = 0; i < WorkerThreadCount; ++i)
      if (WaitForSingleObject(copies[i], 0) != WAIT_OBJECT_0) ++stuck;
    return stuck <= 1;
  }, 5000);
  EXPECT_EQ(stuck, 1);
  EXPECT_EQ(WorkerThreadsStarted.load(), 0);
  for (int i = 0; i < SharedMutexCount; ++i) EXPECT_EQ(SharedMutexTable[i].handle, nullptr);
  SetEvent(g_step_gate);
  for (HANDLE h : copies) {
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    CloseHandle(h);
  }
}

TEST_F(WorkerThreadsTest, ShutDownStopsTheThreadsInTheirOrderEachWithinItsBound) {
  // "Mixer" is stuck in its step; the other four were never enabled and sit suspended, so each
  // ends only when the stop reaches it and resumes it.
  IsPlaying = 1;
  EnableWorkerThread(MixerThread);
  ResetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 1; }));
  HANDLE copies[WorkerThreadCount];
  for (int i = 0; i < WorkerThreadCount; ++i)
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Handle(i), GetCurrentProcess(), &copies[i], 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
  struct Ended {
    int thread;
    ULONGLONG at;
  };
  std::vector<Ended> ended;
  const ULONGLONG start = GetTickCount64();
  std::thread watcher([&] {
    std::vector<int> waiting = {MidiThread, FileThread, PreviewThread, FilePreviewThread};
    while (!waiting.empty()) {
      HANDLE handles[WorkerThreadCount];
      for (size_t i = 0; i < waiting.size(); ++i) handles[i] = copies[waiting[i]];
      DWORD r = WaitForMultipleObjects(static_cast<DWORD>(waiting.size()), handles, FALSE, 10000);
      if (r >= WAIT_OBJECT_0 + waiting.size()) return;
      ended.push_back({waiting[r - WAIT_OBJECT_0], GetTickCount64() - start});
      waiting.erase(waiting.begin() + (r - WAIT_OBJECT_0));
    }
  });
  StopWorkerThreads();
  const ULONGLONG took = GetTickCount64() - start;
  watcher.join();
  ASSERT_EQ(ended.size(), 4u);
  const int order[] = {MidiThread, FileThread, PreviewThread, FilePreviewThread};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ended[i].thread, order[i]) << i;
    // The stuck Mixer was waited for first, for its bound of 1000 ms.
    EXPECT_GE(ended[i].at, 900u) << WorkerThreads[order[i]].name;
  }
  // It gave up on the Mixer after that bound and did not wait again.
  EXPECT_GE(took, 900u);
  EXPECT_LT(took, 4000u);
  EXPECT_NE(WaitForSingleObject(copies[MixerThread], 0), WAIT_OBJECT_0);
  SetEvent(g_step_gate);
  for (HANDLE h : copies) {
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    CloseHandle(h);
  }
}

}  // namespace

namespace {

TEST_F(WorkerThreadsTest, EnginePrioritiesFollowTheProcessClass) {
  const int savedUi = GetThreadPriority(GetCurrentThread());
  struct Case {
    int priorityClass, classSupport;
    int base, mixer, file, filePreview;
  } cases[] = {
      {NORMAL_PRIORITY_CLASS, 5, 0, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_NORMAL,
       THREAD_PRIORITY_ABOVE_NORMAL},
      {HIGH_PRIORITY_CLASS, 5, -1, THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_BELOW_NORMAL,
       THREAD_PRIORITY_NORMAL},
      // Without the above-normal class the high class keeps the normal layout.
      {HIGH_PRIORITY_CLASS, 3, 0, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_NORMAL,
       THREAD_PRIORITY_ABOVE_NORMAL},
  };
  for (const Case& c : cases) {
    SetEnginePriorities(c.priorityClass, c.classSupport);
    EXPECT_EQ(EngineBasePriority, c.base);
    EXPECT_EQ(GetThreadPriority(Handle(MixerThread)), c.mixer);
    EXPECT_EQ(GetThreadPriority(Handle(FileThread)), c.file);
    EXPECT_EQ(GetThreadPriority(Handle(FilePreviewThread)), c.filePreview);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), c.base + 1);
    EXPECT_EQ(GetThreadPriority(Handle(MidiThread)), THREAD_PRIORITY_TIME_CRITICAL);
  }
  SetEnginePriorities(NORMAL_PRIORITY_CLASS, 5);
  SetThreadPriority(GetCurrentThread(), savedUi);
}

TEST_F(WorkerThreadsTest, ThePlaybackPriorityOfTheInterfaceThreadIsLoweredOnlyWhileMixing) {
  const int savedUi = GetThreadPriority(GetCurrentThread());
  SetEnginePriorities(NORMAL_PRIORITY_CLASS, 5);
  MixBuffersPerBar = 8;
  SetUiPriorityForPlayback(1);  // not playing: nothing
  EXPECT_EQ(UiPriorityLowered.load(), 0);
  IsPlaying = 1;
  SetUiPriorityForPlayback(1);  // the Mixer is not running yet
  EXPECT_EQ(UiPriorityLowered.load(), 0);
  EnableWorkerThread(MixerThread);
  SetUiPriorityForPlayback(1);
  EXPECT_EQ(UiPriorityLowered.load(), 1);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  SetUiPriorityForPlayback(0);
  EXPECT_EQ(UiPriorityLowered.load(), 0);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
  // Mode 1 needs 8 or more mix buffers per bar; mode 2 does not.
  MixBuffersPerBar = 4;
  SetUiPriorityForPlayback(1);
  EXPECT_EQ(UiPriorityLowered.load(), 0);
  SetUiPriorityForPlayback(2);
  EXPECT_EQ(UiPriorityLowered.load(), 1);
  SetUiPriorityForPlayback(0);
  MixBuffersPerBar = 1;
  SetThreadPriority(GetCurrentThread(), savedUi);
}

// The stop's hold of the Mixer raises the abort request while it waits for the mixing step to
// end (so that the step gives up early), and lowers it once it holds the thread.
TEST_F(WorkerThreadsTest, TheStopRaisesTheAbortWhileItWaitsForTheMixer) {
  // The Mixer mixes only while a song plays.
  IsPlaying = 1;
  EnableWorkerThread(MixerThread);
  ResetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 1; }));
  std::atomic<int> seen{-1};
  std::thread opener([&] {
    // Bounded: a stop that never raises the request still lets the step end.
    WaitUntil([] { return MixAbortRequested.load() == 1; });
    seen = MixAbortRequested.load();
    SetEvent(g_step_gate);
  });
  LockMixerForStop();
  opener.join();
  EXPECT_EQ(seen.load(), 1) << "the request was not raised while the stop waited";
  EXPECT_EQ(MixAbortRequested.load(), 0) << "the request stays raised after the wait";
  EXPECT_EQ(g_in_step.load(), 0) << "the stop came back before the step ended";
  EXPECT_EQ(WorkerThreads[MixerThread].lockDepth.load(), 1);
  UnlockMixerForTrack(-1);
  EXPECT_EQ(WorkerThreads[MixerThread].lockDepth.load(), 0);
  EXPECT_TRUE(Messages().empty());
}

// Milliseconds a call takes, by the performance counter.
template <class F>
double MillisecondsOf(F call) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  call();
  QueryPerformanceCounter(&end);
  return static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

TEST_F(WorkerThreadsTest, YieldsReturnAtOnceWhenTheEngineIsIdleAndReportABusyDriver) {
  EXPECT_EQ(WaitAsioCallbackIdle(), 0);
  AsioSwitchCount = 1;
  EXPECT_EQ(WaitAsioCallbackIdle(), 1);  // waited its bounded while, still busy
  // After many busy calls in a row it stops waiting, and still tells the truth.
  for (int i = 0; i < 250; ++i) WaitAsioCallbackIdle();
  EXPECT_EQ(WaitAsioCallbackIdle(), 1);

  // A busy driver holds up the yield to the engine at the finer divisions: it waits its
  // bounded while (ten sleeps of a millisecond) and then comes back.
  const int16_t division = MixBuffersPerBar;
  MixBuffersPerBar = 8;
  EXPECT_GE(MillisecondsOf([] { YieldToAudioEngine(); }), 5.0);
  // A driver that finishes meanwhile ends the wait.
  std::thread driver([] {
    Sleep(2);
    AsioSwitchCount = 0;
  });
  YieldToAudioEngine();
  driver.join();
  EXPECT_EQ(AsioSwitchCount.load(), 0);
  EXPECT_EQ(WaitAsioCallbackIdle(), 0);

  // The File thread in the middle of a step while the driver is busy: the wait for it lasts its
  // bounded while; once the step has ended there is nothing to wait for. (The File thread works
  // only while a song plays.)
  IsPlaying = 1;
  EnableWorkerThread(FileThread);
  ResetEvent(g_step_gate);
  ASSERT_TRUE(WaitUntil([] { return g_in_step.load() == 1; }));
  AsioSwitchCount = 1;
  EXPECT_GE(MillisecondsOf([] { WaitFileThreadIdle(); }), 10.0);
  AsioSwitchCount = 0;
  SetEvent(g_step_gate);
  MixBuffersPerBar = division;
  YieldToFilePreview();
}

}  // namespace
