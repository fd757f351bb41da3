// Mixdowns and level detection.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// The level detection for normalising (Set Maximum Level).
void DetectMaximumLevel();
