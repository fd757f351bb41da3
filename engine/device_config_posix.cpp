// Natively the system has no sound or MIDI devices; tests put their own lists in place.
#include "engine/asio_devices.h"
#include "engine/device_config.h"

namespace {
int None() { return 0; }
bool NoName(int, char* out, int size) {
  if (out && size > 0) out[0] = '\0';
  return false;
}
const AudioDevicePlatform kNoDevices = {None, NoName, None, NoName, None, NoName, None, NoName};
int NoDrivers(AsioRegistryEntry*, int) { return 0; }
const AsioDriverSource kNoDrivers = {NoDrivers, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

const AudioDevicePlatform* PlatformAudioDevices() { return &kNoDevices; }
const AsioDriverSource* PlatformAsioDrivers() { return &kNoDrivers; }
