// The MP3 encoder library, loaded by name at run time.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Loads the encoder library when it is not loaded yet.
void LoadMp3Encoder();
// Frees the encoder library.
void UnloadMp3Encoder();

// ---- Edit menu neighbours ------------------------------------------------------------------------
// The encoder library is loaded.
bool Mp3EncoderLoaded();
