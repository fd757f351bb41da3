// The ASIO drivers as devices of the device tables: every driver found lists its channel pairs as
// output and input names ("%s %d/%d" when it has more than one pair, its description alone when it
// has one). The drivers themselves come from an AsioDriverSource: the registry's "software\asio"
// entries on Windows, none natively unless a test puts its own list in place.
#pragma once

#include <cstdint>

constexpr int MaxAsioDrivers = 8;
constexpr int AsioDescriptionSize = 128;

// What the device tables need of one driver.
struct AsioDriverEntry {
  char description[AsioDescriptionSize];
  int32_t outputs;  // output channels (0 for a driver that is disabled or was not probed)
  int32_t inputs;
  int16_t disabled;
};

struct AsioDriverSource {
  // Fills up to max entries; returns how many.
  int (*list)(AsioDriverEntry* entries, int max);
};
void SetAsioDriverSource(const AsioDriverSource* source);  // null: the platform's own
const AsioDriverSource* PlatformAsioDrivers();

// The drivers found by the last search.
extern AsioDriverEntry AsioDrivers[MaxAsioDrivers];
int AsioDriverCount();
// A search has completed; cleared when the devices change so that the next one starts afresh.
extern int16_t AsioSearchDone;
// 0, 1 while a driver's control panel runs, 2 when a reset arrived meanwhile.
extern int32_t AsioControlPanelOpen;

// Lists the drivers' output pairs after the MME and DirectSound output names.
void SearchAsioDrivers();
// Lists the drivers' input pairs after the MME input names (only after a completed search).
void AddAsioInputNames();
// The name of pair k of a driver: its description alone when it has at most two channels, else
// "description 2k+1/2k+2", cut to fit a name entry of size characters.
void FormatAsioPairName(char* out, int size, const char* description, int channels, int pair);
