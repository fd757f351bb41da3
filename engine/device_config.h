// Audio device configuration as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// Output devices in use: the device count while playback is prepared with several, otherwise 1.
extern int16_t OutputSlotsInUse;
// One more than the highest output slot that holds a device (1..4).
extern int16_t OutputDeviceCount;
// The latency of the device on output slot 1 in ms ([Audio Latency] under its name).
extern int16_t DeviceLatencyMs;

// [Audio] settings read at start-up.
extern int16_t CacheSizeSetting;           // "CacheSize": the memory divisor of the sample cache
extern int16_t CacheLoadSetting;           // "CacheLoad": the preload share 0..4
extern int16_t PreviewBufferSpeedSetting;  // "PreviewBufferSpeed": 0..2

// Configures the audio devices: mode 0 at start-up, 1 to rebuild, 2 after a device change.
void ConfigureAudioDevices(int16_t mode);

// Checks whether the audio device counts changed.
void CheckAudioDeviceChanges();
// Re-initialises audio for changed device lists.
void ReinitialiseAudioDevices(int which);
// The Audio Settings dialog.
void OpenAudioSettings();
// An output slot is fed by the song; slots 2 to 4 set to "<Share Device 1>" are summed into slot 1.
bool IsOutputDeviceEnabled(int slot);
bool IsSharedOutputSlot(int slot);
// 32-bit output is IEEE float ("FPPlayback").
extern int16_t FloatPlayback;

// The output device (0-based) a track's sound goes to at a bar; 0 for every track while only one
// device is set up.
int GetTrackOutputDevice(int16_t track, int songBar);
// The output slot holds a device (not 999, "none").
bool OutputSlotHoldsDevice(int slot);
// Sets the mix buffers in use and the mix buffers per bar for playback (mode 1) or for a preview
// or export (0); onePerBar forces one mix buffer per bar.
void ApplyBufferSpeed(int mode, int onePerBar);
