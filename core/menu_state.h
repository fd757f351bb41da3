// The menu state: enabled, greyed and checked items of the main menu.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Refreshes the main menu's items from the program's state.
void UpdateMainMenu();
