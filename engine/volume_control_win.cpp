// Starts the Windows volume control on the mixer device of a slot's wave device.
#include <windows.h>

#include <mmsystem.h>

#include "base/shell_services.h"
#include "base/app_state.h"
#include "engine/asio_devices.h"
#include "engine/asio_driver_host.h"
#include "engine/device_config.h"
#include "engine/volume_control.h"

int OpenDeviceVolumeControl(int input, int slot) {
  // An ASIO pair's button opens its driver's control panel.
  if ((input ? IsAsioInput(slot) : IsAsioOutput(slot)) &&
      OpenAsioControlPanel(slot, static_cast<int16_t>(input), MainWindow))
    return 1;
  // An ASIO slot whose control panel did not open also comes here, skips the lookup below and
  // keeps mixer 0.
  int mixer = 0;
  if (!(input ? IsAsioInput(slot) : IsAsioOutput(slot))) {
    const int device = WaveDeviceOfSlot(input, slot);
    if (device < 0) return 0;
    UINT id = 0;
    const DWORD kind = input ? MIXER_OBJECTF_WAVEIN : MIXER_OBJECTF_WAVEOUT;
    // The first argument carries a device number, not a handle; the flag in kind tells mixerGetID
    // to read it as one.
    if (mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(device)), &id, kind) != MMSYSERR_NOERROR)
      return 0;
    // The id is accepted only when it is below the number of mixers, so an id out of range leaves
    // -1 and nothing is started.
    mixer = -1;
    for (UINT m = 0; m < mixerGetNumDevs(); ++m)
      if (m == id) mixer = static_cast<int>(m);
    if (mixer < 0) return 0;
  }
  char windowsFolder[MAX_PATH] = "", systemFolder[MAX_PATH] = "", sndvol32[MAX_PATH + 16];
  GetWindowsDirectoryA(windowsFolder, MAX_PATH);
  GetSystemDirectoryA(systemFolder, MAX_PATH);
  wsprintfA(sndvol32, "%s\\sndvol32.exe", windowsFolder);
  // Asking for the attributes of a missing file fails, which selects sndvol.exe from the system
  // folder.
  const bool old = GetFileAttributesA(sndvol32) != INVALID_FILE_ATTRIBUTES;
  char program[MAX_PATH + 32], arguments[32];
  VolumeControlProgram(windowsFolder, systemFolder, old, program, sizeof program);
  VolumeControlArguments(input, mixer, arguments, sizeof arguments);
  return RunProgramAndWait(program, arguments, 1);
}
