// Calls into parts of the engine that are not built yet: each does the safe nothing.
#include "engine/bar_engine.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/track_mixing.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"


// Preview voices as the note preview drives them.
bool NoteEditorPreviewVoiceMode() { return false; }
void MarkPreviewVoiceStart(int, int) {}
void ClearCurrentPreviewVoice() {}
