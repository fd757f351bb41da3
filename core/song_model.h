// The song in memory: header, settings, track table, bar grid and the shared cursor state.
#pragma once

#include <cstdint>

// The bar selection: first and last selected bar, -1 when nothing is selected.
extern int16_t SelectionFirstBar;
extern int16_t SelectionLastBar;
