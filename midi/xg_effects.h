// XG effects sent as System Exclusive messages.
#pragma once

#include <cstdint>

// XG is on: an XG instrument exists.
bool XgEffectsInUse();
// The XG effect block an effect track addresses (0 chorus, 1 reverb, 2 variation, 3 and 4
// insertion), or -1.
int GetXgEffectBlock(int16_t track);
