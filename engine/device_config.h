// Audio device configuration as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// Output devices in use: the device count while playback is prepared with several, otherwise 1.
extern int16_t OutputSlotsInUse;
