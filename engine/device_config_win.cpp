// The system's devices as winmm lists them, and the ASIO drivers registered under
// HKEY_LOCAL_MACHINE "software\asio".
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

#include "engine/asio_devices.h"
#include "engine/device_config.h"

namespace {

int WaveOutCount() { return static_cast<int>(waveOutGetNumDevs()); }
int WaveInCount() { return static_cast<int>(waveInGetNumDevs()); }
int MidiOutCount() { return static_cast<int>(midiOutGetNumDevs()); }
int MidiInCount() { return static_cast<int>(midiInGetNumDevs()); }

template <typename Caps>
bool CopyCapsName(MMRESULT result, const Caps& caps, char* out, int size) {
  if (!out || size <= 0) return false;
  out[0] = '\0';
  if (result != MMSYSERR_NOERROR) return false;
  std::snprintf(out, static_cast<size_t>(size), "%.*s", static_cast<int>(sizeof caps.szPname), caps.szPname);
  return true;
}

bool WaveOutName(int device, char* out, int size) {
  WAVEOUTCAPSA caps{};
  return CopyCapsName(waveOutGetDevCapsA(static_cast<UINT>(device), &caps, sizeof caps), caps, out, size);
}
bool WaveInName(int device, char* out, int size) {
  WAVEINCAPSA caps{};
  return CopyCapsName(waveInGetDevCapsA(static_cast<UINT>(device), &caps, sizeof caps), caps, out, size);
}
bool MidiOutName(int device, char* out, int size) {
  MIDIOUTCAPSA caps{};
  return CopyCapsName(midiOutGetDevCapsA(static_cast<UINT>(device), &caps, sizeof caps), caps, out, size);
}
bool MidiInName(int device, char* out, int size) {
  MIDIINCAPSA caps{};
  return CopyCapsName(midiInGetDevCapsA(static_cast<UINT>(device), &caps, sizeof caps), caps, out, size);
}

const AudioDevicePlatform kWinmm = {WaveOutCount, WaveOutName, WaveInCount, WaveInName,
                                    MidiOutCount, MidiOutName, MidiInCount, MidiInName};

// The registered drivers with their descriptions. Their channel counts come from probing the
// driver, which the driver host does; until it has, a driver lists no pairs.
int ListRegisteredAsioDrivers(AsioDriverEntry* entries, int max) {
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\asio", 0, KEY_READ, &root) != ERROR_SUCCESS) return 0;
  int count = 0;
  char name[129];
  for (DWORD i = 0; count < max; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    char clsid[128] = "", description[128] = "";
    DWORD size = sizeof clsid - 1, type = 0;
    const bool haveClass = RegQueryValueExA(key, "CLSID", nullptr, &type, reinterpret_cast<BYTE*>(clsid),
                                            &size) == ERROR_SUCCESS && type == REG_SZ;
    size = sizeof description - 1;
    const bool haveText = RegQueryValueExA(key, "Description", nullptr, &type,
                                           reinterpret_cast<BYTE*>(description), &size) == ERROR_SUCCESS &&
                          type == REG_SZ;
    RegCloseKey(key);
    if (!haveClass || !haveText) continue;
    AsioDriverEntry& e = entries[count++];
    e = AsioDriverEntry{};
    std::snprintf(e.description, sizeof e.description, "%s", description[0] ? description : name);
  }
  RegCloseKey(root);
  return count;
}

const AsioDriverSource kRegistryDrivers = {ListRegisteredAsioDrivers};

}  // namespace

const AudioDevicePlatform* PlatformAudioDevices() { return &kWinmm; }
const AsioDriverSource* PlatformAsioDrivers() { return &kRegistryDrivers; }
