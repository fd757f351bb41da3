/*
 * Turns CallGuarded's code into a yes-or-no failure, reporting any non-zero code first.
 */
#include "base/exception_guard.h"

#include "base/exception_report.h"

bool RunGuarded(const char* context, char letter, GuardedCall fn, void* arg, int kind) {
  uint32_t code = CallGuarded(fn, arg);
  if (code == 0) return false;
  ReportException(context, kind, letter, code);
  return true;
}
