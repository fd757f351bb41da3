// Natively there is no recovery from faults: the guarded call simply runs. A C++ exception that
// leaves it ends the call as on Windows.
#include "base/exception_guard.h"

uint32_t CallGuarded(GuardedCall fn, void* arg) {
  try {
    fn(arg);
  } catch (...) {
    return CppExceptionCode;
  }
  return 0;
}

bool GuardRecovers() { return false; }
