// The menu state: enabled, greyed and checked items of the main menu.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Refreshes the main menu's items from the program's state; the Edit items are relabelled only
// when the edit state changed since the last time, or when MenuRefreshForced is set.
void UpdateMainMenu();
// 1 the grid edit commands act on the bar selection, 0 on the track selection.
extern uint8_t EditScope;
// The next UpdateMainMenu relabels the Edit items even when nothing changed (a new menu).
extern int16_t MenuRefreshForced;
