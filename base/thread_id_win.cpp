/*
 * Returns the calling thread's Win32 id, already the 32-bit type callers get.
 */
#include <windows.h>

#include "base/app_state.h"

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
