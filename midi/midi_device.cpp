#include "midi/midi_device.h"

#include <atomic>
#include <cstring>

#include "base/app_state.h"
#include "base/settings_file.h"
#include "engine/transport_timing.h"
#include "midi/midi_output.h"

namespace {

std::atomic<const MidiOutDeviceCalls*> g_calls{nullptr};
std::atomic<MidiClockFn> g_clock{nullptr};

}  // namespace

void SetMidiOutDeviceCalls(const MidiOutDeviceCalls* calls) { g_calls.store(calls); }

const MidiOutDeviceCalls& MidiOutDevices() {
  const MidiOutDeviceCalls* calls = g_calls.load();
  return calls ? *calls : PlatformMidiOutDevices();
}

void RefreshMidiOutDeviceNames() {
  const MidiOutDeviceCalls& devices = MidiOutDevices();
  const int count = devices.count();
  for (int d = 0; d < MidiOutPortCount; ++d) {
    char* name = MidiOutputDeviceNames[d];
    std::memset(name, 0, MidiDeviceNameSize);
    if (d < count && !devices.name(d, name, MidiDeviceNameSize)) name[0] = 0;
    name[MidiDeviceNameSize - 1] = 0;
  }
}

void LoadMidiOutputDevices(int oldOffset) {
  RefreshMidiOutDeviceNames();
  for (int d = 0; d < MidiOutPortCount; ++d) {
    MidiDeviceStartOffsets[d] = 0;
    if (!MidiOutputDeviceNames[d][0]) continue;
    char key[MidiDeviceNameSize * 3 + 1];
    EncodeSettingsKey(MidiOutputDeviceNames[d], key, sizeof key);
    MidiDeviceStartOffsets[d] = ReadIniInt(MidiStartOffsetSection, key, oldOffset, SettingsFilePath);
  }
}

void SetMidiClock(MidiClockFn clock) { g_clock.store(clock); }

uint32_t MidiNow() {
  MidiClockFn clock = g_clock.load();
  return clock ? clock() : PlatformMilliseconds();
}
