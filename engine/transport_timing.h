// Transport timing: rates, bar lengths and tempi.
#pragma once

#include <cstdint>

// Mix buffers per bar: 1, 2, 4, 8 or 16.
extern uint16_t MixBuffersPerBar;
