/*
 * Gives winmm's millisecond timer, which wraps about every 49.7 days.
 */
#include <windows.h>
#include <mmsystem.h>

#include "engine/transport_timing.h"

uint32_t PlatformMilliseconds() { return timeGetTime(); }
