// Parts of the mixer that are not built yet: each does the safe nothing.
#include "mixer/mixer_windows.h"
#include "mixer/note_settings.h"
#include "mixer/song_mixer.h"

// ---- Plug-in automation recording neighbours ---------------------------------------------------
void RecordLiveStepValue(int16_t, int) {}
