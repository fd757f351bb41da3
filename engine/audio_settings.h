// The Audio Settings dialog (template 1013, "Audio Settings"): the tabs "Playback", "Recording",
// "Performance", "System" and, when ASIO drivers exist, "ASIO", sharing one set of controls that
// each tab shows, moves and captions. Leaving a tab or closing the dialog saves the tab's
// settings; device choices take effect at once by stopping and restarting playback around them.
//
// This header holds the Windows-free half: the texts of the lists and how a stored setting maps
// to a list row and back. The dialog itself is audio_settings_win.cpp.
#pragma once

#include <cstdint>

// The tabs in their order.
enum : int16_t {
  AudioTabPlayback = 0,
  AudioTabRecording = 1,
  AudioTabPerformance = 2,
  AudioTabSystem = 3,
  AudioTabAsio = 4,
};
// The tab shown, kept from one opening to the next.
extern int16_t AudioSettingsTab;
// The dialog while it is open (an HWND), else null.
extern void* AudioSettingsWindow;

// Runs the dialog: closes the track, mixer and browser windows first, opens it on a tab (a
// negative tab keeps the last one) and with reconfigure rebuilds the device tables before.
int OpenAudioSettings(void* owner = nullptr, int16_t tab = -1, int16_t reconfigure = 0);
// Closes the dialog when it is open (a device change).
void CloseAudioSettings();
// The dialog created modeless with its own procedure, for tests that drive it message by message.
void* CreateAudioSettingsForTest(void* owner);

// ---- The lists ----------------------------------------------------------------------------------

extern const char* const FrequencyItems[8];
extern const char* const SampleWidthItems[5];
extern const char* const BufferSpeedItems[5];       // BufferSpeed and PreviewSpeed
extern const char* const PreviewBufferSpeedItems[3];
extern const char* const PreloadItems[5];

// The width row of a stored width: 8 gives 0, 24 2, 32 with the float flag 4, 32 without it 3,
// anything else 1 (16 bits); and back.
int SampleWidthRow(int bits, int floatFlag);
void SampleWidthOfRow(int row, int16_t* bits, int16_t* floatFlag);

// The priority lists: five classes, or three ("Low", "Normal", "High") where the system offers
// only those. A stored value shows in three rows as 0 for 0 and 1, 1 for 2, 2 for 3 and 4; a
// chosen row of three is stored as 0, 2 or 4.
int PriorityRowCount(int classLevels);
const char* PriorityItem(int classLevels, int row);
int PriorityRowOfValue(int classLevels, int value);
int PriorityValueOfRow(int classLevels, int row);

// "Minimum - %ldMb" .. "Maximum - %ldMb" with M / 32 .. M / 2 (M at least 32).
void MemoryItem(int row, uint32_t memoryMB, char* out, int size);

// One row of a device list: its text and the device index it stands for.
struct DeviceListItem {
  const char* text;
  int32_t device;
};
// The rows of the list of a slot (0..3) of the outputs or the inputs: slot 1 every device not
// taken by another slot; slots 2 to 4 "<None>" first when no later slot holds a device, on
// outputs then "<Share Device 1>", then the names not taken. Gives the count and the selected
// row (the slot's device, else 0).
int BuildDeviceList(int input, int slot, DeviceListItem* items, int capacity, int* selected);
// The list of a slot is disabled: it and the slot before it both show "<None>"; on inputs also
// when the slot number is not below the number of input names.
bool IsDeviceListDisabled(int input, int slot);
