// The wave editor window.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Closes the wave editor when it is open.
void CloseWaveEditor();
// The wave editor window is open.
bool WaveEditorIsOpen();

// Moves the wave editor's play cursor.
void WaveEditorPlayCursorTick();
