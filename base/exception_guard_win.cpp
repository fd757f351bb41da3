// The guard on Windows: a vectored exception handler jumps back to the innermost recovery point
// of the faulting thread. Recovery points are set with __builtin_setjmp in CallGuarded and kept
// as a per-thread chain in a thread-local slot.
#include <windows.h>

#include <float.h>

#include "base/exception_guard.h"

namespace {

struct GuardFrame {
  void* jump[5];  // the __builtin_setjmp buffer
  GuardFrame* outer;
  volatile uint32_t code;
#if defined(__i386__)
  void* sehChain;  // the thread's SEH chain at entry, put back after a recovery
#endif
};

DWORD g_tls = TLS_OUT_OF_INDEXES;
INIT_ONCE g_install = INIT_ONCE_STATIC_INIT;

// Hardware and system exceptions the guard ends a call for, breakpoints and single steps (a
// plug-in built for debugging ends the program with them when no debugger runs) among them.
// Software exceptions (C++ throws, debug output, thread naming) pass on: the code that raised
// them may catch them itself; a C++ exception that leaves the guarded code is caught on its way
// out (CallGuarded), any other by the last-chance filter below.
bool IsGuardedException(DWORD code) {
  switch (code) {
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
    case EXCEPTION_GUARD_PAGE:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INVALID_HANDLE:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
    case EXCEPTION_INVALID_DISPOSITION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
      return true;
    default:
      return false;
  }
}

LONG CALLBACK GuardExceptionHandler(EXCEPTION_POINTERS* info) {
  if (!info || !info->ExceptionRecord || g_tls == TLS_OUT_OF_INDEXES)
    return EXCEPTION_CONTINUE_SEARCH;
  DWORD code = info->ExceptionRecord->ExceptionCode;
  if (!IsGuardedException(code)) return EXCEPTION_CONTINUE_SEARCH;
  GuardFrame* frame = static_cast<GuardFrame*>(TlsGetValue(g_tls));
  if (!frame) return EXCEPTION_CONTINUE_SEARCH;
  frame->code = code;
  __builtin_longjmp(frame->jump, 1);
}

LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

// The last chance: an exception that nothing between the raise and the thread's start handled (a
// plug-in's own C++ exception or any other software exception it raised) ends the innermost
// guarded call of its thread. The stack is still whole here, as in the handler above. Threads
// without a guard leave it to the filter that was there before.
LONG WINAPI GuardLastChanceFilter(EXCEPTION_POINTERS* info) {
  GuardFrame* frame = g_tls == TLS_OUT_OF_INDEXES
                          ? nullptr
                          : static_cast<GuardFrame*>(TlsGetValue(g_tls));
  if (frame && info && info->ExceptionRecord) {
    DWORD code = info->ExceptionRecord->ExceptionCode;
    frame->code = code != 0 ? code : CppExceptionCode;
    __builtin_longjmp(frame->jump, 1);
  }
  return g_previous_filter ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

BOOL CALLBACK InstallGuard(PINIT_ONCE, PVOID, PVOID*) {
  g_tls = TlsAlloc();
  if (g_tls == TLS_OUT_OF_INDEXES) return FALSE;
  AddVectoredExceptionHandler(1, GuardExceptionHandler);
  g_previous_filter = SetUnhandledExceptionFilter(GuardLastChanceFilter);
  return TRUE;
}

// After a stack overflow the stack has lost its guard page; the runtime's reset puts it back so
// that a second overflow is caught too. Looked up by name: not every runtime has it.
void RestoreStackGuard() {
  using ResetFn = int(__cdecl*)();
  static ResetFn reset = [] {
    HMODULE runtime = GetModuleHandleA("msvcrt.dll");
    return runtime ? reinterpret_cast<ResetFn>(
                         reinterpret_cast<void*>(GetProcAddress(runtime, "_resetstkoflw")))
                   : nullptr;
  }();
  if (reset) reset();
}

#if defined(__i386__)
void* ReadSehChain() {
  void* p;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(p));
  return p;
}
void WriteSehChain(void* p) { __asm__ volatile("movl %0, %%fs:0" : : "r"(p) : "memory"); }
#endif

}  // namespace

__attribute__((noinline)) uint32_t CallGuarded(GuardedCall fn, void* arg) {
  if (!InitOnceExecuteOnce(&g_install, InstallGuard, nullptr, nullptr)) {
    fn(arg);
    return 0;
  }
  GuardFrame frame;
  frame.outer = static_cast<GuardFrame*>(TlsGetValue(g_tls));
  frame.code = 0;
#if defined(__i386__)
  frame.sehChain = ReadSehChain();
#endif
  if (__builtin_setjmp(frame.jump) != 0) {
    // Back from the handler: registers are not to be trusted, the frame is found again through
    // the thread's slot, which still names it.
    GuardFrame* caught = static_cast<GuardFrame*>(TlsGetValue(g_tls));
#if defined(__i386__)
    WriteSehChain(caught->sehChain);
#endif
    TlsSetValue(g_tls, caught->outer);
    if (caught->code == EXCEPTION_STACK_OVERFLOW) RestoreStackGuard();
    _clearfp();
    _fpreset();
    return caught->code;
  }
  TlsSetValue(g_tls, &frame);
  try {
    fn(arg);
  } catch (...) {
    // A C++ exception left the guarded code: it ends the call like a fault.
    TlsSetValue(g_tls, frame.outer);
    _fpreset();
    return CppExceptionCode;
  }
  TlsSetValue(g_tls, frame.outer);
  return 0;
}

bool GuardRecovers() { return true; }
