// The one layer between the MIDI output and the MIDI output devices: winmm's midiOut* on Windows
// (natively there are no devices). Tests put a recording port in its place.
#pragma once

#include <cstddef>
#include <cstdint>

struct MidiOutDeviceCalls {
  // The number of output devices and the name of one (false when there is no such device).
  int (*count)();
  bool (*name)(int device, char* out, size_t size);
  // Opens a device: 0 with its handle, or a non-zero error with the error's text.
  int (*open)(int device, uintptr_t* handle, char* error, size_t errorSize);
  void (*close)(uintptr_t handle);
  // A packed short message (status in the low byte) and a system-exclusive message.
  void (*shortMessage)(uintptr_t handle, uint32_t message);
  void (*longMessage)(uintptr_t handle, const uint8_t* data, uint32_t length);
  // A system-exclusive message that goes out while the caller goes on: a header of the caller's
  // (MidiLongHeaderSize bytes that stay in place until unprepared) is prepared for the data, sent,
  // asked whether the device is done with it, and unprepared. Null calls: longMessage at send.
  bool (*prepareLong)(uintptr_t handle, void* header, const uint8_t* data, uint32_t length);
  void (*sendPrepared)(uintptr_t handle, void* header);
  bool (*longDone)(const void* header);
  void (*unprepareLong)(uintptr_t handle, void* header);
};

constexpr size_t MidiLongHeaderSize = 128;
// The prepared long-message calls of the devices in use, with the fallback where a layer has none.
bool PrepareMidiLong(uintptr_t handle, void* header, const uint8_t* data, uint32_t length);
void SendMidiLong(uintptr_t handle, void* header);
bool MidiLongDone(const void* header);
void UnprepareMidiLong(uintptr_t handle, void* header);

// The platform's devices (winmm on Windows; none natively).
const MidiOutDeviceCalls& PlatformMidiOutDevices();
// The calls in use; null restores the platform's.
void SetMidiOutDeviceCalls(const MidiOutDeviceCalls* calls);
const MidiOutDeviceCalls& MidiOutDevices();
// Fills MidiOutputDeviceNames from the devices in use (at most 16; the rest empty).
void RefreshMidiOutDeviceNames();
// Section of the settings file that keeps each MIDI output device's start offset (ms).
constexpr const char* MidiStartOffsetSection = "MidiStartOffset";

// At start-up and after a device change: the names, and each named device's start offset in ms
// from the settings ([MidiStartOffset], keyed by the name; `oldOffset` where none is stored).
void LoadMidiOutputDevices(int oldOffset);

// The millisecond clock of the MIDI output: timeGetTime on Windows. Tests set their own; null
// restores the platform's.
using MidiClockFn = uint32_t (*)();
void SetMidiClock(MidiClockFn clock);
uint32_t MidiNow();
