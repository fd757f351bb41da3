// Natively there is no MIDI input device: every open fails and says so.
#include <cstdio>

#include "midi/midi_input_device.h"

namespace {

int InCount() { return 0; }
bool InName(int, char* out, size_t size) {
  // Leaves an empty string for a caller that ignores the result.
  if (out && size) out[0] = 0;
  return false;
}
// Zeroes the handle as well as returning a non-zero error, so either one shows the failure.
int InOpen(int, WindowHandle, uintptr_t* handle, char* error, size_t errorSize) {
  if (handle) *handle = 0;
  if (error && errorSize) std::snprintf(error, errorSize, "There is no MIDI input device.");
  return 2;
}
void InNothing(uintptr_t) {}
bool InAddBuffer(uintptr_t, void*, uint8_t*, uint32_t) { return false; }
uint32_t InRecorded(const void*) { return 0; }
void InUnprepare(uintptr_t, void*) {}

// Entries follow the member order of MidiInDeviceCalls; InNothing stands in for start, stop, reset
// and close.
const MidiInDeviceCalls kNoInput = {InCount, InName, InOpen, InNothing, InNothing, InNothing, InNothing,
                                    InAddBuffer, InRecorded, InUnprepare};

}  // namespace

const MidiInDeviceCalls& PlatformMidiInDevices() { return kNoInput; }
