// The preferences read from the settings file at start-up and written back at exit, as one table
// of keys over the values of base/preferences.h and of the subsystems that own a few of their own,
// and the process priority chosen from them.
#include "app/preferences_file.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "sequencer/note_window.h"
#include "ui/colour_scheme_file.h"
#include "ui/buttons.h"
#include "ui/colours.h"

// ---- The table of the settings file --------------------------------------------------------

namespace {

// Section names as they stand in the settings file. They are part of its format: after a rename,
// values stored under the old name are no longer found and the defaults apply.
const char kDefaults[] = "Defaults";
const char kWindowpos[] = "Windowpos";
const char kAudio[] = "Audio";
const char kAppearance[] = "Appearance";
const char kEffectsPattern[] = "EffectsPattern";

// What a key's value goes through after it is read.
enum Check : uint8_t {
  // The value is only narrowed to 16 bits. No range is enforced, so code using such a setting gets
  // whatever number the file holds.
  kPlain,
  kAtMost127,       // 0..127: above becomes 127 (and below 0 becomes 0)
  kGridSize,        // 13, 25 or 73; anything else 25
  kMainMaximised,   // read only when a main window position is stored; else maximised
  kExportRate,      // 99 = not stored: the older "SaveWavFrequency"; at most 7
  kNoteMenu,        // 0..13, anything else 4; sets the trigger length of new notes
  kFileWindowType,  // 3 becomes 0 with the loop option on
  kPatternType,     // 0..8, anything else 0
  kNoteType,        // 0..7, anything else 0
  kNoteLength,      // 0..10: above becomes 10
  kNoteType2,       // 0..7: above becomes 7
};

// Bits that WriteKey tests with &, so a further flag needs a bit of its own. Reading ignores them:
// ReadKey reads a key whatever its flags say.
enum Flag : uint8_t {
  kSaved = 0,
  kNotSaved = 1,  // read at start-up only; its dialog writes it
};

// One key, or a run of numbered keys ("%d" from first, count of them) whose values lie `stride`
// 16-bit (or 32-bit) steps apart.
struct PreferenceKey {
  const char* section;
  // Used as it stands for a single key. For a run it is a snprintf format and must hold exactly
  // one %d.
  const char* key;
  // One of value16 and value32 is set and the other is null. ReadKey and WriteKey test value32
  // first and then use value16 without another test.
  int16_t* value16;
  int32_t* value32;
  // Also serves the 32-bit values, so their default must fit 16 bits. It has no effect with
  // kExportRate, because ReadRateIndex brings its own 99.
  int16_t def;
  uint8_t check;
  uint8_t flags;
  // The number put into %d for the first value; it does not shift the address. "length%d" starts
  // at 1, so length1 goes to EffectsLengthChoices[0] and length4 to EffectsLengthChoices[3].
  int16_t first;
  int16_t count;
  // Counted in elements of the pointer that is set, not in bytes. 0 will do for a single key,
  // where the index stays 0.
  int16_t stride;
};

// The step from one window's x to the next window's x, in 16-bit units because ReadKey and
// WriteKey move an int16_t pointer. The x run and the y run walk the same array with this step,
// each from its own field of element 0.
constexpr int16_t kPositionStride = sizeof(WindowPosition) / sizeof(int16_t);

// Describes one 16-bit value. The key should hold no percent sign, since ReadKey and WriteKey
// would then take it for a format.
constexpr PreferenceKey Key(const char* section, const char* key, int16_t* value, int16_t def,
                            uint8_t check = kPlain, uint8_t flags = kSaved) {
  return {section, key, value, nullptr, def, check, flags, 0, 1, 0};
}
// Describes a run of 16-bit values. With firstIndex 1, count 3 and stride 1, "Browser0%d" covers
// Browser01, Browser02 and Browser03, stored side by side. The array behind `first` must reach at
// least (count - 1) x stride elements further.
constexpr PreferenceKey Keys(const char* section, const char* key, int16_t* first, int16_t def,
                             int16_t firstIndex, int16_t count, int16_t stride,
                             uint8_t check = kPlain) {
  return {section, key, first, nullptr, def, check, kSaved, firstIndex, count, stride};
}
// Describes sixteen 32-bit values numbered 0 to 15, so the array behind `first` needs sixteen
// elements. Their default is 0 and no check is applied to them.
constexpr PreferenceKey Colours(const char* key, int32_t* first) {
  return {kAppearance, key, nullptr, first, 0, kPlain, kSaved, 0, 16, 1};
}

// Every key LoadPreferences reads, in its order (later checks use values read before them).
const PreferenceKey kPreferenceKeys[] = {
    Key(kDefaults, "SliderButton", &SliderButtonSetting, 1),
    Key(kDefaults, "SliderBar", &SliderBarSetting, 1),
    Key(kDefaults, "CueSong", &CueSongSetting, 0),
    Key(kWindowpos, "keyboardx", &KeyboardWindowPos.x, -1),
    Key(kWindowpos, "keyboardy", &KeyboardWindowPos.y, -1),
    Key(kWindowpos, "notex", &NoteWindowPos.x, -1),
    Key(kWindowpos, "notey", &NoteWindowPos.y, -1),
    Key(kWindowpos, "maxnotex", &NoteWindowMaxPos.x, -1),
    Key(kWindowpos, "maxnotey", &NoteWindowMaxPos.y, -1),
    Key(kWindowpos, "listx", &TrackPickerPos.x, -1),
    Key(kWindowpos, "listy", &TrackPickerPos.y, -1),
    Key(kWindowpos, "playlistx", &PlaylistWindowPos.x, -1),
    Key(kWindowpos, "playlisty", &PlaylistWindowPos.y, -1),
    Key(kWindowpos, "patternx", &EffectsToolboxPos.x, -1),
    Key(kWindowpos, "patterny", &EffectsToolboxPos.y, -1),
    Key(kWindowpos, "cuex", &PreviewToolboxPos.x, -1),
    Key(kWindowpos, "cuey", &PreviewToolboxPos.y, -1),
    Key(kWindowpos, "arecx", &RecordWindowPos.x, -1),
    Key(kWindowpos, "arecy", &RecordWindowPos.y, -1),
    Key(kWindowpos, "toolsx", &ToolsWindowPos.x, -1),
    Key(kWindowpos, "toolsy", &ToolsWindowPos.y, -1),
    Key(kWindowpos, "mainx", &MainWindowX, -1),
    Key(kWindowpos, "mainy", &MainWindowY, -1),
    Key(kWindowpos, "mainw", &MainWindowWidth, -1),
    Key(kWindowpos, "mainh", &MainWindowHeight, -1),
    Key(kWindowpos, "mainmax", &MainWindowMaximised, 0, kMainMaximised),
    Key(kAudio, "RecordDelay", &RecordDelaySetting, 50),
    Key(kAudio, "RecordBars", &LastRecordLoopBars, 1),
    Key(kDefaults, "NotesMaximised", &NotesMaximisedSetting, 0),
    Key(kDefaults, "NotesBars", &NotesBarsSetting, 1),
    Key(kWindowpos, "mp3x", &Mp3EmulatorPos.x, -1),
    Key(kWindowpos, "mp3y", &Mp3EmulatorPos.y, -1),
    Keys(kWindowpos, "pattern%dx", &PatternEditorPos[0].x, -1, 0, 8, kPositionStride),
    Keys(kWindowpos, "pattern%dy", &PatternEditorPos[0].y, -1, 0, 8, kPositionStride),
    Keys(kWindowpos, "zoombrowse%dx", &NavigatorPositions[0].x, -1, 0, 4, kPositionStride),
    Keys(kWindowpos, "zoombrowse%dy", &NavigatorPositions[0].y, -1, 0, 4, kPositionStride),
    Keys(kWindowpos, "mixer%dx", &MixerWindowPos[0].x, -1, 0, 8, kPositionStride),
    Keys(kWindowpos, "mixer%dy", &MixerWindowPos[0].y, -1, 0, 8, kPositionStride),
    Colours("color%d", AppearanceColours),
    Colours("customcolor%d", CustomColours),
    Key(kDefaults, "MenuBold", &MenuBold, 0, kPlain, kNotSaved),
    Key(kDefaults, "MessageBold", &MessageBold, 0, kPlain, kNotSaved),
    Key(kDefaults, "LevelMixerTracks", &LevelMixerTracksSetting, 16),
    Key(kDefaults, "SongMixerTracks", &SongMixerTracksSetting, 16),
    Key(kDefaults, "LevelMixerVTracks", &LevelMixerVTracksSetting, 24),
    Key(kDefaults, "StepSize0", &StepSizeSetting[0], 7),
    Key(kDefaults, "StepSize1", &StepSizeSetting[1], 0),
    Key(kDefaults, "TSize", &TSizeSetting, 5),
    Key(kDefaults, "PSize0", &PSizeSetting[0], 0),
    Key(kDefaults, "PSize1", &PSizeSetting[1], 6),
    Key(kEffectsPattern, "wavetype", &EffectsShape, 0),
    Keys(kEffectsPattern, "length%d", &EffectsLengthChoices[0], 0, 1, 4, 1),
    Key(kEffectsPattern, "envelope", &PatternEnvelopeSetting, 0),
    Key(kEffectsPattern, "bars", &PatternBarsSetting, 0),
    Key(kEffectsPattern, "notes", &PatternNotesSetting, 0),
    Key(kWindowpos, "volume", &MainVolume, 127, kAtMost127),
    Keys(kWindowpos, "velocity%dx", &DefaultVelocities[0], 64, 0, 4, 1, kAtMost127),
    Key(kDefaults, "GridSize", &KeyboardGridSize, 25, kGridSize),
    Key(kDefaults, "MidiPatchImport", &MidiPatchImportSetting, 0),
    Key(kDefaults, "BrowserExt", &BrowserExtSetting, 0),
    Key(kDefaults, "BrowserTips", &BrowserTipsSetting, 0),
    Key(kDefaults, "BrowserHover", &BrowserHoverSetting, 0),
    Key(kDefaults, "BrowserSClick", &BrowserSClickSetting, 0),
    Key(kDefaults, "PButton", &PButtonSetting, 0),
    Key(kDefaults, "PCKeyboard", &PCKeyboardSetting, 0),
    Key(kDefaults, "Intro", &IntroSetting, 0),
    Key(kDefaults, "AudioIntro", &AudioIntro, 0),
    Key(kDefaults, "MetronomeLevel", &MetronomeLevelSetting, 1),
    Key(kDefaults, "MetronomePitch", &MetronomePitchSetting, 0),
    Key(kDefaults, "ControllerDrift", &ControllerDriftSetting, 0),
    Key(kDefaults, "ControllerType", &MixerMidiRelative, 0),
    // The note input follows the selected track; no dialog sets it, the settings file keeps it.
    Key(kDefaults, "FollowSelection", &InputFollowsSelection, 0),
    Key(kDefaults, "GridType", &GridTypeSetting, 2),
    Key(kDefaults, "SaveWavMix", &ExportSaveMix, 0),
    Key(kDefaults, "KeyboardOffset", &KeyboardOffsetSetting, 0),
    Key(kDefaults, "KeyboardStart", &MixerBaseNote, 24),
    Key(kDefaults, "SaveWavBars", &ExportWholeBars, 0),
    Key(kDefaults, "SaveWavLoop", &ExportLoop, 0),
    Key(kDefaults, "SaveWavType", &ExportChannelsIndex, 0),
    Key(kDefaults, "SaveMP3Type", &ExportMp3ModeIndex, 0),
    Key(kDefaults, "SaveWavFreq", &ExportRateIndex, 99, kExportRate),
    Key(kDefaults, "SaveWavBits", &ExportBitsIndex, 1),
    Key(kDefaults, "Savemp3Bits", &ExportMp3RateIndex, 4),
    Key(kDefaults, "SaveWavIndex", &ExportFormatIndex, 1),
    Key(kDefaults, "FileWindowType", &FileWindowTypeSetting, 0),
    Key(kDefaults, "FileWindowLoop", &FileWindowLoopSetting, 0, kFileWindowType),
    Key(kDefaults, "KeyboardSize", &KeyboardSize, 0),
    Key(kDefaults, "NoteShading", &NoteShadingSetting, 0),
    Key(kDefaults, "NoteMenu", &NoteMenuChoice, 4, kNoteMenu),
    Key(kDefaults, "TrackMixerMode", &TrackMixerModeSetting, 0),
    Key(kDefaults, "VSTKnobMode", &VstKnobModeSetting, 0),
    Key(kDefaults, "NoteLengths", &NoteLengthsSetting, 1),
    Key(kDefaults, "NoteShape", &NoteShapeSetting, 0),
    Key(kDefaults, "ZoomScale", &ZoomScale, 0),
    Keys(kDefaults, "Browser0%d", &BrowserValues[0][0], 0, 1, 3, 1),
    Keys(kDefaults, "Browser1%d", &BrowserValues[1][0], 0, 1, 3, 1),
    Key(kDefaults, "PreviewType", &PreviewType, 2),
    Key(kDefaults, "Show Function Keys", &ShowFunctionKeys, 0),
    Key(kEffectsPattern, "PatternType", &PatternTypeSetting, 0, kPatternType),
    Key(kEffectsPattern, "NoteType", &NoteTypeSetting, 0, kNoteType),
    Key(kEffectsPattern, "NoteLength", &NoteLengthSetting, 0, kNoteLength),
    Key(kEffectsPattern, "NoteType2", &NoteType2Setting, 0, kNoteType2),
};

int ReadSettingsInt(const char* section, const char* key, int def) {
  return ReadIniInt(section, key, def, SettingsFilePath);
}

// An older rate key held indexes without the 48 kHz entry: those above 4 move up by one.
int16_t ReadRateIndex(const char* section, const char* key, const char* olderKey) {
  // 99 lies outside the valid indexes and so marks a missing key; the older key is looked at only
  // then. With neither key stored the index is 3.
  int index = ReadSettingsInt(section, key, 99);
  if (index == 99) {
    index = ReadSettingsInt(section, olderKey, 3);
    // An older 4 stays 4 and an older 5 becomes 6. An older 7 becomes 8, which the limit below
    // brings back to 7.
    if (index > 4) index += 1;
  }
  // The result is always 0 to 7. Too large a number gives the last entry, but a negative one gives
  // the default 3 and not the first entry.
  if (index > 7) index = 7;
  if (index < 0) index = 3;
  return static_cast<int16_t>(index);
}

// Compares before narrowing to 16 bits, so a stored 70000 with the limits 0 and 127 gives 127
// instead of wrapping round to some other number.
int16_t Clamp(int value, int low, int high) {
  return static_cast<int16_t>(value < low ? low : value > high ? high : value);
}

// The value of a key after its check.
int16_t Checked(const PreferenceKey& k, int value) {
  // Out-of-range values are treated in two ways. Quantities go to the nearest limit (a NoteLength
  // of 12 becomes 10), while choices from a list go back to a fixed entry (a PatternType of 9
  // becomes 0). The checks that depend on another setting or another key are handled in ReadKey
  // and do not reach this switch.
  switch (k.check) {
    case kAtMost127:
      return Clamp(value, 0, 127);
    case kGridSize:
      return static_cast<int16_t>(value == 13 || value == 25 || value == 73 ? value : 25);
    case kNoteMenu:
      return static_cast<int16_t>(value < 0 || value > 13 ? 4 : value);
    case kPatternType:
      return static_cast<int16_t>(value < 0 || value > 8 ? 0 : value);
    case kNoteType:
      return static_cast<int16_t>(value < 0 || value > 7 ? 0 : value);
    case kNoteLength:
      return Clamp(value, 0, 10);
    case kNoteType2:
      return Clamp(value, 0, 7);
    default:
      return static_cast<int16_t>(value);
  }
}

// Reads one table entry into its variable or variables. It is driven by the table alone, except
// for the three checks in its switch that look at other variables or at an older key.
void ReadKey(const PreferenceKey& k) {
  char name[48];
  for (int i = 0; i < k.count; ++i) {
    const char* key = k.key;
    // The key is formatted only when it stands for a run or holds a percent sign; a plain key is
    // passed on unchanged. The buffer must hold the longest finished name, as snprintf would cut
    // it and a different key would be read.
    if (k.count > 1 || std::strchr(k.key, '%')) {
      std::snprintf(name, sizeof name, k.key, k.first + i);
      key = name;
    }
    // 32-bit values are stored as read: `check` is not looked at for them.
    if (k.value32) {
      k.value32[i * k.stride] = ReadSettingsInt(k.section, key, k.def);
      continue;
    }
    // For "pattern%dx" and i = 3 the key is pattern3x, and three strides from
    // PatternEditorPos[0].x lead to PatternEditorPos[3].x.
    int16_t* value = k.value16 + i * k.stride;
    switch (k.check) {
      // Relies on "mainx" standing before "mainmax" in the table. While MainWindowX is -1 there is
      // no stored position, and the window starts maximised whatever "mainmax" says.
      case kMainMaximised:
        *value = MainWindowX == -1 ? 1 : static_cast<int16_t>(ReadSettingsInt(k.section, key, k.def));
        break;
      case kExportRate:
        *value = ReadRateIndex(k.section, key, "SaveWavFrequency");
        break;
      case kFileWindowType:
        // The loop option was once the file window's fourth display type.
        *value = static_cast<int16_t>(ReadSettingsInt(k.section, key, k.def));
        // FileWindowTypeSetting must have been read already, so "FileWindowType" has to stay ahead
        // of "FileWindowLoop" in the table. A stored type 3 gives type 0 with the loop on, even if
        // the loop key holds 0. SavePreferences then writes the pair in the new form.
        if (FileWindowTypeSetting == 3) {
          FileWindowTypeSetting = 0;
          *value = 1;
        }
        break;
      default:
        *value = Checked(k, ReadSettingsInt(k.section, key, k.def));
        break;
    }
  }
}

// The counterpart of ReadKey: it builds the same names and addresses, so a table entry cannot be
// read from one place and written to another. Values are written as they are; range checks happen
// at the next read.
void WriteKey(const PreferenceKey& k) {
  // Leaves the stored value as the key's dialog wrote it.
  if (k.flags & kNotSaved) return;
  char name[48];
  for (int i = 0; i < k.count; ++i) {
    const char* key = k.key;
    if (k.count > 1 || std::strchr(k.key, '%')) {
      std::snprintf(name, sizeof name, k.key, k.first + i);
      key = name;
    }
    // A 16-bit value is widened with its sign, so an unset position is written as -1 and reads
    // back as unset.
    int value = k.value32 ? k.value32[i * k.stride] : k.value16[i * k.stride];
    WriteIniInt(k.section, key, value, SettingsFilePath);
  }
}

// Accepts 8, 24 and 32; everything else, such as 0 or 20, becomes 16.
int16_t CheckedBits(int bits) {
  return static_cast<int16_t>(bits == 8 || bits == 24 || bits == 32 ? bits : 16);
}

}  // namespace

// Goes through the table from top to bottom. The order matters, as ReadKey's checks for "mainmax"
// and "FileWindowLoop" use variables filled by earlier entries.
void LoadPreferences() {
  for (const PreferenceKey& k : kPreferenceKeys) ReadKey(k);
  // Has to follow the table, which sets NoteMenuChoice. The kNoteMenu check has limited the choice
  // to 0..13, so NoteMenuLengths needs fourteen entries; raising that limit means extending the
  // array too.
  NoteWindowTriggerLength = NoteMenuLengths[NoteMenuChoice];
}

// These settings are not in the table, so SavePreferences does not write them, with "TrackDetails"
// as the one exception. A setting added here needs its own code for saving.
void LoadStartupPreferences() {
  MidiKeyboardOn = ReadMidiFlag("Keyboard") ? 1 : 0;
  KeyboardVelocity = ReadMidiFlag("KeyboardVelocity") ? 1 : 0;
  ToolTipsSetting = static_cast<int16_t>(ReadAudioFlag("ToolTips", 1));
  KeypadSetting = static_cast<int16_t>(ReadAudioFlag("Keypad", 1));
  FxEditMode = static_cast<int16_t>(ReadAudioFlag("FXEdit", 2));
  SbEditMode = static_cast<int16_t>(ReadAudioFlag("SBEdit", 1));
  SongWindowsMode = ReadAudioFlag("SongWindows", 0);
  RestoreStartSetting = static_cast<int16_t>(ReadAudioFlag("RestoreStart", 0));
  MixerKeyMode = static_cast<int16_t>(ReadSettingsInt(kAudio, "MixerInput", 0));
  MixColumnMode = static_cast<int16_t>(ReadSettingsInt(kAudio, "Leveltype", 0));
  TimingColumnMode = static_cast<int16_t>(ReadSettingsInt(kAudio, "Delaytype", 1));
  SetUndoMemoryBudget(static_cast<int16_t>(ReadSettingsInt(kAudio, "UndoSize", 2)));
  // Both audio rates share the export rate's conversion: the newer key counts if present,
  // otherwise the index under the older key is adjusted.
  PlaybackRateIndex = ReadRateIndex(kAudio, "PlaybackFreq", "PlaybackFrequency");
  RecordRateIndex = ReadRateIndex(kAudio, "RecordFreq", "RecordFrequency");
  ReloadPluginsSetting = static_cast<int16_t>(ReadAudioFlag("ReloadPlugins", 0));
  RestartPreviewSetting = static_cast<int16_t>(ReadAudioFlag("RestartPreview", 0));
  WholeBarPlayback = static_cast<int16_t>(ReadAudioFlag("WholebarPlayback", 0));
  MonoInputs = static_cast<int16_t>(ReadAudioFlag("MonoInputs", 0));
  // The bit depths must be settled before the two FP settings below, which depend on them.
  PlaybackBits = CheckedBits(ReadSettingsInt(kAudio, "PlaybackBits", 16));
  RecordBits = CheckedBits(ReadSettingsInt(kAudio, "RecordBits", 16));
  // The stored FP choice counts only at 32 bits. At any other depth the setting is 0, even if the
  // file holds 1.
  FPPlayback = static_cast<int16_t>(PlaybackBits == 32 ? ReadSettingsInt(kAudio, "FPPlayback", 0) : 0);
  FPRecording = static_cast<int16_t>(RecordBits == 32 ? ReadSettingsInt(kAudio, "FPRecording", 0) : 0);
  PlayPositionMode = static_cast<int16_t>(ReadSettingsInt(kDefaults, "PlayPos", 0));
  TitlePositionMode = static_cast<int16_t>(ReadSettingsInt(kDefaults, "TitlePlayPos", 0));
  char text[16];
  ReadProfileText(SettingsFilePath, kDefaults, "TrackDetails", "", text, sizeof text);
  // Only a text that begins with the digit 0 hides the details; any other text leaves them shown.
  TrackDetailsHidden = text[0] == '0' ? 1 : 0;
}

void SavePreferences() {
  SaveColourSettings();
  for (const PreferenceKey& k : kPreferenceKeys) WriteKey(k);
  // The file holds the opposite of the variable: 0 for hidden and 1 for shown, as
  // LoadStartupPreferences expects.
  WriteIniInt(kDefaults, "TrackDetails", TrackDetailsHidden ? 0 : 1, SettingsFilePath);
}

// The setting is read afresh from the file on each call, so a changed priority takes effect at the
// next call without a restart.
void ApplyProcessPriority(int foreground) {
  // 0 means the system has not been asked yet. Class 3 is one of the two that a three-class system
  // lacks, so getting it proves there are five. The trial may leave the process in class 3 until
  // the final SetClass below.
  if (PriorityClassLevels == 0) PriorityClassLevels = priority_platform::SetClass(3) ? 5 : 3;
  int setting = ReadSettingsInt(kAudio, foreground ? "ForegroundPriority" : "BackgroundPriority", 2);
  int chosen = 2;
  // With only three classes, the in-between settings 1 and 3 both become normal (2). Idle (0) and
  // high (4) exist either way, and an unknown setting counts as normal.
  switch (setting) {
    case 0: chosen = 0; break;
    case 1: chosen = PriorityClassLevels == 5 ? 1 : 2; break;
    case 3: chosen = PriorityClassLevels == 5 ? 3 : 2; break;
    case 4: chosen = 4; break;
    default: chosen = 2; break;
  }
  priority_platform::SetClass(chosen);
  // The worker threads follow the class: in the high class the bar engine runs one step lower.
  static const int kClassValues[5] = {0x40, 0x4000, 0x20, 0x8000, 0x80};  // the system's numbers
  // `chosen` is always 0 to 4 here and so a valid index. Setting 3 passes 0x8000 with five
  // classes, but 0x20 with three.
  SetEnginePriorities(kClassValues[chosen], PriorityClassLevels);
}
