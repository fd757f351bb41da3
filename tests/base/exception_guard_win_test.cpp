/*
 * Raises faults on purpose inside guarded calls and checks the code that comes back, the report
 * that is made and that the thread carries on afterwards. Small functions with a void* argument
 * cause a fault, a C++ exception or just a counted call. CallGuarded runs one and returns the
 * exception code, or 0 after a normal end, while RunGuarded returns true after a fault and also
 * makes a report. The fixture's SetUp makes the test's own thread the interface thread, so faults
 * there show up in Shown(), while a worker's report can only be read from ReportText.
 */
#include "base/exception_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/breadcrumbs.h"
#include "base/exception_report.h"
#include "tests/base/exception_report_fixture.h"

namespace {

using corvina_test::ReportTest;

// The pointer itself is volatile, so the compiler must load it at run time and cannot see that it
// is null. Otherwise it could drop the write as undefined and no access violation would come.
int* volatile g_null_target = nullptr;
// Volatile for the same reason: the division must happen at run time, and its result must go
// somewhere the compiler cannot discard.
volatile int g_zero = 0;
volatile int g_sink = 0;

void WriteThroughNull(void*) { *g_null_target = 1; }
void DivideByZero(void*) { g_sink = 100 / g_zero; }
void CountCall(void* arg) { ++*static_cast<int*>(arg); }

class ExceptionGuardTest : public ReportTest {};

TEST_F(ExceptionGuardTest, NullDereferenceIsReportedWithTheBreadcrumbCodeAndTheProgramCarriesOn) {
  // Checked first, because without recovery the null write below could end the whole test program
  // instead of this one test.
  ASSERT_TRUE(GuardRecovers());
  // 40002 is 0x9C42, so with the area letter 'D' the error code starts D9C42. The other
  // breadcrumbs are 0 from SetUp and add no group of their own.
  SetBreadcrumb(BreadcrumbUiThread, 40002);
  EXPECT_TRUE(RunGuarded("during main message handler", 'D', WriteThroughNull, nullptr));
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("The following error has occurred:\n\n"
                               "Access Violation during main message handler.\n\n"
                               "Error Code:  D9C42 - S1542\n\n"),
            std::string::npos)
      << shown[0].text;
  // Carrying on: the next guarded call runs normally.
  int calls = 0;
  EXPECT_FALSE(RunGuarded("during main message handler", 'D', CountCall, &calls));
  EXPECT_EQ(calls, 1);
}

TEST_F(ExceptionGuardTest, DivisionByZeroIsReported) {
  // With the mixer breadcrumb set as well, the code gets a second group: 0x113 is padded to 0113
  // and the 1 appears as 1:0001.
  SetBreadcrumb(BreadcrumbUiThread, 0x113);
  SetBreadcrumb(BreadcrumbMixerThread, 1);
  EXPECT_TRUE(RunGuarded("during timer handler", 'J', DivideByZero, nullptr));
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("Integer Divide by Zero during timer handler.\n\n"
                               "Error Code:  J0113 - 1:0001 - S1542\n\n"),
            std::string::npos)
      << shown[0].text;
}

TEST_F(ExceptionGuardTest, ReturnsTheCodeWithoutReportingWhenAskedQuietly) {
  EXPECT_EQ(CallGuarded(WriteThroughNull, nullptr), 0xC0000005u);
  EXPECT_EQ(CallGuarded(DivideByZero, nullptr), 0xC0000094u);
  int calls = 0;
  EXPECT_EQ(CallGuarded(CountCall, &calls), 0u);
  EXPECT_EQ(calls, 1);
  // CallGuarded leaves reporting to its caller, so even two faults have shown no message.
  EXPECT_TRUE(Shown().empty());
}

// Lives in the test's frame, outside the guarded call, so what was written before a fault can
// still be read after the recovery.
struct NestState {
  uint32_t innerCode = 0;
  bool afterInner = false;
};

void InnerFaultThenCarryOn(void* arg) {
  auto* state = static_cast<NestState*>(arg);
  state->innerCode = CallGuarded(WriteThroughNull, nullptr);
  state->afterInner = true;
}

void InnerCleanThenFault(void* arg) {
  auto* state = static_cast<NestState*>(arg);
  int calls = 0;
  state->innerCode = CallGuarded(CountCall, &calls);
  // Written before the division, which lies outside the inner guard and so must be caught by the
  // outer one. If the finished inner call had taken the outer recovery point with it, nothing
  // would catch the fault.
  state->afterInner = calls == 1;
  DivideByZero(nullptr);
}

TEST_F(ExceptionGuardTest, InnermostGuardCatchesAndOuterGuardsStayInForce) {
  NestState first;
  EXPECT_EQ(CallGuarded(InnerFaultThenCarryOn, &first), 0u);
  EXPECT_EQ(first.innerCode, 0xC0000005u);
  EXPECT_TRUE(first.afterInner);

  NestState second;
  EXPECT_EQ(CallGuarded(InnerCleanThenFault, &second), 0xC0000094u);
  EXPECT_EQ(second.innerCode, 0u);
  EXPECT_TRUE(second.afterInner);

  // Many recoveries in a row leave the chain of recovery points sound.
  for (int i = 0; i < 200; ++i) {
    NestState s;
    ASSERT_EQ(CallGuarded(InnerFaultThenCarryOn, &s), 0u);
    ASSERT_EQ(s.innerCode, 0xC0000005u);
  }
}

// Recurses until the stack runs out; the frames are kept by using the buffer after the call.
volatile bool g_deeper = true;
int Recurse(int depth) {
  // At 4096 bytes a frame, a stack of 1 MB is used up in fewer than 256 calls.
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  // Stays true, but being volatile it is read at each level, so the compiler cannot treat the
  // recursion as endless and remove it.
  if (!g_deeper) return frame[0];
  return Recurse(depth + 1) + frame[0];
}
void OverflowStack(void*) { g_sink = Recurse(0); }

TEST_F(ExceptionGuardTest, StackOverflowIsCaughtAgainAndAgain) {
  for (int i = 0; i < 3; ++i) {
    std::atomic<uint32_t> code{0};
    // A thread of its own, so that the test's stack is never the one that runs out.
    std::thread worker([&] { code = CallGuarded(OverflowStack, nullptr); });
    worker.join();
    EXPECT_EQ(code, 0xC00000FDu) << i;
  }
  // Twice on one thread: Windows takes away the stack's guard page at the first overflow, so the
  // second gives 0xC00000FD again only if that page was put back in between.
  EXPECT_EQ(CallGuarded(OverflowStack, nullptr), 0xC00000FDu);
  EXPECT_EQ(CallGuarded(OverflowStack, nullptr), 0xC00000FDu);
}

void Throw(void*) { throw std::runtime_error("thrown"); }
void ThrowAndCatch(void* arg) {
  try {
    throw std::runtime_error("kept inside");
  } catch (const std::runtime_error&) {
    ++*static_cast<int*>(arg);
  }
}
// A plug-in built with another compiler raises its C++ exceptions as this software exception;
// the guard's own catch does not know it.
void RaiseForeignCppException(void*) {
  ULONG_PTR info[3] = {0x19930520, 0, 0};
  // The flag forbids resuming after the raise, so the guard can only unwind to its recovery point.
  RaiseException(0xE06D7363u, EXCEPTION_NONCONTINUABLE, 3, info);
}
// A software exception that is not a C++ one; its own code must come back unchanged, not
// CppExceptionCode.
void RaiseOtherSoftwareException(void*) { RaiseException(0xE0434F4Du, 0, 0, nullptr); }
void Breakpoint(void*) { __asm__ volatile("int3"); }
// Sets the trap flag: the processor stops after the next instruction with a single step.
void SingleStep(void*) {
#if defined(__x86_64__)
  // The flags can only be changed by way of the stack: push them, set bit 8 (0x100), pop them. The
  // trap comes after the instruction that follows the pop, which is why the nop is there.
  __asm__ volatile("pushfq\n\torq $0x100, (%%rsp)\n\tpopfq\n\tnop" ::: "memory", "cc");
#else
  __asm__ volatile("pushfl\n\torl $0x100, (%%esp)\n\tpopfl\n\tnop" ::: "memory", "cc");
#endif
}

TEST_F(ExceptionGuardTest, CppExceptionsLeavingTheGuardedCodeEndTheCallAndAreReported) {
  EXPECT_EQ(CallGuarded(Throw, nullptr), CppExceptionCode);
  EXPECT_EQ(CallGuarded(RaiseForeignCppException, nullptr), CppExceptionCode);
  EXPECT_EQ(CallGuarded(RaiseOtherSoftwareException, nullptr), 0xE0434F4Du);
  // Thrown and caught inside: the guard stays out of it.
  int caught = 0;
  EXPECT_EQ(CallGuarded(ThrowAndCatch, &caught), 0u);
  EXPECT_EQ(caught, 1);
  // The chain of recovery points is still sound.
  NestState s;
  EXPECT_EQ(CallGuarded(InnerFaultThenCarryOn, &s), 0u);
  EXPECT_EQ(s.innerCode, 0xC0000005u);

  SetBreadcrumb(BreadcrumbUiThread, 0x201);
  EXPECT_TRUE(RunGuarded("in plugin handler", 'E', Throw, nullptr));
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("C++ Exception in plugin handler.\n\nError Code:  E0201"),
            std::string::npos)
      << shown[0].text;
}

TEST_F(ExceptionGuardTest, BreakpointsAndSingleStepsAreCaughtAndNamed) {
  EXPECT_EQ(CallGuarded(Breakpoint, nullptr), 0x80000003u);
  EXPECT_EQ(CallGuarded(SingleStep, nullptr), 0x80000004u);
  int calls = 0;
  // With the trap flag still set after the recovery, this harmless call would stop with 0x80000004
  // instead of returning 0.
  EXPECT_EQ(CallGuarded(CountCall, &calls), 0u) << "the trap flag was left set";
  EXPECT_EQ(calls, 1);

  EXPECT_TRUE(RunGuarded("in plugin handler", 'E', Breakpoint, nullptr));
  EXPECT_TRUE(RunGuarded("in VST callback handler", 'E', SingleStep, nullptr));
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].text.find("Breakpoint Encountered in plugin handler."), std::string::npos)
      << shown[0].text;
  EXPECT_NE(shown[1].text.find("Single Step Error in VST callback handler."), std::string::npos)
      << shown[1].text;
}

// The code and the flag are written by the worker and read after join, which shows that the thread
// ran on past its guarded call.
TEST_F(ExceptionGuardTest, SoftwareExceptionsOnAWorkerThreadEndOnlyItsGuardedCall) {
  std::atomic<uint32_t> code{0};
  std::atomic<bool> after{false};
  std::thread worker([&] {
    code = CallGuarded(RaiseForeignCppException, nullptr);
    after = true;
  });
  worker.join();
  EXPECT_EQ(code, CppExceptionCode);
  EXPECT_TRUE(after);
}

TEST_F(ExceptionGuardTest, WorkerThreadRecoversAndDoesNotShowTheReportItself) {
  std::atomic<bool> caught{false};
  std::atomic<int> passes{0};
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) {
      // Faults in each of the five passes; the count reaches 5 only if the loop goes on after
      // every recovery.
      if (RunGuarded("Exception error in Mixer Thread", 'I', WriteThroughNull, nullptr))
        caught = true;
      ++passes;
    }
  });
  worker.join();
  EXPECT_TRUE(caught);
  EXPECT_EQ(passes, 5);
  EXPECT_TRUE(Shown().empty());
  // The name and the caller's words are simply joined and closed with a full stop, hence "Access
  // Violation Exception error in Mixer Thread."
  EXPECT_NE(std::string(ReportText).find("Access Violation Exception error in Mixer Thread."),
            std::string::npos);
}

}  // namespace
