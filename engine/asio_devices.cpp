// The ASIO driver search: the registered drivers (at most 8, in the registry's order, the MME
// converter last), each enabled one probed once under the crash guard, their channel pairs listed
// as output and input names, and the search written to "asio_log.txt" for a musician whose card
// misbehaves.
#include "engine/asio_devices.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/settings_file.h"
#include "engine/asio_driver_host.h"
#include "engine/device_config.h"
#include "base/safe_replace.h"
#include "plugins/crash_guard.h"

// Row n describes the driver in AsioDriverSlots[n]. ListDriverOutputs fills it from the slot, and
// AddAsioInputNames later takes the description and input count from here.
AsioDriverEntry AsioDrivers[MaxAsioDrivers];
// While this is 0 the next search probes the drivers; after that a search reuses what the slots
// already hold.
int16_t AsioSearchDone = 0;
std::atomic<int32_t> AsioControlPanelOpen{0};

namespace {

// Null stands for the platform's own source, see CurrentAsioDriverSource.
const AsioDriverSource* g_source = nullptr;
// Rows in use, and during a search also the next free row: a skipped registry entry does not
// advance it, so the rows have no gaps.
int g_driverCount = 0;
IAsioDriver* g_converterDriver = nullptr;  // the object "dllinit" made, reused for every open
bool g_converterLoaded = false;
// Set only while a probing search runs; AsioLogLine does nothing at other times.
bool g_logging = false;


void LogPath(char* out, size_t size) { std::snprintf(out, size, "%s%s", ProgramFolder, AsioLogFile); }

// Appends a line to the log while a search runs: the file is opened and closed per line, so that
// a driver that ends the process still leaves the lines before it.
void WriteLogLine(const char* text) {
  if (!g_logging || !ProgramFolder[0]) return;
  char path[320];
  LogPath(path, sizeof path);
  FileHandle f = OpenFileHandle(path, FileModeWrite, 0);
  // A search removes the old log first, so its first line finds no file to open and has to create
  // one.
  if (f == InvalidFileHandle) f = OpenFileHandle(path, FileModeCreate, 0);
  if (f == InvalidFileHandle) return;
  SeekFile(f, 0, 2);
  char line[600];
  const int n = std::snprintf(line, sizeof line, "%s\r\n", text);
  // snprintf returns the length it wanted, not what it stored. A line too long for the buffer is
  // therefore written as its first 599 characters, without the line end.
  if (n > 0) WriteFileBytes(f, line, static_cast<uint32_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
  CloseFileHandle(f);
}

void DisabledKey(const char* path, char* out, int size) { EncodeSettingsKey(path, out, size); }

int16_t ReadDisabled(const char* path) {
  // Room for three key characters per path byte and the terminator.
  char key[3 * AsioPathSize + 1];
  DisabledKey(path, key, sizeof key);
  return static_cast<int16_t>(ReadIniInt("ASIO Disabled", key, 1, SettingsFilePath) != 0);
}

void WriteDisabled(const char* path, int value) {
  char key[3 * AsioPathSize + 1];
  DisabledKey(path, key, sizeof key);
  WriteIniInt("ASIO Disabled", key, value, SettingsFilePath);
}

// The probe of a registered driver under the guard: created, probed and released at once.
struct ProbeCall {
  int driver;
  const AsioDriverSource* source;
};
// Runs inside CallGuarded. A driver that cannot be created returns normally, so ProbeDriver treats
// it as no crash: the marker goes and the driver stays enabled.
void RunProbe(void* arg) {
  ProbeCall* call = static_cast<ProbeCall*>(arg);
  AsioDriverSlot& s = AsioDriverSlots[call->driver];
  s.driver = call->source && call->source->create ? call->source->create(s.clsid) : nullptr;
  if (!s.driver) {
    AsioLogLine("com error initialising driver");
    return;
  }
  AsioLogLine("create driver ok");
  InitAsioDriver(call->driver);
  ReleaseAsioDriver(call->driver);
}

void ProbeDriver(int driver, const AsioDriverSource* source) {
  AsioDriverSlot& s = AsioDriverSlots[driver];
  // The marker is written before any driver code runs, so a driver that takes the whole process
  // down leaves it behind, naming itself.
  WriteAsioCrashMarker(s.path, s.description);
  ProbeCall call{driver, source};
  if (CallGuarded(RunProbe, &call) == 0) {
    RemoveAsioCrashMarker();
    return;
  }
  // The driver raised an exception: it is disabled for good, and its marker stays.
  s.driver = nullptr;
  // The exception may have struck after the counts were filled in; with zeros no pair of this
  // driver is listed.
  s.inputChannels = s.outputChannels = 0;
  char text[AsioDescriptionSize + 64];
  std::snprintf(text, sizeof text, "%s has caused an unexpected memory error.", s.description);
  ShowAppMessage(MainWindow, text, "ASIO Devices", MessageOk | MessageIconStop);
  AsioLogLine("exception error initialising driver");
  s.disabled = 1;
  // Stored in the settings as well, so that ReadDisabled keeps later runs of the program from
  // probing this driver.
  WriteDisabled(s.path, 1);
}

void LogCounts(const AsioDriverSlot& s) {
  char line[160];
  // The type is that of the first channel, read only when there are outputs; otherwise 0 is
  // logged.
  std::snprintf(line, sizeof line, "found %ld outputs and %ld inputs (type %d)", static_cast<long>(s.outputChannels),
                static_cast<long>(s.inputChannels), s.outputChannels > 0 ? static_cast<int>(s.channels[0].type) : 0);
  AsioLogLine(line);
}

// The output names of a counted driver and its entry in the device view.
void ListDriverOutputs(int driver) {
  AudioDeviceList& d = AudioDevices;
  AsioDriverSlot& s = AsioDriverSlots[driver];
  AsioDriverEntry& e = AsioDrivers[driver];
  std::snprintf(e.description, sizeof e.description, "%s", s.description);
  e.outputs = s.outputChannels;
  e.inputs = s.inputChannels;
  e.disabled = static_cast<int16_t>(s.disabled != 0);
  // A disabled driver keeps its row, so it can still be shown and switched on again, but adds no
  // output names.
  const int outputs = s.disabled ? 0 : s.outputChannels;
  // An odd last channel is left out: 5 outputs give pairs 0 and 1, channels 1 to 4. Pairs that no
  // longer fit the name table are dropped.
  for (int pair = 0; pair < outputs / 2 && d.firstAsioOutput + d.asioOutputPairs < DeviceNameCount; ++pair) {
    const int index = d.firstAsioOutput + d.asioOutputPairs;
    FormatAsioPairName(d.outputNames[index], DeviceNameSize, s.description, outputs, pair);
    // Output pair n has its name at firstAsioOutput + n, while its driver and pair number stand at
    // n itself. The count goes up last because all three positions depend on it.
    d.asioOutputDriver[d.asioOutputPairs] = static_cast<int16_t>(driver);
    d.asioOutputPair[d.asioOutputPairs] = static_cast<int16_t>(pair);
    ++d.asioOutputPairs;
  }
}

// Adds the converter as one more driver after the registered ones. Without a source, a free row or
// its file it leaves the list as it is.
void AddAsioConverter(bool probe) {
  const AsioDriverSource* source = CurrentAsioDriverSource();
  if (g_driverCount >= MaxAsioDrivers || !source) return;
  char path[AsioPathSize];
  // A program folder too long for a driver path has no converter.
  if (std::snprintf(path, sizeof path, "%s%s", ProgramFolder, AsioConverterFile) >= static_cast<int>(sizeof path)) return;
  // The library is loaded once and kept for later searches. A failed load leaves the flag clear,
  // so the next search tries again.
  if (!g_converterLoaded) {
    if (!source->fileExists || !source->fileExists(path) || !source->loadConverter) return;
    IAsioDriver* made = nullptr;
    if (!source->loadConverter(path, &made) || !made) return;
    g_converterDriver = made;
    g_converterLoaded = true;
  }
  const int driver = g_driverCount;
  AsioDriverSlot& s = AsioDriverSlots[driver];
  if (probe) {
    ReleaseAsioDriver(driver);
    ResetAsioDriverSlot(s);
    std::snprintf(s.description, sizeof s.description, "%s", AsioConverterDescription);
    std::snprintf(s.path, sizeof s.path, "%s", path);
    s.disabled = ReadDisabled(path);
    if (!s.disabled) {
      // Tells UnloadAsioConverter which slot to release before the library goes.
      s.converter = 1;
      s.driver = g_converterDriver;
      InitAsioDriver(driver);
      // The slot only borrows the object for the probe; g_converterDriver keeps it, so it is not
      // released here.
      s.driver = nullptr;
    }
  }
  ListDriverOutputs(driver);
  ++g_driverCount;
}

}  // namespace

void SetAsioDriverSource(const AsioDriverSource* source) { g_source = source; }

const AsioDriverSource* CurrentAsioDriverSource() { return g_source ? g_source : PlatformAsioDrivers(); }

void AsioLogLine(const char* text) { WriteLogLine(text); }

int AsioDriverCount() { return g_driverCount; }

IAsioDriver* AsioConverterObject() { return g_converterDriver; }

// Slots using the converter are released while its library is still loaded, since their driver's
// code lives there. The pointer is cleared last, so that AsioConverterObject no longer hands out
// an object that is gone.
void UnloadAsioConverter() {
  if (!g_converterLoaded) return;
  for (int i = 0; i < MaxAsioDrivers; ++i)
    if (AsioDriverSlots[i].converter) ReleaseAsioDriver(i);
  const AsioDriverSource* source = CurrentAsioDriverSource();
  if (source && source->unloadConverter) source->unloadConverter();
  g_converterLoaded = false;
  g_converterDriver = nullptr;
}

// Names one stereo pair. A driver with at most two channels goes by its description alone; with
// more, the channel numbers follow, counted from 1: pair 1 of 8 channels ends in " 3/4".
void FormatAsioPairName(char* out, int size, const char* description, int channels, int pair) {
  if (!out || size <= 0) return;
  const char* text = description ? description : "";
  if (channels <= 2) {
    // A long description is cut to the entry.
    if (std::snprintf(out, static_cast<size_t>(size), "%s", text) >= size) out[size - 1] = '\0';
    return;
  }
  // The pair's numbers always fit: the description gives way to them.
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, " %d/%d", 2 * pair + 1, 2 * pair + 2);
  // With a size of 32 and the suffix " 3/4", 31 - 4 leaves 27 characters for the description. The
  // result is negative when the suffix alone is too long, hence the floor of 0 below.
  const int room = size - 1 - static_cast<int>(std::strlen(suffix));
  const int keep = room > 0 ? room : 0;
  std::snprintf(out, static_cast<size_t>(size), "%.*s%s", keep, text, suffix);
}

// Builds the driver rows and output names anew. The first search also probes each enabled driver;
// later ones walk the registry again but take the channel counts from the slots, so no registered
// driver is created a second time.
void SearchAsioDrivers() {
  AudioDeviceList& d = AudioDevices;
  // ListDriverOutputs appends, so without this reset a second search would list the pairs twice.
  d.asioOutputPairs = 0;
  const bool probe = AsioSearchDone == 0;
  g_driverCount = 0;
  if (probe) {
    char path[320];
    LogPath(path, sizeof path);
    if (ProgramFolder[0]) replace_platform::Remove(path);
    g_logging = true;
    AsioLogLine("asio search started");
  }
  const AsioDriverSource* source = CurrentAsioDriverSource();
  static AsioRegistryEntry entries[AsioRegistryMax];
  const int listed = source && source->list ? source->list(entries, AsioRegistryMax) : 0;
  for (int i = 0; i < listed && i < AsioRegistryMax && g_driverCount < MaxAsioDrivers; ++i) {
    AsioRegistryEntry& r = entries[i];
    // The last byte of each field is forced to zero, so an entry the source filled to the brim
    // still ends within its field when used as text.
    r.key[sizeof r.key - 1] = r.clsid[sizeof r.clsid - 1] = '\0';
    r.description[sizeof r.description - 1] = r.path[sizeof r.path - 1] = '\0';
    if (!r.clsid[0]) continue;
    const int driver = g_driverCount;
    AsioDriverSlot& s = AsioDriverSlots[driver];
    char line[600];
    const char* description = r.description[0] ? r.description : r.key;
    std::snprintf(line, sizeof line, "\r\nfound registry entry for %s", description);
    AsioLogLine(line);
    std::snprintf(line, sizeof line, "driver file = %s", r.path);
    AsioLogLine(line);
    if (!r.path[0] || !source->fileExists || !source->fileExists(r.path)) {
      AsioLogLine("missing driver file");
      // The row stays free and the next registry entry takes it.
      continue;
    }
    if (probe) {
      // Whatever driver the slot still holds is let go before the reset wipes the slot's fields.
      ReleaseAsioDriver(driver);
      ResetAsioDriverSlot(s);
      std::snprintf(s.description, sizeof s.description, "%s", description);
      std::snprintf(s.path, sizeof s.path, "%s", r.path);
      std::snprintf(s.clsidText, sizeof s.clsidText, "%s", r.clsid);
      if (!ParseAsioGuid(r.clsid, &s.clsid)) s.clsid = AsioGuid{};
      s.disabled = ReadDisabled(r.path);
      if (s.disabled) AsioLogLine("driver disabled");
      else ProbeDriver(driver, source);
    }
    LogCounts(s);
    ListDriverOutputs(driver);
    ++g_driverCount;
  }
  // Comes after the registry loop, so the converter gets a row only when fewer than MaxAsioDrivers
  // were found.
  if (g_driverCount < MaxAsioDrivers) AddAsioConverter(probe);
  AsioLogLine("\r\nasio search completed\r\n");
  g_logging = false;
  if (source && source->freeUnusedLibraries) source->freeUnusedLibraries();
  AsioSearchDone = 1;
}

// Appends the input pairs behind the names already listed. The caller must have set inputNameCount
// to mmeInputCount: the pair count restarts here but the name count does not, and the loop's limit
// check relies on their sum being the next free index.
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

void ToggleAsioDriverDisabled(int driver) {
  if (driver < 0 || driver >= g_driverCount) return;
  AsioDriverSlot& s = AsioDriverSlots[driver];
  // Slot, row and settings change together. Nothing is probed and no name list is rebuilt here;
  // the channel counts stay as the last search left them.
  s.disabled = !s.disabled;
  AsioDrivers[driver].disabled = static_cast<int16_t>(s.disabled);
  WriteDisabled(s.path, s.disabled);
}

// A number outside the current list counts as not enabled, so callers need no range check of their
// own.
bool IsAsioDriverEnabled(int driver) {
  return driver >= 0 && driver < g_driverCount && !AsioDriverSlots[driver].disabled;
}
