// The Audio Settings dialog on Windows: the tabs, filling, laying out and saving the shared
// controls per tab, the volume controls of the devices and the latency test.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

#include "app/preferences_file.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "base/shell_services.h"
#include "browser/file_browser.h"
#include "engine/asio_devices.h"
#include "engine/asio_driver_host.h"
#include "engine/asio_host.h"
#include "engine/audio_settings.h"
#include "engine/device_config.h"
#include "engine/latency_test.h"
#include "engine/memory_budget.h"
#include "engine/preview_voices.h"
#include "engine/audio_recording.h"
#include "engine/recording_window.h"
#include "engine/transport_timing.h"
#include "engine/volume_control.h"
#include "mixer/mixer_windows.h"
#include "plugins/plugin_scan.h"
#include "resources/resource_ids.h"
#include "samples/mp3_reader.h"
#include "sequencer/track_windows.h"
#include "song/undo_history.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/element_dialog_win.h"
#include "ui/value_edit.h"

namespace {

HWND Dialog() { return static_cast<HWND>(AudioSettingsWindow); }
HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void WriteAudio(const char* key, int value) { WriteAudioSetting(key, value); }
int ReadAudio(const char* key, int def) { return ReadIniInt("Audio", key, def, SettingsFilePath); }

bool HasAsioTab() { return AsioDriverCount() > 0; }

// ---- Lists ------------------------------------------------------------------------------------

void ClearCombo(HWND dialog, int id) { SendMessageA(Item(dialog, id), CB_RESETCONTENT, 0, 0); }

// The data goes to the row that CB_ADDSTRING returns, because a sorted list may place the text
// somewhere other than at the end. A negative result means the text was not added, and then no
// data is set.
void AddComboItem(HWND dialog, int id, const char* text, LPARAM data) {
  const LRESULT row = SendMessageA(Item(dialog, id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (row >= 0) SendMessageA(Item(dialog, id), CB_SETITEMDATA, static_cast<WPARAM>(row), data);
}

// The item data of each row is its own index. A selected value outside the list, such as 7 for a
// list of 5 rows, falls back to row 0, so a filled list shows a choice even when the stored
// setting is out of range.
void FillCombo(HWND dialog, int id, const char* const* items, int count, int selected) {
  ClearCombo(dialog, id);
  for (int i = 0; i < count; ++i) AddComboItem(dialog, id, items[i], i);
  SendMessageA(Item(dialog, id), CB_SETCURSEL, static_cast<WPARAM>(selected >= 0 && selected < count ? selected : 0), 0);
}

// A list without a selection counts as row 0, so a caller that saves the result stores 0 and not
// CB_ERR.
int ComboRow(HWND dialog, int id) {
  const LRESULT row = SendMessageA(Item(dialog, id), CB_GETCURSEL, 0, 0);
  return row == CB_ERR ? 0 : static_cast<int>(row);
}

// Reads the value behind the selected row, not the row number, because a device's row shifts as
// other slots take or release devices. Without a selection the result is NoDeviceIndex.
int32_t ComboData(HWND dialog, int id) {
  const LRESULT row = SendMessageA(Item(dialog, id), CB_GETCURSEL, 0, 0);
  if (row == CB_ERR) return NoDeviceIndex;
  return static_cast<int32_t>(SendMessageA(Item(dialog, id), CB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

void Check(HWND dialog, int id, int on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
int Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0; }

// Rebuilds the lists of all slots together, since the rows a slot may offer depend on what the
// other slots hold. The data of each row is the device index that SaveDeviceSlots reads back.
void FillDeviceLists(HWND dialog, int input) {
  for (int slot = 0; slot < DeviceSlotCount; ++slot) {
    // Two more rows than there are names, for "<None>" and "<Share Device 1>".
    DeviceListItem items[DeviceNameCount + 2];
    int selected = 0;
    const int count = BuildDeviceList(input, slot, items, DeviceNameCount + 2, &selected);
    ClearCombo(dialog, IDC_AUDIO_ROW1 + slot);
    for (int i = 0; i < count; ++i) AddComboItem(dialog, IDC_AUDIO_ROW1 + slot, items[i].text, items[i].device);
    SendMessageA(Item(dialog, IDC_AUDIO_ROW1 + slot), CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    EnableWindow(Item(dialog, IDC_AUDIO_ROW1 + slot), !IsDeviceListDisabled(input, slot));
  }
}

// The texts carry sizes worked out from memoryMB, but only the row number is kept as data. The
// same stored row therefore stands for another size when memoryMB differs.
void FillMemoryList(HWND dialog, int id, uint32_t memoryMB, int rows, int selected) {
  ClearCombo(dialog, id);
  for (int row = 0; row < rows; ++row) {
    char text[64];
    MemoryItem(row, memoryMB, text, sizeof text);
    AddComboItem(dialog, id, text, row);
  }
  SendMessageA(Item(dialog, id), CB_SETCURSEL, static_cast<WPARAM>(selected >= 0 && selected < rows ? selected : 0), 0);
}

// One ASIO input among the slots is enough to tie the recording format to the playback format.
// Filling, layout and saving all ask here, so that they agree on it.
bool AnyAsioInput() {
  for (int slot = 0; slot < DeviceSlotCount; ++slot)
    if (IsAsioInput(slot)) return true;
  return false;
}

// ---- Layout ------------------------------------------------------------------------------------

void Place(HWND dialog, int id, int x, int y, int w, int h) {
  // The numbers passed in are dialog units. MapDialogRect turns them into pixels for the dialog's
  // font, so the layout keeps its proportions when the font size changes.
  RECT r{x, y, x + w, y + h};
  MapDialogRect(dialog, &r);
  SetWindowPos(Item(dialog, id), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Show(HWND dialog, int id, bool on) { ShowWindow(Item(dialog, id), on ? SW_SHOW : SW_HIDE); }

// Position, caption and visibility follow AudioSettingsTab and the device slots, so this has to
// run after either changes; FillAudioSettingsPage calls it last. It neither loads nor saves a
// setting.
void LayoutAudioSettingsPage(HWND dialog) {
  const int tab = AudioSettingsTab;
  const bool devices = tab == AudioTabPlayback || tab == AudioTabRecording;
  const bool performance = tab == AudioTabPerformance, system = tab == AudioTabSystem, asio = tab == AudioTabAsio;
  // d is the left edge of the lists, and the labels take the space from 16 up to it. The lists end
  // at 218 or 200: Performance gets 218 - 96 = 122 units of width, the device tabs 200 - 66 = 134.
  const int d = performance ? 96 : system ? 86 : 66;
  const int width = performance || system ? 218 - d : 200 - d;
  const int lift = performance ? 4 : 0;
  static const char* const kDeviceLabels[4] = {"Device 1", "Device 2", "Device 3", "Device 4"};
  static const char* const kPerformanceLabels[4] = {"Playback Mix Buffer", "Preview Mix Buffer", "Preview Timestretch",
                                                    "Preview Latency (ms)"};
  static const char* const kSystemLabels[4] = {"When Active", "In Background", "Sample Cache", "Cache Preload"};
  for (int k = 0; k < 4; ++k) {
    // Rows are 20 units apart: k = 2 gives y = 70, or 66 on Performance with its lift of 4. For a
    // combo box the height of 180 includes the opened list, not just the closed box.
    Place(dialog, IDC_AUDIO_ROW1 + k, d, 30 + 20 * k - lift, width, 180);
    Place(dialog, IDC_AUDIO_LABEL1 + k, 16, 33 + 20 * k - lift, d - 16, 17);
    // The ASIO tab also ends up with kSystemLabels here, which has no visible effect because its
    // labels are hidden below.
    const char* label = devices ? kDeviceLabels[k] : performance ? kPerformanceLabels[k] : kSystemLabels[k];
    SetPaintedStaticText(Item(dialog, IDC_AUDIO_LABEL1 + k), label);
    // On Performance the fourth list is hidden while its label stays, because the latency is typed
    // into IDC_AUDIO_LATENCY and not picked from a list.
    Show(dialog, IDC_AUDIO_ROW1 + k, !asio && !(performance && k == 3));
    Show(dialog, IDC_AUDIO_LABEL1 + k, !asio);
    // The volume buttons: "ASIO" for an ASIO pair, else the slot's number; 1 always, the others
    // only for a slot that holds a device.
    const int input = tab == AudioTabRecording;
    const int32_t device = input ? AudioDevices.DeviceIn[k] : AudioDevices.DeviceOut[k];
    char caption[8];
    std::snprintf(caption, sizeof caption, "%d", k + 1);
    SetDlgItemTextA(dialog, IDC_AUDIO_VOLUME1 + k, (input ? IsAsioInput(k) : IsAsioOutput(k)) ? "ASIO" : caption);
    Show(dialog, IDC_AUDIO_VOLUME1 + k,
         devices && (k == 0 || (device != NoDeviceIndex && device != SharedDeviceIndex)));
  }
  Show(dialog, IDC_AUDIO_FREQUENCY, devices);
  Show(dialog, IDC_AUDIO_WIDTH, devices);
  Show(dialog, IDC_AUDIO_FREQ_LABEL, tab == AudioTabPlayback);
  const bool asioInputs = tab == AudioTabRecording && AnyAsioInput();
  // ASIO inputs record in the playback format, so Recording locks both lists. On the other tabs
  // asioInputs is false, which unlocks these shared controls again for Playback.
  EnableWindow(Item(dialog, IDC_AUDIO_FREQUENCY), !asioInputs);
  EnableWindow(Item(dialog, IDC_AUDIO_WIDTH), !asioInputs);
  static const int kPerformanceIds[] = {IDC_AUDIO_RELOAD_PLUGINS, IDC_AUDIO_WHOLE_BAR, IDC_AUDIO_KEEP_PREVIEW,
                                        IDC_AUDIO_FAST_MP3, IDC_AUDIO_LATENCY, IDC_AUDIO_TEST, IDC_AUDIO_AUTO_SET};
  for (int id : kPerformanceIds) Show(dialog, id, performance);
  Show(dialog, IDC_AUDIO_UNDO, system);
  Show(dialog, IDC_AUDIO_UNDO_LABEL, system);
  Show(dialog, IDC_AUDIO_DRIVERS, asio);
  Show(dialog, IDC_AUDIO_CHECK, tab == AudioTabRecording || asio);
  Show(dialog, IDC_AUDIO_CHECK_LABEL, tab == AudioTabRecording || asio);
  SetPaintedStaticText(Item(dialog, IDC_AUDIO_CHECK_LABEL), asio ? "Enable this device" : "Mono Inputs");
}

// ---- Filling -------------------------------------------------------------------------------------

int16_t g_listValues[5];  // the System lists as they were filled
int g_asioRow = 0;  // the selected row of the ASIO driver list, kept between openings

// Loads the current settings into the controls of the shown tab. It has to run again whenever
// AudioSettingsTab changes: the tabs reuse the same control ids, so rows left from the old tab
// would otherwise be saved as settings of the new one.
void FillAudioSettingsPage(HWND dialog) {
  switch (AudioSettingsTab) {
    case AudioTabPlayback:
    case AudioTabRecording: {
      const int input = AudioSettingsTab == AudioTabRecording;
      FillDeviceLists(dialog, input);
      // Copied before the lists are filled, so that they show the playback format. Only the
      // variables change here; the settings file follows in SaveAudioSettingsPage.
      if (input && AnyAsioInput()) {
        RecordRateIndex = PlaybackRateIndex;
        RecordBits = PlaybackBits;
        FPRecording = FPPlayback;
      }
      FillCombo(dialog, IDC_AUDIO_FREQUENCY, FrequencyItems, 8, input ? RecordRateIndex : PlaybackRateIndex);
      FillCombo(dialog, IDC_AUDIO_WIDTH, SampleWidthItems, 5,
                input ? SampleWidthRow(RecordBits, FPRecording) : SampleWidthRow(PlaybackBits, FPPlayback));
      if (input) Check(dialog, IDC_AUDIO_CHECK, MonoInputs);
      break;
    }
    case AudioTabPerformance:
      FillCombo(dialog, IDC_AUDIO_ROW1, BufferSpeedItems, 5, BufferSpeedSetting);
      FillCombo(dialog, IDC_AUDIO_ROW1 + 1, PreviewBufferSpeedItems, 3, PreviewBufferSpeedSetting);
      FillCombo(dialog, IDC_AUDIO_ROW1 + 2, BufferSpeedItems, 5, PreviewSpeedSetting);
      ClearCombo(dialog, IDC_AUDIO_ROW1 + 3);
      SetDlgItemInt(dialog, IDC_AUDIO_LATENCY, static_cast<UINT>(DeviceLatencyMs), FALSE);
      Check(dialog, IDC_AUDIO_RELOAD_PLUGINS, ReloadPluginsSetting);
      Check(dialog, IDC_AUDIO_WHOLE_BAR, WholeBarPlayback);
      // The box is the reverse of the setting: checked means RestartPreviewSetting is 0. Saving
      // inverts it back.
      Check(dialog, IDC_AUDIO_KEEP_PREVIEW, !RestartPreviewSetting);
      Check(dialog, IDC_AUDIO_FAST_MP3, FastMp3Reload.load());
      break;
    case AudioTabSystem: {
      ComputeAudioMemoryBudget();
      const int levels = PriorityClassLevels;
      for (int k = 0; k < 2; ++k) {
        const int value = k == 0 ? ForegroundPrioritySetting : BackgroundPrioritySetting;
        ClearCombo(dialog, IDC_AUDIO_ROW1 + k);
        for (int row = 0; row < PriorityRowCount(levels); ++row)
          AddComboItem(dialog, IDC_AUDIO_ROW1 + k, PriorityItem(levels, row), row);
        // The stored value is not the row when the system offers three classes: 2 selects row 1
        // and 4 selects row 2.
        SendMessageA(Item(dialog, IDC_AUDIO_ROW1 + k), CB_SETCURSEL,
                     static_cast<WPARAM>(PriorityRowOfValue(levels, value)), 0);
      }
      FillMemoryList(dialog, IDC_AUDIO_ROW1 + 2, TotalMemoryMB, 5, CacheSizeSetting);
      FillCombo(dialog, IDC_AUDIO_ROW1 + 3, PreloadItems, 5, CacheLoadSetting);
      // The undo size is read from the settings file, with row 2 when the key is missing. Its four
      // sizes are worked out from half the memory, unlike the five of the sample cache.
      FillMemoryList(dialog, IDC_AUDIO_UNDO, TotalMemoryMB / 2, 4, ReadAudio("UndoSize", 2));
      // The first two entries hold priority values, the other three hold row numbers.
      // ApplySystemList compares with them to tell a new choice from a list that was opened and
      // closed unchanged.
      g_listValues[0] = ForegroundPrioritySetting;
      g_listValues[1] = BackgroundPrioritySetting;
      g_listValues[2] = CacheSizeSetting;
      g_listValues[3] = CacheLoadSetting;
      g_listValues[4] = static_cast<int16_t>(ReadAudio("UndoSize", 2));
      // FillDeviceLists may have disabled some of these shared lists, so they are enabled again
      // for this tab.
      for (int k = 0; k < 4; ++k) EnableWindow(Item(dialog, IDC_AUDIO_ROW1 + k), TRUE);
      break;
    }
    case AudioTabAsio: {
      SendMessageA(Item(dialog, IDC_AUDIO_DRIVERS), LB_RESETCONTENT, 0, 0);
      for (int i = 0; i < AsioDriverCount(); ++i) {
        char line[400];
        FormatAsioDriverLine(i, line, sizeof line);
        SendMessageA(Item(dialog, IDC_AUDIO_DRIVERS), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
      }
      // The row kept from an earlier opening can lie past the end when fewer drivers are found
      // now; then nothing is selected and the check box is left alone.
      if (g_asioRow >= 0 && g_asioRow < AsioDriverCount()) {
        SendMessageA(Item(dialog, IDC_AUDIO_DRIVERS), LB_SETCURSEL, static_cast<WPARAM>(g_asioRow), 0);
        Check(dialog, IDC_AUDIO_CHECK, IsAsioDriverEnabled(g_asioRow));
      }
      break;
    }
    default:
      break;
  }
  LayoutAudioSettingsPage(dialog);
}

// ---- Saving --------------------------------------------------------------------------------------

void SaveDeviceSlots(HWND dialog, int input, bool* changed) {
  for (int slot = 0; slot < DeviceSlotCount; ++slot) {
    const int32_t device = ComboData(dialog, IDC_AUDIO_ROW1 + slot);
    int32_t& target = input ? AudioDevices.DeviceIn[slot] : AudioDevices.DeviceOut[slot];
    // A list without rows made ComboData return NoDeviceIndex. Skipping it keeps the device the
    // slot already holds instead of clearing it.
    if (SendMessageA(Item(dialog, IDC_AUDIO_ROW1 + slot), CB_GETCOUNT, 0, 0) <= 0) continue;
    if (target != device) *changed = true;
    target = device;
  }
}

// Stores the tab named by AudioSettingsTab, so it must run while that still names the tab whose
// contents the controls hold. System and ASIO have no case: the System lists are applied as they
// close, and the ASIO check box acts in ApplyWithRestart.
void SaveAudioSettingsPage(HWND dialog) {
  switch (AudioSettingsTab) {
    case AudioTabPerformance: {
      char text[16] = "";
      GetDlgItemTextA(dialog, IDC_AUDIO_LATENCY, text, sizeof text);
      char* end = nullptr;
      const long ms = std::strtol(text, &end, 10);
      // Accepts 1 to 32767, the positive range of int16_t, and takes 50 for anything else. "120
      // ms" gives 120, since strtol stops at the space; "0", "40000" and text that does not begin
      // with a number give 50.
      DeviceLatencyMs = static_cast<int16_t>(end && end != text && ms > 0 && ms < 32768 ? ms : 50);
      char name[DeviceNameSize];
      // The latency is filed under the name from GetLatencyKey, so each name keeps its own value.
      // Without a name it is held only in DeviceLatencyMs.
      if (GetLatencyKey(name, sizeof name)) WriteIniInt("Audio Latency", name, DeviceLatencyMs, SettingsFilePath);
      ReloadPluginsSetting = static_cast<int16_t>(Checked(dialog, IDC_AUDIO_RELOAD_PLUGINS));
      WholeBarPlayback = static_cast<int16_t>(Checked(dialog, IDC_AUDIO_WHOLE_BAR));
      RestartPreviewSetting = static_cast<int16_t>(!Checked(dialog, IDC_AUDIO_KEEP_PREVIEW));
      FastMp3Reload.store(static_cast<int16_t>(Checked(dialog, IDC_AUDIO_FAST_MP3)));
      WriteAudio("ReloadPlugins", ReloadPluginsSetting);
      WriteAudio("WholebarPlayback", WholeBarPlayback);
      WriteAudio("RestartPreview", RestartPreviewSetting);
      WriteAudio("mp3load", FastMp3Reload.load());
      PreviewSpeedSetting = static_cast<int16_t>(ComboRow(dialog, IDC_AUDIO_ROW1 + 2));
      PreviewBufferSpeedSetting = static_cast<int16_t>(ComboRow(dialog, IDC_AUDIO_ROW1 + 1));
      WriteAudio("PreviewSpeed", PreviewSpeedSetting);
      WriteAudio("PreviewBufferSpeed", PreviewBufferSpeedSetting);
      const int16_t speed = static_cast<int16_t>(ComboRow(dialog, IDC_AUDIO_ROW1));
      // Only a real change stops playback, so leaving the tab with the same buffer choice does not
      // interrupt the song. The stop comes before the setting changes.
      if (speed != BufferSpeedSetting) {
        StopPlay(1);
        BufferSpeedSetting = speed;
        WriteAudio("BufferSpeed", speed);
      }
      break;
    }
    case AudioTabRecording: {
      bool changed = false;
      SaveDeviceSlots(dialog, 1, &changed);
      for (int n = 0; n < DeviceSlotCount && n < AudioDevices.inputNameCount; ++n) {
        char key[16];
        const int32_t device = AudioDevices.DeviceIn[n];
        std::snprintf(key, sizeof key, "DeviceInName%d", n + 1);
        // Name and index are stored side by side for each slot. The range check keeps an index
        // that stands for no name from reading outside inputNames.
        WriteProfileText(SettingsFilePath, "Audio", key,
                         device >= 0 && device < DeviceNameCount ? AudioDevices.inputNames[device] : "");
        std::snprintf(key, sizeof key, "DeviceIn%d", n + 1);
        WriteAudio(key, device);
      }
      RecordRateIndex = static_cast<int16_t>(ComboRow(dialog, IDC_AUDIO_FREQUENCY));
      SampleWidthOfRow(ComboRow(dialog, IDC_AUDIO_WIDTH), &RecordBits, &FPRecording);
      MonoInputs = static_cast<int16_t>(Checked(dialog, IDC_AUDIO_CHECK));
      WriteAudio("RecordFreq", RecordRateIndex);
      WriteAudio("RecordBits", RecordBits);
      WriteAudio("FPRecording", FPRecording);
      WriteAudio("MonoInputs", MonoInputs);
      CountInputSlotsInUse();
      break;
    }
    case AudioTabPlayback: {
      const int16_t rate = static_cast<int16_t>(ComboRow(dialog, IDC_AUDIO_FREQUENCY));
      // Compared before PlaybackRateIndex is overwritten. The plugin table is reloaded only for a
      // different rate, and after the new one is in place.
      const bool rateChanged = rate != PlaybackRateIndex;
      PlaybackRateIndex = rate;
      WriteAudio("PlaybackFreq", rate);
      if (rateChanged) ReloadPluginTable();
      SampleWidthOfRow(ComboRow(dialog, IDC_AUDIO_WIDTH), &PlaybackBits, &FPPlayback);
      FloatPlayback = FPPlayback;
      WriteAudio("PlaybackBits", PlaybackBits);
      WriteAudio("FPPlayback", FPPlayback);
      // Both are noted before the saves below can replace them. They decide whether the latency is
      // read anew and which kind of display refresh is asked for.
      const int32_t firstBefore = AudioDevices.DeviceOut[0];
      const int16_t countBefore = OutputDeviceCount;
      bool changed = false;
      SaveDeviceSlots(dialog, 0, &changed);
      SaveOutputDeviceSettings();
      ApplyBufferSpeed(1, 0);
      RefreshDeviceDisplays(OutputDeviceCount != countBefore ? 1 : 0);
      // Another first output brings its own latency from the settings file, or 50 when none is
      // stored. The lookup comes after SaveDeviceSlots, so that the key is asked for with the new
      // device in place.
      if (AudioDevices.DeviceOut[0] != firstBefore) {
        char name[DeviceNameSize];
        DeviceLatencyMs = static_cast<int16_t>(
            GetLatencyKey(name, sizeof name) ? ReadIniInt("Audio Latency", name, 50, SettingsFilePath) : 50);
      }
      break;
    }
    default:
      break;
  }
  // Runs after both device tabs: a new playback format has to reach the recording settings too,
  // and on Recording this replaces the format just taken from the lists.
  if ((AudioSettingsTab == AudioTabPlayback || AudioSettingsTab == AudioTabRecording) && AnyAsioInput()) {
    RecordRateIndex = PlaybackRateIndex;
    RecordBits = PlaybackBits;
    FPRecording = FPPlayback;
    WriteAudio("RecordFreq", RecordRateIndex);
    WriteAudio("RecordBits", RecordBits);
    WriteAudio("FPRecording", FPRecording);
  }
}

// The System lists, applied as each one closes.
void ApplySystemList(HWND dialog, int id) {
  const int row = ComboRow(dialog, id);
  const int k = id - IDC_AUDIO_ROW1;
  if (k == 0 || k == 1) {
    // The row is turned into a priority value before comparing, because g_listValues holds values
    // for these two lists. With three rows, row 2 becomes 4.
    const int value = PriorityValueOfRow(PriorityClassLevels, row);
    if (value == g_listValues[k]) return;
    // The question is asked only when leaving 2, the value behind "Normal" in the list of three;
    // moving between other values goes through without it.
    if (g_listValues[k] == 2 &&
        ShowAppMessage(dialog,
                       "Changing this setting may cause instability on some systems and should only be done if "
                       "you are experiencing problems with audio playback.\r\n\r\nDo you want to continue anyway?",
                       k == 0 ? "Application Foreground Priority" : "Application Background Priority",
                       MessageYesNo | MessageIconExclamation) != AnswerYes) {
      // A refusal puts the list back on the row of 2, which is row 1 of three. The entry in
      // g_listValues is still 2, so the next attempt asks again.
      SendMessageA(Item(dialog, id), CB_SETCURSEL, static_cast<WPARAM>(PriorityRowOfValue(PriorityClassLevels, 2)), 0);
      return;
    }
    g_listValues[k] = static_cast<int16_t>(value);
    if (k == 0) {
      ForegroundPrioritySetting = static_cast<int16_t>(value);
      WriteAudio("ForegroundPriority", value);
      // The foreground choice takes effect at once, while the background choice is only stored.
      ApplyProcessPriority(1);
    } else {
      BackgroundPrioritySetting = static_cast<int16_t>(value);
      WriteAudio("BackgroundPriority", value);
    }
    return;
  }
  // These lists store the row itself. The undo list has an id of its own outside the four rows, so
  // it is mapped to the last entry of g_listValues.
  const int slot = id == IDC_AUDIO_UNDO ? 4 : k;
  if (row == g_listValues[slot]) return;
  g_listValues[slot] = static_cast<int16_t>(row);
  if (slot == 2) {
    CacheSizeSetting = static_cast<int16_t>(row);
    WriteAudio("CacheSize", row);
  } else if (slot == 3) {
    CacheLoadSetting = static_cast<int16_t>(row);
    WriteAudio("CacheLoad", row);
  } else {
    SetUndoMemoryBudget(static_cast<int16_t>(row));
    WriteAudio("UndoSize", row);
  }
  ComputeAudioMemoryBudget();
}

// Redrawing is off while the controls are refilled and moved, which avoids flicker. Turning
// WM_SETREDRAW back on does not repaint by itself, hence the InvalidateRect.
void Refill(HWND dialog) {
  SendMessageA(dialog, WM_SETREDRAW, FALSE, 0);
  FillAudioSettingsPage(dialog);
  SendMessageA(dialog, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(dialog, nullptr, TRUE);
}

// A device, rate, width or buffer choice: playback stops around it and starts again.
void ApplyWithRestart(HWND dialog, int id) {
  // Both states are read first because the calls below end them. The page is saved after StopPlay,
  // so that devices, rate and width do not change under running playback.
  const bool recording = RecordingWindowHandle != nullptr;
  const bool playing = IsPlaying.load() != 0;
  CloseRecordingWindow();
  StopPlay(1);
  ReleaseUnusedAsioDrivers();
  SaveAudioSettingsPage(dialog);
  // The check box toggles the driver of the selected row, g_asioRow. AsioSearchDone is cleared
  // before the device tables are rebuilt, so that the rebuild does not count on the earlier
  // search.
  if (id == IDC_AUDIO_CHECK && AudioSettingsTab == AudioTabAsio) {
    ToggleAsioDriverDisabled(g_asioRow);
    AsioSearchDone = 0;
    ConfigureAudioDevices(1);
  }
  if (recording) OpenRecordingWindow();
  if (playing) StartPlay(0);
  // A new device in one slot changes the rows the others may offer, and an ASIO input locks the
  // format lists, so the whole page is filled again.
  Refill(dialog);
}

// The index of a tab is its AudioTab value, which the selection handler relies on. ASIO comes
// last, so leaving it out does not shift the others.
void AddAudioSettingsTabs(HWND dialog) {
  static const char* const kTabs[5] = {"Playback", "Recording", "Performance", "System", "ASIO"};
  const int count = HasAsioTab() ? 5 : 4;
  for (int i = 0; i < count; ++i) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(kTabs[i]);
    SendMessageA(Item(dialog, IDC_AUDIO_TABS), TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  // The tab kept from the last opening may be ASIO although no driver exists now; Playback is
  // shown then. This has to happen before the tab is selected and its page filled.
  if (AudioSettingsTab >= count) AudioSettingsTab = 0;
}

// Saving reads the controls, so it comes before EndDialog. The window variable is cleared first,
// so that a CloseAudioSettings call arriving meanwhile posts nothing.
void CloseDialog(HWND dialog) {
  SaveAudioSettingsPage(dialog);
  AudioSettingsWindow = nullptr;
  EndDialog(dialog, 1);
}

INT_PTR CALLBACK AudioSettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog is painted in the colour scheme: its background, tabs, buttons and lists, its edit
  // and list boxes and its labels.
  INT_PTR coloured = 0;
  if (ColourElementDialogMessage(dialog, message, wParam, lParam, DialogColourElement, &coloured)) return coloured;
  switch (message) {
    case WM_INITDIALOG:
      PaintTabsAsDialog(Item(dialog, IDC_AUDIO_TABS));
      for (int id : {IDC_AUDIO_ROW1, IDC_AUDIO_ROW1 + 1, IDC_AUDIO_ROW1 + 2, IDC_AUDIO_ROW1 + 3, IDC_AUDIO_UNDO,
                     IDC_AUDIO_FREQUENCY, IDC_AUDIO_WIDTH})
        PrepareComboItemHeights(dialog, id);
      AddAudioSettingsTabs(dialog);
      SendMessageA(Item(dialog, IDC_AUDIO_TABS), TCM_SETCURSEL, static_cast<WPARAM>(AudioSettingsTab), 0);
      StopAllPreviews();
      AudioSettingsWindow = dialog;
      FillAudioSettingsPage(dialog);
      // No control gets the focus, and returning FALSE keeps the dialog manager from choosing one.
      SetFocus(nullptr);
      return FALSE;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->idFrom == IDC_AUDIO_TABS && header->code == TCN_SELCHANGE) {
        const int16_t tab = static_cast<int16_t>(SendMessageA(Item(dialog, IDC_AUDIO_TABS), TCM_GETCURSEL, 0, 0));
        if (tab >= 0 && tab != AudioSettingsTab) {
          // The tab control already shows the new tab, but the shared controls still hold the old
          // one's contents. Saving before AudioSettingsTab changes stores them under the right
          // tab.
          SaveAudioSettingsPage(dialog);
          AudioSettingsTab = tab;
          Refill(dialog);
        }
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDCANCEL) {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
      } else if (id >= IDC_AUDIO_VOLUME1 && id < IDC_AUDIO_VOLUME1 + 4) {
        // Saved first, so that the volume control opens for the device on show and not for the one
        // stored before.
        SaveAudioSettingsPage(dialog);
        OpenDeviceVolumeControl(AudioSettingsTab == AudioTabPlayback ? 0 : 1, id - IDC_AUDIO_VOLUME1);
      } else if (id == IDC_AUDIO_DRIVERS && code == LBN_SELCHANGE) {
        const int row = static_cast<int>(SendMessageA(Item(dialog, IDC_AUDIO_DRIVERS), LB_GETCURSEL, 0, 0));
        g_asioRow = row;
        Check(dialog, IDC_AUDIO_CHECK, IsAsioDriverEnabled(row));
      } else if (AudioSettingsTab == AudioTabSystem && code == CBN_CLOSEUP &&
                 ((id >= IDC_AUDIO_ROW1 && id < IDC_AUDIO_ROW1 + 4) || id == IDC_AUDIO_UNDO)) {
        // Tested before the general case below, which matches the same row ids: a System choice
        // must not stop and restart playback.
        ApplySystemList(dialog, id);
      } else if ((code == CBN_CLOSEUP && (id == IDC_AUDIO_FREQUENCY || id == IDC_AUDIO_WIDTH ||
                                          (id >= IDC_AUDIO_ROW1 && id < IDC_AUDIO_ROW1 + 4))) ||
                 (id == IDC_AUDIO_CHECK && AudioSettingsTab != AudioTabSystem)) {
        // The preview mix buffer is left out: it is picked up when the page is next saved, without
        // interrupting the song.
        if (!(AudioSettingsTab == AudioTabPerformance && id == IDC_AUDIO_ROW1 + 1)) ApplyWithRestart(dialog, id);
      } else if (id == IDC_AUDIO_TEST || id == IDC_AUDIO_AUTO_SET) {
        StopPlay(1);
        EndValueEdit();
        // Saving takes over a latency just typed before the test runs. The Refill at the end shows
        // DeviceLatencyMs as the test leaves it.
        SaveAudioSettingsPage(dialog);
        LatencyTestActive = 1;
        RunLatencyTest(dialog, id == IDC_AUDIO_TEST ? 1 : 0);
        LatencyTestActive = 0;
        Refill(dialog);
      }
      return TRUE;
    }
    case WM_CLOSE:
    // Releasing the right button on the title bar or frame closes the dialog too; the press is
    // consumed below, so no default handling follows it.
    case WM_NCRBUTTONUP:
      CloseDialog(dialog);
      return TRUE;
    case WM_NCRBUTTONDOWN:
      return TRUE;
    case WM_HELP:
      // Topics count from 142 by tab: Playback 142, Recording 143, Performance 144 and ASIO 146.
      // System uses 214 in place of 145.
      ShowHelpTopic(static_cast<uint16_t>(AudioSettingsTab == AudioTabSystem ? 214 : 142 + AudioSettingsTab), 0, false);
      return TRUE;
    case WM_DEVICECHANGE:
      CheckAudioDeviceChanges();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Returns at once with the window, so the caller has to pump its messages, unlike
// OpenAudioSettings, which returns only after the dialog has closed.
void* CreateAudioSettingsForTest(void* owner) {
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  return CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_AUDIO_SETTINGS), static_cast<HWND>(owner),
                            AudioSettingsDialogProc, 0);
}

int OpenAudioSettings(void* owner, int16_t tab, int16_t reconfigure) {
  CloseTrackWindows(-1);
  CloseAllMixerWindows();
  CloseBrowserPanes();
  if (tab >= 0) AudioSettingsTab = tab;
  // Has to come before the dialog is created, because WM_INITDIALOG counts the ASIO drivers for
  // the tabs and fills the lists at once.
  if (reconfigure) ConfigureAudioDevices(1);
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  return static_cast<int>(DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_AUDIO_SETTINGS),
                                          static_cast<HWND>(owner ? owner : MainWindow), AudioSettingsDialogProc, 0));
}

void CloseAudioSettings() {
  // Posted and not sent, so the dialog saves and closes in its own message loop. The dialog can
  // still be open when this returns.
  if (Dialog()) PostMessageA(Dialog(), WM_CLOSE, 0, 0);
}
