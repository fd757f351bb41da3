#include "engine/asio_devices.h"

#include <cstdio>
#include <cstring>

#include "engine/device_config.h"

AsioDriverEntry AsioDrivers[MaxAsioDrivers];
int16_t AsioSearchDone = 0;
int32_t AsioControlPanelOpen = 0;

namespace {

const AsioDriverSource* g_source = nullptr;
int g_driverCount = 0;

const AsioDriverSource* Source() { return g_source ? g_source : PlatformAsioDrivers(); }

}  // namespace

void SetAsioDriverSource(const AsioDriverSource* source) { g_source = source; }

int AsioDriverCount() { return g_driverCount; }

void FormatAsioPairName(char* out, int size, const char* description, int channels, int pair) {
  if (!out || size <= 0) return;
  const char* text = description ? description : "";
  if (channels <= 2) {
    std::snprintf(out, static_cast<size_t>(size), "%s", text);
    return;
  }
  // The pair's numbers always fit: the description gives way to them.
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, " %d/%d", 2 * pair + 1, 2 * pair + 2);
  const int room = size - 1 - static_cast<int>(std::strlen(suffix));
  const int keep = room > 0 ? room : 0;
  std::snprintf(out, static_cast<size_t>(size), "%.*s%s", keep, text, suffix);
}

void SearchAsioDrivers() {
  AudioDeviceList& d = AudioDevices;
  d.asioOutputPairs = 0;
  int first = d.firstAsioOutput;
  const AsioDriverSource* source = Source();
  g_driverCount = source && source->list ? source->list(AsioDrivers, MaxAsioDrivers) : 0;
  if (g_driverCount < 0) g_driverCount = 0;
  if (g_driverCount > MaxAsioDrivers) g_driverCount = MaxAsioDrivers;
  for (int driver = 0; driver < g_driverCount; ++driver) {
    AsioDriverEntry& e = AsioDrivers[driver];
    e.description[AsioDescriptionSize - 1] = '\0';
    const int outputs = e.disabled ? 0 : e.outputs;
    for (int pair = 0; pair < outputs / 2 && first + d.asioOutputPairs < DeviceNameCount; ++pair) {
      const int index = first + d.asioOutputPairs;
      FormatAsioPairName(d.outputNames[index], DeviceNameSize, e.description, outputs, pair);
      d.asioOutputDriver[d.asioOutputPairs] = static_cast<int16_t>(driver);
      d.asioOutputPair[d.asioOutputPairs] = static_cast<int16_t>(pair);
      ++d.asioOutputPairs;
    }
  }
  AsioSearchDone = 1;
}

void AddAsioInputNames() {
  AudioDeviceList& d = AudioDevices;
  d.asioInputPairs = 0;
  if (!AsioSearchDone) return;
  for (int driver = 0; driver < g_driverCount; ++driver) {
    const AsioDriverEntry& e = AsioDrivers[driver];
    const int inputs = e.disabled ? 0 : e.inputs;
    for (int pair = 0; pair < inputs / 2 && d.mmeInputCount + d.asioInputPairs < DeviceNameCount; ++pair) {
      const int index = d.inputNameCount;
      FormatAsioPairName(d.inputNames[index], DeviceNameSize, e.description, inputs, pair);
      d.asioInputDriver[d.asioInputPairs] = static_cast<int16_t>(driver);
      d.asioInputPair[d.asioInputPairs] = static_cast<int16_t>(pair);
      ++d.asioInputPairs;
      ++d.inputNameCount;
    }
  }
}
