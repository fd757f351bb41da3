/*
 * Routes MIDI output through a replaceable table of device calls and a replaceable clock, each
 * falling back to the platform's when none is set. Device names are refreshed first, because the
 * start offsets are looked up by name. A long message passes through prepare, send, done and
 * unprepare; each step looks up the table again, so the table must not change while a header is in
 * use.
 */
#include "midi/midi_device.h"

#include <atomic>
#include <cstring>

#include "base/app_state.h"
#include "base/settings_file.h"
#include "engine/transport_timing.h"
#include "midi/midi_output.h"

namespace {

// Only the pointer is kept, so the table must outlive its use here.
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
    // A failed lookup may leave partial text, so the name is emptied; ports past the device count
    // stay zeroed.
    if (d < count && !devices.name(d, name, MidiDeviceNameSize)) name[0] = 0;
    name[MidiDeviceNameSize - 1] = 0;
  }
}

void LoadMidiOutputDevices(int oldOffset) {
  RefreshMidiOutDeviceNames();
  for (int d = 0; d < MidiOutPortCount; ++d) {
    // Clears the offset of a port that no longer has a named device.
    MidiDeviceStartOffsets[d] = 0;
    if (!MidiOutputDeviceNames[d][0]) continue;
    char key[MidiDeviceNameSize * 3 + 1];
    EncodeSettingsKey(MidiOutputDeviceNames[d], key, sizeof key);
    MidiDeviceStartOffsets[d] = ReadIniInt(MidiStartOffsetSection, key, oldOffset, SettingsFilePath);
  }
}

namespace {

// The fallback header: the data and length, sent whole at once.
struct PlainLongHeader {
  const uint8_t* data;
  uint32_t length;
};
static_assert(sizeof(PlainLongHeader) <= MidiLongHeaderSize, "long header");

}  // namespace

// Without prepareLong the header keeps only the data's address, so the bytes must stay valid until
// SendMidiLong.
bool PrepareMidiLong(uintptr_t handle, void* header, const uint8_t* data, uint32_t length) {
  if (!header || !data || !length) return false;
  std::memset(header, 0, MidiLongHeaderSize);
  const MidiOutDeviceCalls& d = MidiOutDevices();
  if (d.prepareLong) return d.prepareLong(handle, header, data, length);
  *static_cast<PlainLongHeader*>(header) = PlainLongHeader{data, length};
  return true;
}

void SendMidiLong(uintptr_t handle, void* header) {
  const MidiOutDeviceCalls& d = MidiOutDevices();
  if (d.prepareLong && d.sendPrepared) {
    d.sendPrepared(handle, header);
    return;
  }
  const auto* plain = static_cast<const PlainLongHeader*>(header);
  if (plain->data && d.longMessage) d.longMessage(handle, plain->data, plain->length);
}

bool MidiLongDone(const void* header) {
  const MidiOutDeviceCalls& d = MidiOutDevices();
  // The fallback has no pending state: longMessage has already returned, so it counts as done.
  return d.prepareLong && d.longDone ? d.longDone(header) : true;
}

void UnprepareMidiLong(uintptr_t handle, void* header) {
  const MidiOutDeviceCalls& d = MidiOutDevices();
  if (d.prepareLong && d.unprepareLong) d.unprepareLong(handle, header);
}

void SetMidiClock(MidiClockFn clock) { g_clock.store(clock); }

uint32_t MidiNow() {
  // Loaded once, so a concurrent reset to null cannot fall between the test and the call.
  MidiClockFn clock = g_clock.load();
  return clock ? clock() : PlatformMilliseconds();
}
