// The Audio Settings dialog's Windows-free half: list texts and the mapping of settings to rows.
#include "engine/audio_settings.h"

#include <cstdio>

#include "engine/device_config.h"

int16_t AudioSettingsTab = 0;
void* AudioSettingsWindow = nullptr;

const char* const FrequencyItems[8] = {"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz",
                                       "48 kHz",  "88.2 kHz", "96 kHz",   "192 kHz"};
// Row order is shared with SampleWidthRow and SampleWidthOfRow, which use bare indices, so a
// reordering here must be repeated in both.
const char* const SampleWidthItems[5] = {"8 bit", "16 bit", "24 bit PCM", "32 bit PCM", "32 bit FP"};
const char* const BufferSpeedItems[5] = {"Slowest", "Slow", "Medium", "Fast", "Fastest"};
const char* const PreviewBufferSpeedItems[3] = {"Slow", "Medium", "Fast"};
const char* const PreloadItems[5] = {"None", "10% of cache", "25% of cache", "50% of cache", "100% of cache"};

namespace {

const char* const kFivePriorities[5] = {"Low Priority", "Below Normal Priority", "Normal Priority",
                                        "Above Normal Priority", "High Priority"};
const char* const kThreePriorities[3] = {"Low Priority", "Normal Priority", "High Priority"};
const char* const kMemorySizes[5] = {"Minimum", "Small", "Medium", "Large", "Maximum"};
const char* const kNoneItem = "<None>";

bool Three(int classLevels) { return classLevels == 3; }

int32_t SlotDevice(int input, int slot) {
  return input ? AudioDevices.DeviceIn[slot] : AudioDevices.DeviceOut[slot];
}

// "None" and the shared entry are sentinels, so a slot set to either doesn't count as occupied.
bool HoldsDevice(int32_t device) { return device != NoDeviceIndex && device != SharedDeviceIndex; }

}  // namespace

// The float flag matters only at 32 bits, and an unlisted width falls back to row 1, 16 bit.
int SampleWidthRow(int bits, int floatFlag) {
  switch (bits) {
    case 8: return 0;
    case 24: return 2;
    case 32: return floatFlag ? 4 : 3;
    default: return 1;
  }
}

void SampleWidthOfRow(int row, int16_t* bits, int16_t* floatFlag) {
  static const int16_t kBits[5] = {8, 16, 24, 32, 32};
  if (row < 0 || row > 4) row = 1;
  *bits = kBits[row];
  *floatFlag = row == 4 ? 1 : 0;
}

int PriorityRowCount(int classLevels) { return Three(classLevels) ? 3 : 5; }

const char* PriorityItem(int classLevels, int row) {
  if (row < 0 || row >= PriorityRowCount(classLevels)) return "";
  return Three(classLevels) ? kThreePriorities[row] : kFivePriorities[row];
}

// Values are clamped to 0..4 first. With three levels, 0 and 1 share row 0, 2 is row 1, and 3 and
// 4 share row 2, so a stored 3 comes back from PriorityValueOfRow as 4.
int PriorityRowOfValue(int classLevels, int value) {
  if (value < 0) value = 0;
  if (value > 4) value = 4;
  if (!Three(classLevels)) return value;
  return value <= 1 ? 0 : value == 2 ? 1 : 2;
}

int PriorityValueOfRow(int classLevels, int row) {
  if (!Three(classLevels)) return row < 0 ? 0 : row > 4 ? 4 : row;
  return row <= 0 ? 0 : row == 1 ? 2 : 4;
}

void MemoryItem(int row, uint32_t memoryMB, char* out, int size) {
  if (row < 0 || row > 4 || !out || size <= 0) return;
  // The floor keeps the largest divisor from giving 0: 32 / 32 is 1 MB. With 512 MB the rows run
  // from 16 to 256.
  if (memoryMB < 32) memoryMB = 32;
  static const uint32_t kDivisors[5] = {32, 16, 8, 4, 2};
  std::snprintf(out, static_cast<size_t>(size), "%s - %ldMb", kMemorySizes[row],
                static_cast<long>(memoryMB / kDivisors[row]));
}

// Returns the rows written; entries beyond capacity are dropped silently.
int BuildDeviceList(int input, int slot, DeviceListItem* items, int capacity, int* selected) {
  int count = 0;
  auto add = [&](const char* text, int32_t device) {
    if (count < capacity) items[count++] = DeviceListItem{text, device};
  };
  if (slot > 0) {
    // "None" is offered only while no later slot holds a device, so clearing this one can't leave
    // a gap before an occupied slot.
    bool laterHolds = false;
    for (int s = slot + 1; s < DeviceSlotCount; ++s) laterHolds = laterHolds || HoldsDevice(SlotDevice(input, s));
    if (!laterHolds) add(kNoneItem, NoDeviceIndex);
    if (!input) add(SharedDeviceName, SharedDeviceIndex);
  }
  const int names = input ? AudioDevices.inputNameCount : DeviceNameCount;
  for (int i = 0; i < names && i < DeviceNameCount; ++i) {
    const char* name = input ? AudioDevices.inputNames[i] : AudioDevices.outputNames[i];
    if (!name[0]) continue;
    bool taken = false;
    // The slot's own device is exempt, otherwise its current choice would vanish from its list.
    for (int s = 0; s < DeviceSlotCount; ++s) taken = taken || (s != slot && SlotDevice(input, s) == i);
    if (!taken) add(name, i);
  }
  // Row 0 stays selected when no row matches the slot's setting, and also when the list is empty.
  if (selected) {
    *selected = 0;
    for (int r = 0; r < count; ++r)
      if (items[r].device == SlotDevice(input, slot)) *selected = r;
  }
  return count;
}

bool IsDeviceListDisabled(int input, int slot) {
  if (slot <= 0) return input && AudioDevices.inputNameCount <= 0;
  // Devices aren't listed twice across slots, so with two inputs a third input slot would have
  // none left.
  if (input && slot >= AudioDevices.inputNameCount) return true;
  auto showsNone = [&](int s) {
    if (s == 0) return false;
    // Two extra rows leave room for "None" and the shared entry beside a full set of names.
    DeviceListItem items[DeviceNameCount + 2];
    int selected = 0;
    const int n = BuildDeviceList(input, s, items, DeviceNameCount + 2, &selected);
    return n > 0 && items[selected].device == NoDeviceIndex;
  };
  // Slots open up one at a time: with slot 1 on "None", slot 1 stays enabled because slot 0 never
  // counts as "None", while an empty slot 2 is disabled.
  return showsNone(slot) && showsNone(slot - 1);
}
