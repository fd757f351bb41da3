// Calls into parts of the sample subsystem that are not built yet: each does the safe nothing.
#include "song/song_model.h"
#include "song/track_events.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"

// ---- Song model neighbours ------------------------------------------------------------------



// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/sample_stream.h"
#include "samples/wave_editor.h"

int16_t WaveEditorTrack = -1;
TrackRecord* WaveEditorRecord = nullptr;
void CloseWaveEditor() {}
bool WaveEditorIsOpen() { return false; }

// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/wave_editor.h"

void WaveEditorPlayCursorTick() {}


// ---- Song window neighbours ----------------------------------------------------------------------
#include "samples/wave_editor.h"

void OpenWaveEditor(int16_t) {}
int NudgeWaveMarker(int, int) { return 0; }
