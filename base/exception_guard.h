// The exception guard. Window procedures, worker-thread passes, plug-in and driver calls run
// through it: an access violation, a division by zero or another hardware exception raised inside
// the guarded call, a breakpoint or single step left in a plug-in, or a C++ exception that leaves
// the guarded code ends that call, is reported once, and the program carries on after the guard.
//
// The guarded code is reached through a function pointer, so that the compiler cannot see into it
// and move the recovery point's setup. Guards nest per thread: the innermost one catches.
// On Windows the guard recovers; natively it catches C++ exceptions only.
#pragma once

#include <cstdint>

using GuardedCall = void (*)(void* arg);

// The code a guarded call ends with when a C++ exception leaves it, whatever threw it: the code
// Windows programs raise C++ exceptions with.
constexpr uint32_t CppExceptionCode = 0xE06D7363u;

// Runs fn(arg); returns 0, or the code of the exception that ended the call (nothing reported).
uint32_t CallGuarded(GuardedCall fn, void* arg);

// Runs fn(arg); when an exception ends the call, reports it with the context text and the guard's
// letter (ReportException with kind: 0 the program carries on, 1 it ends) and returns true.
bool RunGuarded(const char* context, char letter, GuardedCall fn, void* arg, int kind = 0);

// The same for any callable object: the object is reached through a pointer-called trampoline.
template <class F>
bool RunGuardedCall(const char* context, char letter, F& body, int kind = 0) {
  return RunGuarded(context, letter, [](void* p) { (*static_cast<F*>(p))(); }, &body, kind);
}

// True when the guard recovers from exceptions on this platform (Windows).
bool GuardRecovers();
