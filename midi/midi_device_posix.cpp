// Natively there are no MIDI output devices: every open fails and says so.
#include <cstdio>

#include "midi/midi_device.h"

namespace {

int Count() { return 0; }
bool Name(int, char* out, size_t size) {
  if (out && size) out[0] = 0;
  return false;
}
int Open(int, uintptr_t* handle, char* error, size_t errorSize) {
  if (handle) *handle = 0;
  if (error && errorSize) std::snprintf(error, errorSize, "There is no MIDI output device.");
  return 1;
}
void Close(uintptr_t) {}
void Short(uintptr_t, uint32_t) {}
void Long(uintptr_t, const uint8_t*, uint32_t) {}

const MidiOutDeviceCalls kNone = {Count, Name, Open, Close, Short, Long, nullptr, nullptr, nullptr, nullptr};

}  // namespace

const MidiOutDeviceCalls& PlatformMidiOutDevices() { return kNone; }
