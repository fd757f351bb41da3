/*
 * Turns the devices the platform reports into one table of names and fills the output and input
 * slots from names saved in the settings file. A slot holds an index into that table, and the
 * index range it falls in decides whether it counts as MME, DirectSound or ASIO.
 * ConfigureAudioDevices rebuilds everything under the mixer lock and then derives the slot counts
 * that the rest reads. Later steps adapt the slots to the song, and the change check at the end
 * posts a message rather than rebuilding the tables itself. ReinitialiseAudioDevices does the
 * rebuild, or puts it off while an offline render runs.
 */
#include "engine/device_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "browser/options_dialog.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/asio_devices.h"
#include "engine/bar_engine.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/recording_window.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_device.h"
#include "midi/midi_input.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

// Before the first configuration the first slot of each direction points at device 0 and the later
// ones hold no device, the same defaults ListOutputs and ListInputs start from.
AudioDeviceList AudioDevices = [] {
  AudioDeviceList list{};
  list.DeviceOut[0] = 0;
  list.DeviceIn[0] = 0;
  for (int n = 1; n < DeviceSlotCount; ++n) list.DeviceOut[n] = list.DeviceIn[n] = NoDeviceIndex;
  list.midiOutCount = list.midiInCount = 0;
  return list;
}();

// OutputDeviceCount is the highest filled slot plus one. OutputSlotsInUse follows it only when
// ApplyBufferSpeed is told to keep the count and is 1 otherwise, so the two can differ.
int16_t OutputSlotsInUse = 1;
int16_t OutputDeviceCount = 1;
int16_t OutputSlotUse[DeviceSlotCount] = {1, 0, 0, 0};
int16_t InputSlotsInUse = 1;
int16_t DeviceLatencyMs = 50;
int32_t MidiInputDevice = 0;
int16_t MidiInputEnabled = 0;

// These values match the defaults passed to ReadAudioInt in ConfigureAudioDevices, so a missing
// key changes nothing at startup.
int16_t BufferSpeedSetting = 3;
int16_t PreviewSpeedSetting = 3;
int16_t CacheSizeSetting = 2;
int16_t CacheLoadSetting = 0;
int16_t PreviewBufferSpeedSetting = 1;
int16_t ForegroundPrioritySetting = 2;
int16_t BackgroundPrioritySetting = 2;
int16_t FloatPlayback = 0;

namespace {

const char kAudioSection[] = "Audio";

// Whether any device table was ever recorded (the change test needs a first listing).
bool g_recorded = false;

// Null selects PlatformAudioDevices, so callers go through CurrentAudioDevices and never read this
// pointer directly.
const AudioDevicePlatform* g_platform = nullptr;

// Keeps a reported count between 0 and the cap, since the counts are used as loop bounds over the
// name tables.
int ClampCount(int n, int cap) { return n < 0 ? 0 : n > cap ? cap : n; }

int ReadAudioInt(const char* key, int def) {
  return ReadIniInt(kAudioSection, key, def, SettingsFilePath);
}

void ReadAudioText(const char* key, char* out, int size) {
  ReadProfileText(SettingsFilePath, kAudioSection, key, "", out, size);
}

void WriteAudioText(const char* key, const char* value) {
  WriteProfileText(SettingsFilePath, kAudioSection, key, value);
}

void CopyName(char* out, int size, const char* text) {
  std::snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
}

// Finds a saved name among count names: the stored index when it still names the device, else
// the first name that matches; -1 without a match.
int MatchSavedName(const char* saved, int storedIndex, char names[][DeviceNameSize], int count) {
  // The stored index goes first because two devices can carry the same name. With "Line" at 1 and
  // 3 and a stored 3, the result is 3; a name search alone would give 1. Should the devices have
  // moved, the index no longer fits the name and the search below takes over.
  if (storedIndex >= 0 && storedIndex < count && DeviceNamesMatch(names[storedIndex], saved))
    return storedIndex;
  // Blank entries are devices whose name could not be read, and they are passed over.
  for (int i = 0; i < DeviceNameCount && i < count; ++i)
    if (names[i][0] && DeviceNamesMatch(names[i], saved)) return i;
  return -1;
}

// A missing platform or a missing function counts as no devices. The other three counters follow
// the same rule, each with the cap of its own table.
int WaveOutCount() {
  const AudioDevicePlatform* p = CurrentAudioDevices();
  return ClampCount(p && p->waveOutCount ? p->waveOutCount() : 0, MaxMmeDevices);
}
int WaveInCount() {
  const AudioDevicePlatform* p = CurrentAudioDevices();
  return ClampCount(p && p->waveInCount ? p->waveInCount() : 0, MaxMmeDevices);
}
int MidiInCount() {
  const AudioDevicePlatform* p = CurrentAudioDevices();
  return ClampCount(p && p->midiInCount ? p->midiInCount() : 0, MaxMidiPorts);
}
int MidiOutCount() {
  const AudioDevicePlatform* p = CurrentAudioDevices();
  return ClampCount(p && p->midiOutCount ? p->midiOutCount() : 0, MaxMidiPorts);
}

// The output slots listing their devices, the outputs' half of the configuration.
void ListOutputs() {
  // The table is filled in a fixed order, MME first, then DirectSound, then ASIO.
  // IsDirectSoundOutput and IsAsioOutput rely on these ranges, so the calls must not change
  // places.
  AudioDeviceList& d = AudioDevices;
  const AudioDevicePlatform* p = CurrentAudioDevices();
  d.mmeOutputCount = static_cast<int16_t>(WaveOutCount());
  int32_t stored[DeviceSlotCount];
  char key[32];
  for (int n = 0; n < DeviceSlotCount; ++n) {
    std::snprintf(key, sizeof key, "DeviceOut%d", n + 1);
    stored[n] = ReadAudioInt(key, 0);
    // The default stands unless a saved name is found below: device 0 for the first slot, none for
    // the others.
    d.DeviceOut[n] = n == 0 ? 0 : NoDeviceIndex;
  }
  SetBreadcrumb(BreadcrumbUiThread, 1032);
  // A failed name leaves a blank entry instead of dropping it, so that table index i still means
  // waveOut device i.
  for (int i = 0; i < d.mmeOutputCount; ++i)
    if (!p || !p->waveOutName || !p->waveOutName(i, d.outputNames[i], DeviceNameSize))
      d.outputNames[i][0] = '\0';
  // The ASIO range begins right behind the MME names until DirectSound entries are put between
  // them. With 3 MME and 2 DirectSound entries it would begin at 5.
  d.firstAsioOutput = d.mmeOutputCount;
  SetBreadcrumb(BreadcrumbUiThread, 1033);
  ListDirectSoundDevices();
  SetBreadcrumb(BreadcrumbUiThread, 1034);
  SearchAsioDrivers();
  int names = d.firstAsioOutput + d.asioOutputPairs;
  if (names > DeviceNameCount) names = DeviceNameCount;

  for (int n = 0; n < DeviceSlotCount; ++n) {
    char saved[100];
    std::snprintf(key, sizeof key, "DeviceOutName%d", n + 1);
    ReadAudioText(key, saved, sizeof saved);
    if (!saved[0]) continue;
    // Only slots after the first can share a device, as the first has no earlier one to share
    // with. Here the name decides and the stored index is ignored.
    if (n > 0 && strcasecmp(saved, SharedDeviceName) == 0) {
      d.DeviceOut[n] = SharedDeviceIndex;
      continue;
    }
    // A stored number beyond the table is turned into -1, which makes MatchSavedName go by the
    // name alone.
    int found = MatchSavedName(saved, stored[n] < DeviceNameCount ? stored[n] : -1, d.outputNames, names);
    if (found >= 0) d.DeviceOut[n] = found;
  }
}

// A device listed on an earlier slot is not opened twice: every later slot that names it again
// goes without a device. (Comparing neighbours only would open {device, none, device} twice.)
void DropDuplicateOutputs() {
  // Slots {2, none, 2} become {2, none, none}. Shared and empty slots may repeat and are skipped.
  AudioDeviceList& d = AudioDevices;
  for (int n = 1; n < DeviceSlotCount; ++n) {
    const int32_t index = d.DeviceOut[n];
    if (index == SharedDeviceIndex || index == NoDeviceIndex) continue;
    for (int m = 0; m < n; ++m)
      if (d.DeviceOut[m] == index) {
        d.DeviceOut[n] = NoDeviceIndex;
        break;
      }
  }
}

void ListInputs() {
  AudioDeviceList& d = AudioDevices;
  const AudioDevicePlatform* p = CurrentAudioDevices();
  d.mmeInputCount = static_cast<int16_t>(WaveInCount());
  int32_t stored[DeviceSlotCount];
  char key[32];
  for (int n = 0; n < DeviceSlotCount; ++n) {
    std::snprintf(key, sizeof key, "DeviceIn%d", n + 1);
    stored[n] = ReadAudioInt(key, 0);
    d.DeviceIn[n] = n == 0 ? 0 : NoDeviceIndex;
  }
  for (int i = 0; i < d.mmeInputCount; ++i) {
    if (!p || !p->waveInName || !p->waveInName(i, d.inputNames[i], DeviceNameSize))
      d.inputNames[i][0] = '\0';
    d.waveInDevice[i] = static_cast<int16_t>(i);
  }
  d.inputNameCount = d.mmeInputCount;
  AddAsioInputNames();
  // No more slots are looked up than there are input names. With two inputs, the third and fourth
  // slots stay empty whatever names are saved for them.
  const int names = d.inputNameCount < DeviceSlotCount ? d.inputNameCount : DeviceSlotCount;
  for (int n = 0; n < names; ++n) {
    char saved[100];
    std::snprintf(key, sizeof key, "DeviceInName%d", n + 1);
    ReadAudioText(key, saved, sizeof saved);
    if (!saved[0]) continue;
    int found = MatchSavedName(saved, stored[n], d.inputNames, d.inputNameCount);
    if (found >= 0) d.DeviceIn[n] = found;
  }
}

void ListMidiPorts() {
  AudioDeviceList& d = AudioDevices;
  const AudioDevicePlatform* p = CurrentAudioDevices();
  d.midiOutCount = static_cast<int16_t>(MidiOutCount());
  // The single old offset is reset in the file but kept in oldOffset, where it serves as the
  // default for each port that has no entry of its own. With an old value of 5, a port without an
  // entry gets 5 in this pass.
  const int oldOffset = ReadIniInt("Defaults", "MidiStartOffset", 0, SettingsFilePath);
  if (oldOffset != 0) WriteIniInt("Defaults", "MidiStartOffset", 0, SettingsFilePath);
  for (int i = 0; i < d.midiOutCount; ++i) {
    if (!p || !p->midiOutName || !p->midiOutName(i, d.midiOutNames[i], MidiPortNameSize))
      d.midiOutNames[i][0] = '\0';
    // Leaves room for three characters for each one of the port name, plus the terminator.
    char key[MidiPortNameSize * 3 + 1];
    EncodeSettingsKey(d.midiOutNames[i], key, sizeof key);
    d.midiStartOffset[i] = ReadIniInt("MidiStartOffset", key, oldOffset, SettingsFilePath);
  }
  LoadMidiOutputDevices(oldOffset);
  d.midiInCount = static_cast<int16_t>(MidiInCount());
  for (int i = 0; i < d.midiInCount; ++i)
    if (!p || !p->midiInName || !p->midiInName(i, d.midiInNames[i], MidiPortNameSize))
      d.midiInNames[i][0] = '\0';
  // With no ports at all even device 0 fails this test, so the input is switched off.
  // MidiInputDevice must have been read from the settings before this point.
  if (MidiInputDevice >= d.midiInCount) {
    MidiInputEnabled = 0;
    MidiInputDevice = NoDeviceIndex;
  }
}

}  // namespace

// ---- The platform ----------------------------------------------------------------------------------

void SetAudioDevicePlatform(const AudioDevicePlatform* platform) { g_platform = platform; }

const AudioDevicePlatform* CurrentAudioDevices() {
  return g_platform ? g_platform : PlatformAudioDevices();
}

// ---- Names -------------------------------------------------------------------------------------------

bool DeviceNamesMatch(const char* a, const char* b) {
  // Names match regardless of case, and also when the longer one is the shorter plus " 1/2".
  // "Card" matches "Card 1/2" but not "Card 3/4". A null name matches nothing.
  if (!a || !b) return false;
  if (strcasecmp(a, b) == 0) return true;
  const size_t la = std::strlen(a), lb = std::strlen(b);
  const char* s = la < lb ? a : b;
  const char* l = la < lb ? b : a;
  const size_t ls = la < lb ? la : lb, ll = la < lb ? lb : la;
  // The suffix has four characters, so any other difference in length rules out a match before the
  // comparison.
  if (ll != ls + 4) return false;
  return strncasecmp(l, s, ls) == 0 && strcasecmp(l + ls, " 1/2") == 0;
}

// The latency is stored under the name of the first slot's device. Returns 0 with an empty buffer
// if that slot has no valid table index.
int16_t GetLatencyKey(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const int32_t index = AudioDevices.DeviceOut[0];
  if (index < 0 || index >= DeviceNameCount) return 0;
  CopyName(buffer, size, AudioDevices.outputNames[index]);
  return 1;
}

// ---- Configuration -----------------------------------------------------------------------------------

void ConfigureAudioDevices(int16_t mode) {
  // Mode 0 also loads the settings, mode 2 also compares with the previous listing and opens
  // dialogs about the differences; other values just rebuild the lists.
  AudioDeviceList& d = AudioDevices;
  const int16_t previousCount = OutputDeviceCount;
  bool outputsChanged = false, inputsChanged = false, midiChanged = false;
  if (mode == 2) {
    // These comparisons have to come before the listing, which overwrites the old counts they are
    // made against.
    outputsChanged = (AsioDriverCount() > 0 && !AsioSearchDone) || WaveOutCount() != d.mmeOutputCount;
    inputsChanged = WaveInCount() != d.mmeInputCount;
    midiChanged = (MidiInputEnabled || d.midiInCount == 0) && MidiInCount() != d.midiInCount;
  }
  SetBreadcrumb(BreadcrumbUiThread, 1030);
  std::memset(d.outputNames, 0, sizeof d.outputNames);
  std::memset(d.inputNames, 0, sizeof d.inputNames);
  std::memset(d.midiOutNames, 0, sizeof d.midiOutNames);
  std::memset(d.midiInNames, 0, sizeof d.midiInNames);
  // The pair counts add to the length of the name table, so stale ones would let the lookup run
  // past the names just listed.
  d.asioOutputPairs = d.asioInputPairs = 0;

  if (mode == 0) {
    MidiInputDevice = ReadIniInt("MIDI", "DeviceIn", 0, SettingsFilePath);
    BufferSpeedSetting = static_cast<int16_t>(ReadAudioInt("BufferSpeed", 3));
    PreviewSpeedSetting = static_cast<int16_t>(ReadAudioInt("PreviewSpeed", 3));
    PreviewBufferSpeedSetting = static_cast<int16_t>(ReadAudioInt("PreviewBufferSpeed", 1));
    ForegroundPrioritySetting = static_cast<int16_t>(ReadAudioInt("ForegroundPriority", 2));
    BackgroundPrioritySetting = static_cast<int16_t>(ReadAudioInt("BackgroundPriority", 2));
    CacheSizeSetting = static_cast<int16_t>(ReadAudioInt("CacheSize", 2));
    SetUndoMemoryBudget(static_cast<int16_t>(ReadAudioInt("UndoSize", 2)));
    CacheLoadSetting = static_cast<int16_t>(ReadAudioInt("CacheLoad", 0));
  }
  FloatPlayback = PlaybackBits == 32 ? FPPlayback : 0;
  SetBreadcrumb(BreadcrumbUiThread, 1031);

  // Held over both listings, because the slots first fall back to defaults and then take their
  // saved devices; the lock covers that intermediate state. A return added before the unlock would
  // leave it held.
  LockMixerForTrack(-1);
  ListOutputs();
  SetBreadcrumb(BreadcrumbUiThread, 1035);
  char latencyKey[DeviceNameSize * 3 + 1];
  char name[DeviceNameSize];
  // Has to follow ListOutputs, which settles the first slot and its name. If there is no usable
  // name, the previous latency stays.
  if (GetLatencyKey(name, sizeof name)) {
    EncodeSettingsKey(name, latencyKey, sizeof latencyKey);
    DeviceLatencyMs = static_cast<int16_t>(ReadIniInt("Audio Latency", latencyKey, 50, SettingsFilePath));
  }
  DropDuplicateOutputs();
  SetBreadcrumb(BreadcrumbUiThread, 1036);
  ListInputs();
  SetBreadcrumb(BreadcrumbUiThread, 1037);
  UnlockMixerForTrack(-1);

  ListMidiPorts();
  SetBreadcrumb(BreadcrumbUiThread, 1038);
  // Counts the slots, so it has to run after duplicates are dropped; a duplicate in the last slot
  // would otherwise raise the output count.
  ApplyBufferSpeed(0, 0);
  CountInputSlotsInUse();
  g_recorded = true;
  SetBreadcrumb(BreadcrumbUiThread, 1039);

  if (mode == 2) {
    // Only one audio dialog opens, and playback wins if both directions changed. The MIDI dialog
    // is decided separately.
    if (outputsChanged)
      OpenAudioSettings(MainWindow, AudioTabPlayback, 0);
    else if (inputsChanged)
      OpenAudioSettings(MainWindow, AudioTabRecording, 0);
    if (OutputDeviceCount != previousCount) RefreshDeviceDisplays(1);
    if (midiChanged) OpenOptionsDialog(MainWindow);
  }
  SetBreadcrumb(BreadcrumbUiThread, 0);
}

void SaveOutputDeviceSettings() {
  char key[32], value[16];
  for (int n = 0; n < DeviceSlotCount; ++n) {
    const int32_t index = AudioDevices.DeviceOut[n];
    std::snprintf(key, sizeof key, "DeviceOutName%d", n + 1);
    // An empty name is how "no device" is saved, and ListOutputs then leaves the slot at its
    // default. An index outside the table keeps the name already in the file, while the number is
    // still written.
    if (index == NoDeviceIndex)
      WriteAudioText(key, "");
    else if (index == SharedDeviceIndex)
      WriteAudioText(key, SharedDeviceName);
    else if (index >= 0 && index < DeviceNameCount)
      WriteAudioText(key, AudioDevices.outputNames[index]);
    std::snprintf(key, sizeof key, "DeviceOut%d", n + 1);
    std::snprintf(value, sizeof value, "%d", static_cast<int>(index));
    WriteAudioText(key, value);
  }
}

void ApplyBufferSpeed(int keepCount, int single) {
  uint16_t perBar = 1;
  if (!single && BufferSpeedSetting > 0) {
    // Settings 1, 2 and 3 give 2, 4 and 8 buffers per bar, anything higher 16. Zero, a negative
    // setting or the single flag gives 1 and skips the fitting to the latency.
    perBar = BufferSpeedSetting == 1 ? 2 : BufferSpeedSetting == 2 ? 4 : BufferSpeedSetting == 3 ? 8 : 16;
    MixBuffersPerBar = perBar;
    FitBuffersPerBarToLatency();
  } else {
    MixBuffersPerBar = perBar;
  }
  int highest = -1;
  for (int n = 0; n < DeviceSlotCount; ++n)
    if (AudioDevices.DeviceOut[n] != NoDeviceIndex) highest = n;
  // Gaps count: slots {0, none, 5, none} give 3. With every slot empty the previous number in use
  // is taken, and the result is never below 1.
  OutputDeviceCount = static_cast<int16_t>(highest >= 0 ? highest + 1 : OutputSlotsInUse);
  if (OutputDeviceCount < 1) OutputDeviceCount = 1;
  OutputSlotsInUse = keepCount ? OutputDeviceCount : 1;
  MixBuffersInUse = 2;
}

void CountInputSlotsInUse() {
  int last = -1;
  for (int n = 0; n < DeviceSlotCount && n < AudioDevices.inputNameCount; ++n)
    if (AudioDevices.DeviceIn[n] != NoDeviceIndex) last = n;
  // Gaps count here too. If no input slot holds a device, the earlier count is left as it was.
  if (last >= 0) InputSlotsInUse = static_cast<int16_t>(last + 1);
}

// Turns a slot index into its number counted from 1. With two outputs, index 1 gives 2 and index 2
// gives 0.
int OutputSlotNumberOrZero(int n) { return n + 1 > OutputDeviceCount ? 0 : n + 1; }

// ---- Kinds and use ------------------------------------------------------------------------------------

bool OutputSlotHoldsDevice(int slot) {
  return slot >= 0 && slot < DeviceSlotCount && AudioDevices.DeviceOut[slot] != NoDeviceIndex;
}

bool IsDirectSoundOutput(int slot) {
  if (slot < 0 || slot >= DeviceSlotCount || !DirectSoundAvailable()) return false;
  const int32_t index = AudioDevices.DeviceOut[slot];
  if (index == SharedDeviceIndex || index == NoDeviceIndex) return false;
  // DirectSound entries lie between the MME names and the first ASIO pair; the range is empty when
  // both bounds are equal.
  return index >= AudioDevices.mmeOutputCount && index < AudioDevices.firstAsioOutput;
}

bool IsAsioOutput(int slot) {
  if (slot < 0 || slot >= DeviceSlotCount || AsioDriverCount() <= 0) return false;
  const int32_t index = AudioDevices.DeviceOut[slot];
  if (index == SharedDeviceIndex || index == NoDeviceIndex) return false;
  // Only a listed pair: a driver without channels (one not enabled) lists none.
  return index >= AudioDevices.firstAsioOutput && index < AudioDevices.firstAsioOutput + AudioDevices.asioOutputPairs;
}

bool IsAsioInput(int slot) {
  if (slot < 0 || slot >= DeviceSlotCount || AsioDriverCount() <= 0) return false;
  const int32_t index = AudioDevices.DeviceIn[slot];
  return index != NoDeviceIndex && index >= AudioDevices.mmeInputCount &&
         index < AudioDevices.mmeInputCount + AudioDevices.asioInputPairs;
}

bool IsSharedOutputSlot(int slot) {
  return slot >= 1 && slot <= 3 && slot < OutputSlotsInUse && OutputSlotsInUse > 1 &&
         AudioDevices.DeviceOut[slot] == SharedDeviceIndex;
}

bool IsOutputDeviceEnabled(int slot) {
  if (slot < 0 || slot >= DeviceSlotCount) return false;
  // A later slot counts as enabled only while several slots are in use and ComputeOutputSlotUse
  // found it in the grid. The first slot is always enabled.
  if (slot >= 1 && slot < OutputSlotsInUse && OutputSlotsInUse > 1) return OutputSlotUse[slot] != 0;
  return slot == 0;
}

void ComputeOutputSlotUse() {
  OutputSlotUse[0] = 1;
  for (int n = 1; n < DeviceSlotCount; ++n) OutputSlotUse[n] = 0;
  if (OutputSlotsInUse <= 1 || !TrackTable || !BarGrid) return;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t) {
    if (Track(t).Kind != 4) continue;
    for (int row = 0; row < SongHead.BarCount; ++row) {
      // Grid cells of these tracks hold slot numbers counted from 1, so a cell of 3 marks
      // OutputSlotUse[2]. Cells of 0 or 1 need no mark, as the first slot is set in any case.
      const int16_t cell = GridRow(row)[t];
      if (cell >= 2 && cell <= DeviceSlotCount) OutputSlotUse[cell - 1] = 1;
    }
  }
}

void RestartPlaybackForDeviceRouting() {
  // Stops a call that arrives from within StopPlay or StartPlay from starting a second restart.
  static bool running = false;
  if (!IsPlaying || running || !TrackTable || !BarGrid) return;
  bool restart = false;
  for (int n = 1; n < DeviceSlotCount && n < OutputSlotsInUse && !restart; ++n) {
    // Only slots marked unused are searched for: playback restarts when the grid now names one of
    // them. A slot that has dropped out of the grid causes no restart.
    if (OutputSlotUse[n]) continue;
    for (int t = 0; t < SongHead.TrackCount && t < 999 && !restart; ++t) {
      if (Track(t).Kind != 4) continue;
      for (int row = 0; row < SongHead.BarCount; ++row)
        if (GridRow(row)[t] == n + 1) {
          restart = true;
          break;
        }
    }
  }
  if (!restart) return;
  running = true;
  StopPlay(1);
  StartPlay(0);
  running = false;
}

// ---- Share slots and songs ----------------------------------------------------------------------------

void UpdateSharedDeviceSlots() {
  // With a song count of 3, empty slots at index 1 and 2 become shared and a shared slot at index
  // 3 becomes empty. Slots with a device of their own are left alone.
  const int songCount = SongSettings.AudioOutputCount;
  bool changed = false;
  for (int n = 1; n < DeviceSlotCount; ++n) {
    int32_t& slot = AudioDevices.DeviceOut[n];
    if (n >= songCount && slot == SharedDeviceIndex) {
      slot = NoDeviceIndex;
      changed = true;
    } else if (n < songCount && slot == NoDeviceIndex) {
      slot = SharedDeviceIndex;
      changed = true;
    }
  }
  if (!changed) return;
  ApplyBufferSpeed(0, 0);
  SaveOutputDeviceSettings();
  RefreshDeviceDisplays(1);
}

void ClearSharedDeviceSlots() {
  bool changed = false;
  // Runs from the end and stops at the first slot with a device of its own, so {0, shared, 5,
  // shared} loses only the last one. Empty slots are passed over.
  for (int n = DeviceSlotCount - 1; n >= 1; --n) {
    int32_t& slot = AudioDevices.DeviceOut[n];
    if (slot == SharedDeviceIndex) {
      slot = NoDeviceIndex;
      changed = true;
    } else if (slot != NoDeviceIndex) {
      break;
    }
  }
  if (!changed) return;
  ApplyBufferSpeed(0, 0);
  SaveOutputDeviceSettings();
  // Must come after ApplyBufferSpeed, which recounts OutputDeviceCount from the cleared slots.
  SongSettings.AudioOutputCount = OutputDeviceCount;
  RefreshDeviceDisplays(1);
}

void RefreshDeviceDisplays(int relayout) {
  if (relayout) LayoutMainWindow(0);
  if (!TrackTable) return;
  for (int t = 0; t <= SongHead.HighestUsedTrack && t < SongHead.TrackCount; ++t) {
    const TrackRecord& r = Track(t);
    // Redraws the rows of kind 4, and those of kind 3 or 6 only when FindOwnerTrack finds no owner
    // for them.
    if (r.Kind == 4 || ((r.Kind == 3 || r.Kind == 6) && FindOwnerTrack(static_cast<int16_t>(t)) < 0))
      DrawTrackRow(nullptr, t, 1);
  }
}

// ---- Device changes -------------------------------------------------------------------------------------

int16_t HaveAudioDevicesChanged() {
  const AudioDeviceList& d = AudioDevices;
  // Without an earlier listing, or with one that found no devices, there is nothing to compare
  // with, and the answer is no change.
  if (!g_recorded || (d.mmeOutputCount == 0 && d.inputNameCount == 0 && d.midiInCount == 0)) return 0;
  if (AsioDriverCount() > 0 && !AsioSearchDone) return 1;
  if (WaveOutCount() != d.mmeOutputCount || WaveInCount() != d.mmeInputCount) return 1;
  // A different number of MIDI inputs is ignored while MIDI input is off and ports were listed
  // before. ConfigureAudioDevices applies the same condition to midiChanged, so the two should be
  // changed together.
  if (MidiInCount() != d.midiInCount && !(!MidiInputEnabled && d.midiInCount > 0)) return 1;
  return 0;
}

void CheckAudioDeviceChanges() {
  if (!HaveAudioDevicesChanged()) return;
  // While the driver's panel is open nothing is closed or posted; the value 2 records that a
  // change was seen meanwhile.
  if (AsioControlPanelOpen) {
    AsioControlPanelOpen = 2;
    return;
  }
  StopAllPreviews();
  // With ASIO drivers present, the cleared flag also makes ConfigureAudioDevices(2) treat the
  // outputs as changed, even if the MME count is the same.
  AsioSearchDone = 0;
  CloseAudioSettings();
  PostToMainWindow(DeviceListChangedMessage);
}

namespace {
int16_t g_deviceChangeDeferred = 0;  // main thread only
}  // namespace

void ReinitialiseAudioDevices(int) {
  // The flag holds one pending request, so several changes during a render lead to a single
  // rebuild. RunDeferredDeviceChange has to be called once the render is over.
  if (OfflineRenderActive.load() != 0) {
    g_deviceChangeDeferred = 1;
    return;
  }
  g_deviceChangeDeferred = 0;
  // Playback, MIDI input and the recording window are shut down before the tables they may refer
  // to are cleared. MIDI input reopens last, when its device number has been checked against the
  // new port count.
  StopPlay(0);
  CloseMidiInput();
  CloseRecordingWindow();
  ConfigureAudioDevices(2);
  OpenMidiInput();
}

void RunDeferredDeviceChange() {
  // ReinitialiseAudioDevices clears the flag itself, so a second call does nothing.
  if (g_deviceChangeDeferred && OfflineRenderActive.load() == 0) ReinitialiseAudioDevices(0);
}
