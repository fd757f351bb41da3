/*
 * Keeps one atomic pointer to a table of device calls; while it is null, readers get the
 * platform's table.
 */
#include "midi/midi_input_device.h"

#include <atomic>

namespace {

std::atomic<const MidiInDeviceCalls*> g_inCalls{nullptr};

}  // namespace

void SetMidiInDeviceCalls(const MidiInDeviceCalls* calls) { g_inCalls.store(calls); }

const MidiInDeviceCalls& MidiInDevices() {
  const MidiInDeviceCalls* calls = g_inCalls.load();
  return calls ? *calls : PlatformMidiInDevices();
}
