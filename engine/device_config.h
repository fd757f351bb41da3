// Audio device configuration and output routing: the device tables (the names of every usable
// output and input, the device chosen for each of the four output and four input slots), the
// [Audio] device keys, which output slot a track plays to, and the watch for devices that come
// and go. Windows-free: the device counts and names reach it through AudioDevicePlatform.
#pragma once

#include <cstdint>

// ---- The device tables (AudioDeviceList) ---------------------------------------------------------

constexpr int DeviceNameCount = 64;      // names per direction
constexpr int DeviceNameSize = 64;       // characters per name, with the terminator
constexpr int MaxMmeDevices = 16;        // MME devices listed per direction
constexpr int MidiPortNameSize = 32;
constexpr int MaxMidiPorts = 16;
constexpr int DeviceSlotCount = 4;       // output slots and input slots
constexpr int32_t SharedDeviceIndex = 998;  // "<Share Device 1>"
constexpr int32_t NoDeviceIndex = 999;      // no device
constexpr const char* SharedDeviceName = "<Share Device 1>";

struct AudioDeviceList {
  char outputNames[DeviceNameCount][DeviceNameSize];
  int16_t mmeOutputCount;       // MME outputs listed (at most 16)
  int16_t firstAsioOutput;      // index of the first ASIO output name (MME + DirectSound names)
  int16_t asioOutputPairs;
  int16_t asioOutputDriver[DeviceNameCount];
  int16_t asioOutputPair[DeviceNameCount];

  char inputNames[DeviceNameCount][DeviceNameSize];
  int16_t mmeInputCount;        // MME inputs listed (at most 16)
  int16_t inputNameCount;       // every input name
  int16_t asioInputPairs;
  int16_t asioInputDriver[DeviceNameCount];
  int16_t asioInputPair[DeviceNameCount];
  int16_t waveInDevice[DeviceNameCount];  // the waveIn device number of each MME input name

  char midiOutNames[MaxMidiPorts][MidiPortNameSize];
  char midiInNames[MaxMidiPorts][MidiPortNameSize];
  int16_t midiOutCount;
  int16_t midiInCount;
  int32_t midiStartOffset[MaxMidiPorts];  // per output port, in ms

  int32_t DeviceOut[DeviceSlotCount];  // output slots: a name index, 998 shared or 999 none
  int32_t DeviceIn[DeviceSlotCount];   // input slots: a name index or 999 none
};
extern AudioDeviceList AudioDevices;

// Output devices in use: the device count while playback is prepared with several, otherwise 1.
extern int16_t OutputSlotsInUse;
// One more than the highest output slot that holds a device (1..4).
extern int16_t OutputDeviceCount;
// Per output slot: the song sends sound to it (slot 1 always).
extern int16_t OutputSlotUse[DeviceSlotCount];
// One more than the highest input slot that holds a device.
extern int16_t InputSlotsInUse;
// The latency of the device on output slot 1 in ms ([Audio Latency] under its name).
extern int16_t DeviceLatencyMs;
// The MIDI input device number (999 none) and whether MIDI input is on.
extern int32_t MidiInputDevice;
extern int16_t MidiInputEnabled;

// [Audio] settings read at start-up.
extern int16_t BufferSpeedSetting;         // "BufferSpeed": 0..4, mix buffers per bar 1..16
extern int16_t PreviewSpeedSetting;        // "PreviewSpeed"
extern int16_t CacheSizeSetting;           // "CacheSize": the memory divisor of the sample cache
extern int16_t CacheLoadSetting;           // "CacheLoad": the preload share 0..4
extern int16_t PreviewBufferSpeedSetting;  // "PreviewBufferSpeed": 0..2
extern int16_t ForegroundPrioritySetting;  // "ForegroundPriority"
extern int16_t BackgroundPrioritySetting;  // "BackgroundPriority"
// 32-bit output is IEEE float ("FPPlayback").
extern int16_t FloatPlayback;

// ---- What the platform says about its devices -------------------------------------------------

// The device counts and names of the system (winmm on Windows; none natively unless a test puts
// its own in place). A name that cannot be read gives false and is listed empty.
struct AudioDevicePlatform {
  int (*waveOutCount)();
  bool (*waveOutName)(int device, char* out, int size);
  int (*waveInCount)();
  bool (*waveInName)(int device, char* out, int size);
  int (*midiOutCount)();
  bool (*midiOutName)(int device, char* out, int size);
  int (*midiInCount)();
  bool (*midiInName)(int device, char* out, int size);
};
void SetAudioDevicePlatform(const AudioDevicePlatform* platform);  // null: the platform's own
const AudioDevicePlatform* PlatformAudioDevices();
const AudioDevicePlatform* CurrentAudioDevices();

// ---- Configuration --------------------------------------------------------------------------------

// Configures the audio devices: mode 0 at start-up, 1 to rebuild, 2 after a device change.
void ConfigureAudioDevices(int16_t mode);
// Writes DeviceOutName1..4 and DeviceOut1..4.
void SaveOutputDeviceSettings();
// Sets the mix buffers per bar from BufferSpeed (one with single), the device count and the
// slots in use (all of them with keepCount, else 1); MixBuffersInUse = 2.
void ApplyBufferSpeed(int keepCount, int single);
// Which output slots the song's section tracks send sound to.
void ComputeOutputSlotUse();
// An output slot is fed by the song; slots 2 to 4 set to "<Share Device 1>" are summed into slot 1.
bool IsOutputDeviceEnabled(int slot);
bool IsSharedOutputSlot(int slot);
// The device kind of a slot.
bool IsDirectSoundOutput(int slot);
bool IsAsioOutput(int slot);
bool IsAsioInput(int slot);
// The output slot holds a device (not 999, "none").
bool OutputSlotHoldsDevice(int slot);
// True when two device names name one device: equal ignoring case, or one is the other plus
// " 1/2" (an ASIO driver's first pair, listed bare while the driver has only two channels).
bool DeviceNamesMatch(const char* a, const char* b);
// Copies the name of output slot 1's device (the [Audio Latency] key); 0 with an empty buffer
// when slot 1 has no device.
int16_t GetLatencyKey(char* buffer, int size);
void CountInputSlotsInUse();
// n + 1, or 0 when n + 1 exceeds OutputDeviceCount.
int OutputSlotNumberOrZero(int n);

// The output device (0-based) a track's sound goes to at a bar; 0 for every track while only one
// device is set up.
int GetTrackOutputDevice(int16_t track, int songBar);
int GetPreviewOutputDevice(int16_t track, int songBar);
// After a routing edit while playing: restarts playback when a slot the song now uses is closed.
void RestartPlaybackForDeviceRouting();
// After a song is loaded: share slots follow the song's device count.
void UpdateSharedDeviceSlots();
// When the song is reset: trailing share slots become none.
void ClearSharedDeviceSlots();
// Repaints what shows output devices (with relayout the main window's panes are laid out again).
void RefreshDeviceDisplays(int relayout);

// Device changes: the counts differ from the recorded ones.
int16_t HaveAudioDevicesChanged();
// Checks whether the audio device counts changed and, if so, posts DeviceListChangedMessage.
void CheckAudioDeviceChanges();
// The handler of DeviceListChangedMessage: re-initialises audio for changed device lists. While a
// mixdown or a level detection renders (their progress dialogs pump this message), the device
// layout they render by is kept and the change waits for RunDeferredDeviceChange.
void ReinitialiseAudioDevices(int which);
// Called by the main timer: re-initialises audio for a device change that came during an offline
// render, once the render is over.
void RunDeferredDeviceChange();
// The Audio Settings dialog (audio_settings.h).
#include "engine/audio_settings.h"
