// The worker threads natively: there are no worker threads and no shared mutexes here (the
// platform-free code is tested on its own), so a hold only keeps its depth, as a hold taken
// before the threads exist does on Windows, and every wait obtains at once.
#include "engine/worker_threads.h"

namespace {

bool ValidThread(int thread) { return thread >= 0 && thread < WorkerThreadCount; }

}  // namespace

int WaitSharedMutex(int index, uint32_t) {
  if (index >= 0 && index < SharedMutexCount) SharedMutexTable[index].held.fetch_add(1);
  return 1;
}

void ReleaseSharedMutex(int index) {
  if (index < 0 || index >= SharedMutexCount) return;
  int32_t held = SharedMutexTable[index].held.load();
  while (held > 0 && !SharedMutexTable[index].held.compare_exchange_weak(held, held - 1)) {
  }
}

int IsSharedMutexHeld(int index) {
  return index >= 0 && index < SharedMutexCount && SharedMutexTable[index].held.load() > 0;
}

void ReleaseAllSharedMutexes() {
  for (int i = 0; i < SharedMutexCount; ++i) SharedMutexTable[i].held.store(0);
}

void StartWorkerThreads() {}
void StopWorkerThreads() {}

void LockWorkerThread(int thread) {
  if (ValidThread(thread)) WorkerThreads[thread].lockDepth.fetch_add(1);
}

void UnlockWorkerThread(int thread) {
  if (!ValidThread(thread)) return;
  WorkerThread& t = WorkerThreads[thread];
  int32_t depth = t.lockDepth.load();
  while (depth > 0 && !t.lockDepth.compare_exchange_weak(depth, depth - 1)) {
  }
  if (t.active.load() && t.lockDepth.load() == 0) t.keepSleeping.store(0);
}

void HoldEngine() { EngineHoldCount.fetch_add(1); }

void ReleaseEngine() {
  int16_t v = EngineHoldCount.load();
  while (v > 0 && !EngineHoldCount.compare_exchange_weak(v, static_cast<int16_t>(v - 1))) {
  }
}

void SetEnginePriorities(int, int) {}
void SetUiPriorityForPlayback(int) {}
void SuspendAllWorkerThreads() {
  for (WorkerThread& t : WorkerThreads) t.lockDepth.store(0);
  ReleaseAllSharedMutexes();
}
void ReportThreadException(int, uint32_t) {}
int WaitAsioCallbackIdle() { return 0; }
void WaitFileThreadIdle() {}
void YieldToAudioEngine() {}
void YieldToFilePreview() {}
