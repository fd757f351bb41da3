// Natively there is no recovery: the guarded call simply runs.
#include "core/exception_guard.h"

uint32_t CallGuarded(GuardedCall fn, void* arg) {
  fn(arg);
  return 0;
}

bool GuardRecovers() { return false; }
