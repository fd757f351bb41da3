// The colour scheme editor.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Opens or closes the colour scheme editor.
void ToggleColourSchemeEditor();
