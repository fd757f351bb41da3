// The wave editor window.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Closes the wave editor when it is open.
void CloseWaveEditor();

// Moves the wave editor's play cursor.
void WaveEditorPlayCursorTick();
