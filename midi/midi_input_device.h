// The one layer between MIDI input and the MIDI input device: winmm's midiIn* on Windows (natively
// there is no device). Short messages and filled SysEx buffers arrive as window messages on the
// callback window (MIM_DATA, MIM_LONGDATA). Tests put a loopback in its place that plays a
// written stream of messages in the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"

// The window messages the device posts: wParam the device handle, lParam the packed short
// message (MIM_DATA) or the filled buffer's header (MIM_LONGDATA).
constexpr unsigned MidiInDataMessage = 0x3C3;
constexpr unsigned MidiInLongDataMessage = 0x3C4;
// The error "the device is in use by another program".
constexpr int MidiInDeviceAllocated = 4;
// Bytes a caller keeps for one input buffer's header.
constexpr size_t MidiInHeaderSize = 128;

struct MidiInDeviceCalls {
  int (*count)();
  bool (*name)(int device, char* out, size_t size);
  // 0 with the handle, or the error number with its text.
  int (*open)(int device, WindowHandle callbackWindow, uintptr_t* handle, char* error, size_t errorSize);
  void (*start)(uintptr_t handle);
  void (*stop)(uintptr_t handle);
  void (*reset)(uintptr_t handle);  // returns every buffer (done) to the caller
  void (*close)(uintptr_t handle);
  // A SysEx input buffer: prepared and handed to the device, the bytes it holds, and unprepared.
  bool (*addBuffer)(uintptr_t handle, void* header, uint8_t* data, uint32_t size);
  uint32_t (*bytesRecorded)(const void* header);
  void (*unprepare)(uintptr_t handle, void* header);
};

const MidiInDeviceCalls& PlatformMidiInDevices();
// The calls in use; null restores the platform's.
void SetMidiInDeviceCalls(const MidiInDeviceCalls* calls);
const MidiInDeviceCalls& MidiInDevices();
