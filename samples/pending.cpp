// Calls into parts of the sample subsystem that are not built yet: each does the safe nothing.
#include "song/song_model.h"
#include "song/track_events.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"

// ---- Song model neighbours ------------------------------------------------------------------



// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/mp3_encoder.h"
#include "samples/sample_stream.h"
#include "samples/wave_editor.h"

void LoadMp3Encoder() {}
void UnloadMp3Encoder() {}
int16_t WaveEditorTrack = -1;
TrackRecord* WaveEditorRecord = nullptr;
void CloseWaveEditor() {}
bool WaveEditorIsOpen() { return false; }

// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/beat_tapper.h"
#include "samples/wave_editor.h"

void BeatTapperTick() {}
void WaveEditorPlayCursorTick() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/beat_tapper.h"
#include "samples/mixdown.h"

int BeatTapperKey(int, int) { return 0; }


// ---- Edit menu neighbours ------------------------------------------------------------------------
#include "samples/mp3_encoder.h"
bool Mp3EncoderLoaded() { return false; }

// ---- Mixdown neighbours: the MP3 writer ----------------------------------------------------------
int EncodeMp3Frames(const int16_t*, int32_t) { return 0; }
int BeginMp3File(const char*, const void*) { return 0; }
void EndMp3File() {}

// ---- Song window neighbours ----------------------------------------------------------------------
#include "samples/wave_editor.h"

void OpenWaveEditor(int16_t) {}
int NudgeWaveMarker(int, int) { return 0; }
void OpenTimestretchWindow(int, int) {}
