// The effect state under the real "Mixer" thread: a reset of a track's effect state from the
// interface thread never frees a block while a kernel on the Mixer is using it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/app_state.h"
#include "base/heaps.h"
#include "app/transport.h"
#include "engine/worker_threads.h"
#include "samples/effect_chain.h"
#include "samples/effect_kernels.h"
#include "tests/samples/effect_fixture.h"

namespace effect_test {
namespace {

constexpr int kEchoFrames = 4410;  // the delay: 100 ms at 44.1 kHz, one buffer long

std::atomic<int> g_mixerCalls{0};
std::atomic<int> g_wrongFrames{0};
std::atomic<int> g_stopMixing{0};

// The Mixer's step: echoes of silence at full feedback. Its history holds only what it wrote,
// so every frame must stay silent whatever the history is, unless a freed history is read.
int EchoSilence() {
  static std::vector<float> curve(EffectCurveTicks, 160.0f);
  static std::vector<float> buffer(2 * kEchoFrames);
  for (int k = 0; k < 40 && !g_stopMixing.load(); ++k) {
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    ApplyDelayEffect(1, buffer.data(), curve.data(), g_mixerCalls.load(), 1, kEchoFrames, 384, 0, 0);
    g_mixerCalls.fetch_add(1);
    for (float v : buffer)
      if (v != 0) {
        g_wrongFrames.fetch_add(1);
        break;
      }
  }
  return 0;
}

class EffectStateThreadsTest : public EffectFixture {
 protected:
  void SetUp() override {
    EffectFixture::SetUp();
    UiThreadId.store(CurrentThreadId());
    g_mixerCalls = 0;
    g_wrongFrames = 0;
    g_stopMixing = 0;
    WorkerSteps.mixer = EchoSilence;
    WorkerIdleWaitMs = 10000;
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
  }
  void TearDown() override {
    g_stopMixing = 1;
    IsPlaying = 0;
    StopWorkerThreads();
    ResetWorkerSteps();
    UiThreadId.store(0);
    EffectFixture::TearDown();
  }
};

// The interface thread resets the echo's state again and again while the Mixer runs it, and at
// once fills the memory the history gave back with loud values: a kernel still reading the old
// history would hear them.
TEST_F(EffectStateThreadsTest, AResetNeverFreesTheStateAKernelIsUsing) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Echo", EffectEcho);
  e.TrackParameter = 1;
  e.TimingOffset = 100;
  IsPlaying = 1;
  EnableWorkerThread(MixerThread);
  const size_t historyBytes = sizeof(float) * 2 * kEchoFrames;
  const DWORD start = GetTickCount();
  int rounds = 0;
  while (GetTickCount() - start < 3000 && rounds < 20000) {
    ResetTrackEffectStates(1);
    float* filler = static_cast<float*>(HeapAllocRaw(GeneralHeap, historyBytes));
    if (filler) {
      std::fill(filler, filler + 2 * kEchoFrames, 30000.0f);
      Sleep(0);
      HeapFreeNull(GeneralHeap, &filler);
    }
    ++rounds;
    if (rounds % 16 == 0) Sleep(1);
  }
  g_stopMixing = 1;
  DisableWorkerThread(MixerThread);
  EXPECT_GT(g_mixerCalls.load(), 100) << "the Mixer hardly ran";
  EXPECT_EQ(g_wrongFrames.load(), 0) << "of " << g_mixerCalls.load() << " buffers, in " << rounds << " resets";
}

}  // namespace
}  // namespace effect_test
