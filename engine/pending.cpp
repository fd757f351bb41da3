// Calls into parts of the engine that are not built yet: each does the safe nothing.
#include "engine/asio_host.h"
#include "engine/audio_recording.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/track_mixing.h"
#include "engine/transport_timing.h"

// Device configuration: the defaults of the [Audio] keys.
int16_t OutputSlotsInUse = 1;
int16_t OutputDeviceCount = 1;
int16_t DeviceLatencyMs = 50;
int16_t CacheSizeSetting = 2;
int16_t CacheLoadSetting = 0;
int16_t PreviewBufferSpeedSetting = 1;
int16_t FloatPlayback = 0;
bool IsOutputDeviceEnabled(int slot) { return slot == 0; }
bool IsSharedOutputSlot(int) { return false; }

// Output devices.
std::atomic<int16_t> OutputRunning{0};
int16_t OutputBits = 16;
bool ReadDirectSoundPlayCursor(uint32_t*, uint32_t*) { return false; }
bool ReadAsioOutputFrames(int64_t*) { return false; }
bool ReadMmeOutputBytes(uint32_t*) { return false; }
void UnprepareOutputHeaders(int) {}

// ASIO host.
std::atomic<int16_t> AsioSwitchCount{0};
std::atomic<int16_t> AsioHostLoadShare{0};
void HoldTrackFromAsio(int16_t) {}
void ReleaseTrackToAsio(int16_t) {}
int32_t LargestAsioOutputBufferFrames() { return 0; }
bool IsAsioDriverEnabled(int) { return false; }

// Previews.
std::atomic<int16_t> PreviewState{0};
std::atomic<int16_t> PreviewOutputOpen{0};
void StopAllPreviews() {}
void RenderPreviewVoices() {}
void FeedPreviewOutput() {}

// Recording.
bool IsSyncedRecordingArmed() { return false; }


// ---- Application shell neighbours ---------------------------------------------------------
#include "engine/worker_threads.h"
#include "engine/output_devices.h"
#include "engine/device_config.h"
#include "engine/asio_host.h"
#include "engine/recording_window.h"
#include "engine/preview_voices.h"

void LoadDirectSound() {}
void UnloadDirectSound() {}
void ConfigureAudioDevices(int16_t) {}
void CloseAsioDrivers() {}
void UnloadAsioConverter() {}
void CloseRecordingWindow() {}
void FlushPreviewVoices() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "engine/bar_engine.h"
#include "engine/recording_window.h"
#include "engine/worker_threads.h"
#include "engine/transport_timing.h"
#include "engine/preview_voices.h"
#include "engine/output_devices.h"

int16_t RecordingArmed = 0;
void* RecordingWindowHandle = nullptr;
int RecordStepIfRunning() { return 1; }
bool IsPreviewOutputRunning() { return false; }
void ClosePreviewOutputIfIdle() {}
int16_t HalfSpeedPlayback = 0;
void TestFirstOutputDevice() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "engine/worker_threads.h"
#include "engine/bar_engine.h"
#include "engine/transport_timing.h"
#include "engine/device_config.h"
#include "engine/asio_host.h"

void CheckAudioDeviceChanges() {}
void ReinitialiseAudioDevices(int) {}
void OpenAudioSettings() {}
void ResetAsioOutput() {}

// ---- Plug-in host neighbours -------------------------------------------------------------------
#include "engine/output_devices.h"

// Without routed output devices every routing keeps the computed block size.
int32_t GetRoutingBufferSize(int, int32_t computed) { return computed; }
// ---- Bar engine neighbours: the device layer and the routing ----------------------------------
#include "engine/device_config.h"
#include "engine/output_devices.h"

// Without the device layer no output opens, so playback never starts through it.
int16_t OpenAudioDevicesAtRate(int16_t, int16_t) { return 0; }
void ResumeOutputDevices() {}
void CloseOutputDevices(int16_t) {}
void WriteOutputBuffer(int16_t, int32_t, int16_t) {}
int16_t RecycleOutputSlots(int32_t) {
  int16_t queued = 0;
  for (int i = 0; i < MixBuffersInUse && i < MixBufferCount; ++i) queued += MixBuffers[i].useCount.load();
  return queued;
}
void SmoothBufferJoin(int32_t, int16_t) {}
bool OutputSlotHoldsDevice(int slot) { return slot >= 0 && slot < OutputDeviceCount; }
void ApplyBufferSpeed(int, int) {}
#include "engine/audio_recording.h"
int OpenRecordInputs() { return 0; }
void StopRecordInputs() {}
void CloseRecordInputs() {}
