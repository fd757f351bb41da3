// XG effect types and their parameter lists.
#pragma once

#include <cstdint>

// Between a type's name index and its position in the list of the block the track addresses;
// 0 when the type or position is 0, not found or out of range.
int GetXgEffectTypePosition(int16_t track, int type);
int GetXgEffectTypeAtPosition(int16_t track, int position);
// The track's 16 XG values become the defaults of its XG type.
void LoadXgEffectDefaults(int16_t track);
