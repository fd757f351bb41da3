// Calls into parts of the engine that are not built yet: each does the safe nothing.
#include "engine/asio_host.h"
#include "engine/bar_engine.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/track_mixing.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"

// ASIO host: without drivers no buffer switch runs and no output pair is listed.
std::atomic<int16_t> AsioSwitchCount{0};
std::atomic<int16_t> AsioHostLoadShare{0};
void HoldTrackFromAsio(int16_t) {}
void ReleaseTrackToAsio(int16_t) {}
int32_t LargestAsioOutputBufferFrames() { return 0; }
bool IsAsioDriverEnabled(int) { return false; }
bool ReadAsioOutputFrames(int64_t*) { return false; }
int32_t OpenAsioDrivers(int32_t, int16_t, void*) { return 0; }
int32_t StartAsioDrivers(int16_t) { return 0; }
void StopAsioDrivers() {}
void MarkAsioOutputPaused(int) {}
void StartAsioOutput(int) {}
void StartAsioInputChannels() {}
void CloseAsioDrivers() {}
void UnloadAsioConverter() {}
void ResetAsioOutput() {}

// Without routed output devices every routing keeps the computed block size.
int32_t GetRoutingBufferSize(int, int32_t computed) { return computed; }

// Preview voices as the note preview drives them.
bool NoteEditorPreviewVoiceMode() { return false; }
void MarkPreviewVoiceStart(int, int) {}
void ClearCurrentPreviewVoice() {}
