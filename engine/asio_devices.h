// The ASIO drivers as devices of the device tables: the search finds the registered drivers,
// probes each enabled one once, and lists its channel pairs as output and input names ("%s %d/%d"
// when it has more than two channels, its description alone otherwise). The system reaches the
// search through an AsioDriverSource: the registry's "software\asio" entries, COM and the
// converter library on Windows; natively none unless a test puts its own in place.
#pragma once

#include <atomic>
#include <cstdint>

class IAsioDriver;
struct AsioGuid;

constexpr int MaxAsioDrivers = 8;
constexpr int AsioDescriptionSize = 128;
constexpr int AsioRegistryMax = 32;  // registry entries read per search

// What the device tables need of one driver.
struct AsioDriverEntry {
  char description[AsioDescriptionSize];
  int32_t outputs;  // output channels (0 for a driver that is disabled or was not probed)
  int32_t inputs;
  int16_t disabled;
};

// One registered driver: its key name, class identifier text, "Description" value and the library
// its class names (InProcServer32, resolved against the system and Windows folders; empty when
// the class has none).
struct AsioRegistryEntry {
  char key[AsioDescriptionSize + 1];
  char clsid[40];
  char description[AsioDescriptionSize];
  char path[256];
};

struct AsioDriverSource {
  // Fills up to max registry entries in enumeration order; returns how many. Entries without a
  // class identifier or description are left out.
  int (*list)(AsioRegistryEntry* entries, int max);
  bool (*fileExists)(const char* path);
  // Creates the driver object of a class (the class also as the interface); null on failure.
  IAsioDriver* (*create)(const AsioGuid& clsid);
  // Loads the converter library at path once and gives the object its "dllinit" made; false
  // when it is absent or refused (the library is then freed again).
  bool (*loadConverter)(const char* path, IAsioDriver** driver);
  void (*unloadConverter)();
  // Posts AsioResetMessage to the main window.
  void (*postReset)();
  // Lets COM free driver libraries no longer used.
  void (*freeUnusedLibraries)();
};
void SetAsioDriverSource(const AsioDriverSource* source);  // null: the platform's own
const AsioDriverSource* PlatformAsioDrivers();

// The drivers found by the last search.
extern AsioDriverEntry AsioDrivers[MaxAsioDrivers];
int AsioDriverCount();
// A search has completed; cleared when the devices change so that the next one starts afresh.
extern int16_t AsioSearchDone;
// 0, 1 while a driver's control panel runs, 2 when a reset arrived meanwhile.
extern std::atomic<int32_t> AsioControlPanelOpen;

// Lists the drivers' output pairs after the MME and DirectSound output names.
void SearchAsioDrivers();
// Lists the drivers' input pairs after the MME input names (only after a completed search).
void AddAsioInputNames();
// The name of pair k of a driver: its description alone when it has at most two channels, else
// "description 2k+1/2k+2", cut to fit a name entry of size characters.
void FormatAsioPairName(char* out, int size, const char* description, int channels, int pair);
