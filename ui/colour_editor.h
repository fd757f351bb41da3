// The colour scheme editor.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Opens or closes the colour scheme editor.
void ToggleColourSchemeEditor();
