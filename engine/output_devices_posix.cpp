// The device layer natively: there are no sound devices, so no output opens and playback starts
// only through an output that a test puts in the bar engine's place.
#include "engine/output_devices.h"

#include "engine/playback.h"

namespace {
bool NoDirectSound() { return false; }
void NoDevices(bool (*)(void*, const char*), void*) {}
const DirectSoundPlatform kNoDirectSound = {NoDirectSound, NoDevices};
}  // namespace

const DirectSoundPlatform* PlatformDirectSound() { return &kNoDirectSound; }

int16_t OpenAudioDevices(int16_t, int32_t, int16_t) { return 0; }
int16_t OpenAudioDevicesAtRate(int16_t, int16_t) { return 0; }
void ResumeOutputDevices() {}
void PauseOutputDevices() { OutputRunning = 0; }
void CloseOutputDevices(int16_t) { OutputRunning = 0; }
void StartInputDevices() {}
void CloseInputDevices() {}
void WriteOutputBuffer(int16_t, int32_t, int16_t) {}
int16_t RecycleOutputSlots(int32_t) {
  int16_t queued = 0;
  for (int i = 0; i < MixBuffersInUse && i < MixBufferCount; ++i) queued += MixBuffers[i].useCount.load();
  return queued;
}
void SmoothBufferJoin(int32_t, int16_t) {}
void FadeOutAtStop(int16_t) {}
void WriteDirectSoundRegion(const void*, int32_t, int32_t, int32_t, int16_t) {}
void ClearDirectSoundRegion(int32_t, int16_t, int32_t) {}
void UnprepareOutputHeaders(int) {}
void LoadDirectSound() {}
void UnloadDirectSound() {}
void FindDirectSoundDevice(int) {}
void TestFirstOutputDevice() {}
bool ReadDirectSoundPlayCursor(uint32_t*, uint32_t*) { return false; }
bool ReadMmeOutputBytes(uint32_t*) { return false; }
