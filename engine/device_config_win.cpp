// The system's devices as winmm lists them.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

#include "engine/device_config.h"

namespace {

int WaveOutCount() { return static_cast<int>(waveOutGetNumDevs()); }
int WaveInCount() { return static_cast<int>(waveInGetNumDevs()); }
int MidiOutCount() { return static_cast<int>(midiOutGetNumDevs()); }
int MidiInCount() { return static_cast<int>(midiInGetNumDevs()); }

// The four winmm caps structures are separate types that share only the szPname array, hence a
// template. The output is emptied before the result is checked, so a failed query leaves an empty
// name instead of old text.
template <typename Caps>
bool CopyCapsName(MMRESULT result, const Caps& caps, char* out, int size) {
  if (!out || size <= 0) return false;
  out[0] = '\0';
  if (result != MMSYSERR_NOERROR) return false;
  // The precision stops the read at the end of szPname even if no terminator is found there, and
  // snprintf cuts the copy to size - 1 characters plus the terminator.
  std::snprintf(out, static_cast<size_t>(size), "%.*s", static_cast<int>(sizeof caps.szPname), caps.szPname);
  return true;
}

// The query is an argument of the call, so it has filled caps through its pointer before
// CopyCapsName reads the structure by reference.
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

// The entries must follow the field order of AudioDevicePlatform: the counts share one signature
// and the names another, so a swapped pair would still compile.
const AudioDevicePlatform kWinmm = {WaveOutCount, WaveOutName, WaveInCount, WaveInName,
                                    MidiOutCount, MidiOutName, MidiInCount, MidiInName};

}  // namespace

const AudioDevicePlatform* PlatformAudioDevices() { return &kWinmm; }
