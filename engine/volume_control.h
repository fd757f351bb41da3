// The Windows volume control for an output or input device: "sndvol32.exe" from the Windows
// folder where it exists, else "sndvol.exe" from the system folder, always by its full path.
#pragma once

#include <cstddef>

// The program to start: the full path of whichever volume control this system has.
void VolumeControlProgram(const char* windowsFolder, const char* systemFolder, bool sndvol32Exists,
                          char* out, size_t size);
// Its arguments for a mixer device: "-d%d" for outputs, "-r -d%d" for inputs.
void VolumeControlArguments(int input, int mixer, char* out, size_t size);
// The wave device number behind a slot's device index: MME indexes are their own; a DirectSound
// name j past the MME names is waveOut device 0 for j = 0 and j - 1 after it.
int WaveDeviceOfSlot(int input, int slot);
// Opens the volume control for an output slot (input 0) or an input slot; 1 when it started.
int OpenDeviceVolumeControl(int input, int slot);
