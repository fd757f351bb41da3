/*
 * Builds the program path and the arguments for starting the volume control, and turns a device
 * slot into the wave device number that the caller needs to find its mixer.
 */
#include "engine/volume_control.h"

#include <cstdio>

#include "engine/device_config.h"

void VolumeControlProgram(const char* windowsFolder, const char* systemFolder, bool sndvol32Exists,
                          char* out, size_t size) {
  if (!out || size == 0) return;
  if (sndvol32Exists)
    std::snprintf(out, size, "%s\\sndvol32.exe", windowsFolder ? windowsFolder : "");
  else
    std::snprintf(out, size, "%s\\sndvol.exe", systemFolder ? systemFolder : "");
}

void VolumeControlArguments(int input, int mixer, char* out, size_t size) {
  if (!out || size == 0) return;
  std::snprintf(out, size, input ? "-r -d%d" : "-d%d", mixer);
}

int WaveDeviceOfSlot(int input, int slot) {
  if (slot < 0 || slot >= DeviceSlotCount) return -1;
  const int32_t index = input ? AudioDevices.DeviceIn[slot] : AudioDevices.DeviceOut[slot];
  if (index < 0 || index >= DeviceNameCount) return -1;
  // An input goes through the waveInDevice table, and an index past the MME names gives -1.
  if (input) return index < AudioDevices.mmeInputCount ? AudioDevices.waveInDevice[index] : -1;
  if (index < AudioDevices.mmeOutputCount) return index;
  const int j = index - AudioDevices.mmeOutputCount;
  // With 3 MME outputs, index 3 (j = 0) and index 4 (j = 1) both give device 0, and index 5 gives
  // device 1.
  return j == 0 ? 0 : j - 1;
}
