// The MP3 encoder library, loaded by name at run time.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Loads the encoder library when it is not loaded yet.
void LoadMp3Encoder();
// Frees the encoder library.
void UnloadMp3Encoder();

// ---- Edit menu neighbours ------------------------------------------------------------------------
// The encoder library is loaded.
bool Mp3EncoderLoaded();

// ---- Mixdown neighbours ----------------------------------------------------------------------------
// Encodes frames of 16-bit stereo into the MP3 file begun for a mixdown; 0 on failure.
int EncodeMp3Frames(const int16_t* frames, int32_t count);
// Begins the MP3 file of an export (the 136-byte tag record, the preferences' bit rate and channel
// mode); 1 when it is open, 0 when it could not be begun (after its own message).
int BeginMp3File(const char* path, const void* tag);
// Ends the MP3 file begun by BeginMp3File.
void EndMp3File();
