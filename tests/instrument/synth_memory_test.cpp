// Out of memory while a host makes the instrument: the entry point answers null and nothing is
// thrown into the host. The program's allocation operators are replaced here by ones that can be
// told to fail after a number of allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "tests/instrument/synth_fixture.h"

namespace {

// Allocations left before every further one fails; negative for never.
std::atomic<int64_t> g_allocationsLeft{-1};
std::atomic<int64_t> g_allocationsMade{0};

void* TakeMemory(std::size_t n) {
  int64_t left = g_allocationsLeft.load();
  while (left > 0 && !g_allocationsLeft.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) return nullptr;
  g_allocationsMade.fetch_add(1);
  return std::malloc(n ? n : 1);
}

void* TakeMemoryOrThrow(std::size_t n) {
  if (void* p = TakeMemory(n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return TakeMemoryOrThrow(n); }
void* operator new[](std::size_t n) { return TakeMemoryOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return TakeMemory(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return TakeMemory(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace oriel_test {
namespace {

using SynthMemoryTest = SynthFixture;

// Makes the instrument with only the given number of allocations granted.
AEffect* MakeWithAllocations(int64_t granted) {
  g_allocationsLeft.store(granted);
  AEffect* effect = nullptr;
  try {
    effect = CreateSynthPlugin(TestHostCallback);
  } catch (...) {
    g_allocationsLeft.store(-1);
    ADD_FAILURE() << "an exception left the entry point after " << granted << " allocations";
    return nullptr;
  }
  g_allocationsLeft.store(-1);
  return effect;
}

TEST_F(SynthMemoryTest, TheEntryPointAnswersNullWhenMemoryRunsOut) {
  const int64_t before = g_allocationsMade.load();
  AEffect* whole = MakeWithAllocations(-1);
  ASSERT_NE(whole, nullptr);
  const int64_t needed = g_allocationsMade.load() - before;
  whole->dispatcher(whole, effClose, 0, 0, nullptr, 0.0f);
  ASSERT_GT(needed, 0);
  // Every point of failure at the start, then points spread over the rest.
  const int64_t step = needed > 200 ? needed / 100 : 1;
  int32_t refused = 0;
  for (int64_t granted = 0; granted < needed; granted += granted < 64 ? 1 : step) {
    AEffect* effect = MakeWithAllocations(granted);
    if (HasFailure()) return;
    refused += effect == nullptr;
    // What an allocation failing quietly leaves out (a text, a wavetable) still makes an
    // instrument that starts, plays and closes.
    if (effect) {
      effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
      effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
      effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
      float left[256] = {}, right[256] = {};
      float* outputs[2] = {left, right};
      effect->processReplacing(effect, nullptr, outputs, 256);
      effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
  }
  EXPECT_GT(refused, 60);
  AEffect* again = MakeWithAllocations(needed);
  ASSERT_NE(again, nullptr);
  again->dispatcher(again, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace oriel_test
