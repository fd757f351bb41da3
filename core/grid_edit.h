// The grid edit commands of the song window: cut, copy, paste, clear, insert, delete, select all, tidy up.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// The Edit menu's commands on the bar or track selection (40007 to 40093, 40113).
void RunGridEditCommand(int command);
