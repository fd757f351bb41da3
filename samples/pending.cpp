// Calls into parts of the sample subsystem that are not built yet: each does the safe nothing.
#include "song/song_model.h"
#include "song/track_events.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"

// ---- Song model neighbours ------------------------------------------------------------------



// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/beat_tapper.h"

void BeatTapperTick() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/beat_tapper.h"
#include "samples/mixdown.h"

int BeatTapperKey(int, int) { return 0; }


// ---- Song window neighbours ----------------------------------------------------------------------
#include "samples/wave_editor.h"

void OpenTimestretchWindow(int, int) {}
