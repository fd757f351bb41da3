// The beat tapper.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// The beat tapper's share of the main timer.
void BeatTapperTick();

// Keys of the beat tapper (down 1, up 0); 1 when taken.
int BeatTapperKey(int key, int down);
