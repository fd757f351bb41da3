#include <windows.h>

#include "core/app_state.h"

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
