// The Options dialog's plain work: the table of its controls by tab, the state each control
// shows from the preferences, what a change does where the setting is used, and the keys the
// dialog writes itself.
#include "browser/options_dialog.h"

#include <cstdio>
#include <cstring>

#include "app/transport.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "engine/device_config.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "mixer/mixer_windows.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/metronome.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/track_windows.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "songview/navigators.h"
#include "songview/song_view.h"
#include "ui/buttons.h"
#include "ui/drawing.h"
#include "ui/scheme_bitmaps.h"

const char* const OptionsTabNames[OptionsTabCount] = {"Song", "Display", "Edit", "Browser", "Metronome", "Inputs"};
int16_t OptionsTab = 0;
// Null until a dialog is set; ApplySongWindowsOption hides the dialog just when there is one.
WindowHandle OptionsDialogWindow = nullptr;

namespace {

// An entry's position in these lists is the value of its setting, so reordering a list or
// inserting an entry changes the meaning of values already stored. Mouse Preview is the exception,
// as its positions run against the stored value.
const char* const kKeyTypes[] = {"Flats", "Sharps", "Numeric"};
const char* const kScales[] = {"Chromatic", "Major Scale", "Minor Scale", "Blues Scale"};
const char* const kOffOn[] = {"Off", "On"};
const char* const kGridSizes[] = {"Small", "Large", "Auto"};
const char* const kFontWeights[] = {"Normal", "Bold"};
const char* const kShadings[] = {"Auto", "Pitches", "Beats"};
const char* const kSizes[] = {"Small", "Medium", "Large"};
const char* const kNoteBars[] = {"Square", "Circles"};
// Shared by three controls. Single Bar Edit offers the first two entries and leaves out "Auto",
// which is why "Auto" has to stay last.
const char* const kEditModes[] = {"Cursor", "Keypad", "Auto"};
const char* const kPatternModes[] = {"Grid", "Button"};
// Listed in the reverse order of PreviewType: "On" is entry 0 but value 2, and "Off" is entry 2
// but value 0. OptionValue and SaveOptionValue both convert with 2 - x.
const char* const kMousePreview[] = {"On", "File Change Only", "Off"};
const char* const kKnobModes[] = {"Default", "Circ Abs", "Circ Rel", "Linear"};
const char* const kHighlight[] = {"Click", "Hover"};
const char* const kSelect[] = {"Double Click", "Single Click"};
const char* const kIntros[] = {"Off", "1 Bar", "2 Bars"};
const char* const kLevels[] = {"Low", "Medium", "High"};
const char* const kPitches[] = {"High,Low", "Low,High"};
const char* const kDrift[] = {"Off", "+/- 1", "+/- 2", "+/- 3", "+/- 4", "+/- 5"};
const char* const kMixerInputs[] = {"Mouse Only", "PC Keyboard", "Midi Keyboard"};
const char* const kMidiControls[] = {"Absolute", "Relative"};

// N is deduced from the array, so the entry count cannot disagree with the list. A control that
// shows part of a list or fills it elsewhere is written out as a plain OptionControl instead.
template <int N>
constexpr OptionControl OptionComboEntry(int id, int tab, bool now, const char* label, const char* const (&entries)[N]) {
  return {static_cast<int16_t>(id), static_cast<int8_t>(tab), OptionCombo, now, label, entries, N};
}
constexpr OptionControl OptionCheckEntry(int id, int tab, bool now, const char* label) {
  return {static_cast<int16_t>(id), static_cast<int8_t>(tab), OptionCheck, now, label, nullptr, 0};
}
// A button carries no value: OptionValue has no case for the three button ids and gives 0 for
// them.
constexpr OptionControl OptionButtonEntry(int id, int tab, const char* label) {
  return {static_cast<int16_t>(id), static_cast<int8_t>(tab), OptionButton, true, label, nullptr, 0};
}

const char kOptionsDefaults[] = "Defaults";

}  // namespace

// Each control with a value needs a case in OptionValue, and a second one chosen by its flag:
// those marked true are handled in ApplyOptionNow, those marked false in SaveOptionValue. Mixer
// Input is in both, since it takes effect at once and its key is written at the end. The Midi
// Device list has no fixed entries because they depend on the devices present.
const OptionControl OptionControls[] = {
    OptionComboEntry(IdSongKeyType, OptionsTabSong, true, "Song Key Type", kKeyTypes),
    OptionCheckEntry(IdTitleBars, OptionsTabSong, true, "Bars"),
    OptionCheckEntry(IdTitleSeconds, OptionsTabSong, true, "Seconds"),
    OptionCheckEntry(IdSongWindows, OptionsTabSong, false, "Multiple Windows + Playlist"),
    OptionCheckEntry(IdReloadAtStartup, OptionsTabSong, false, "Reload at Startup"),
    OptionCheckEntry(IdFixedSongTempo, OptionsTabSong, true, "Fixed Song Tempo"),
    OptionCheckEntry(IdShowTrackDetails, OptionsTabSong, true, "Show Track Details"),
    OptionComboEntry(IdPcKeyboard, OptionsTabSong, false, "PC Keyboard", kScales),
    OptionCheckEntry(IdCueOnSongStart, OptionsTabSong, false, "Cue on Song Start"),
    OptionComboEntry(IdDefaultNoteLengths, OptionsTabSong, true, "Default Note Lengths", kOffOn),
    OptionComboEntry(IdGridSize, OptionsTabDisplay, true, "Grid Size", kGridSizes),
    OptionComboEntry(IdMenuFont, OptionsTabDisplay, true, "Menu Font", kFontWeights),
    OptionComboEntry(IdMessageFont, OptionsTabDisplay, false, "Message Font", kFontWeights),
    OptionComboEntry(IdNoteShading, OptionsTabDisplay, true, "Note Shading", kShadings),
    OptionComboEntry(IdKeyboardSize, OptionsTabDisplay, true, "Keyboard", kSizes),
    OptionComboEntry(IdSliderBars, OptionsTabDisplay, true, "Slider Bars", kOffOn),
    OptionComboEntry(IdSliderButtons, OptionsTabDisplay, true, "Slider Buttons", kOffOn),
    OptionCheckEntry(IdShowToolTips, OptionsTabDisplay, false, "Show ToolTips"),
    OptionComboEntry(IdNoteBars, OptionsTabDisplay, true, "Note Bars", kNoteBars),
    OptionCheckEntry(IdShowFunctionKeys, OptionsTabDisplay, true, "Show Function Keys"),
    OptionComboEntry(IdTrackSettingsEdit, OptionsTabEdit, false, "Track Settings", kEditModes),
    OptionComboEntry(IdEffectsLevelsEdit, OptionsTabEdit, false, "Effects Levels", kEditModes),
    OptionControl{IdSingleBarEdit, OptionsTabEdit, OptionCombo, false, "Single Bar Edit", kEditModes, 2},
    OptionComboEntry(IdOneBarPattern, OptionsTabEdit, true, "1 Bar Pattern", kPatternModes),
    OptionComboEntry(IdMousePreview, OptionsTabEdit, false, "Mouse Preview", kMousePreview),
    OptionComboEntry(IdVstKnobMode, OptionsTabEdit, false, "VST Knob Mode", kKnobModes),
    OptionComboEntry(IdFileExtensions, OptionsTabBrowser, false, "File Extensions", kOffOn),
    OptionComboEntry(IdFileInfoTips, OptionsTabBrowser, false, "File Info Tips", kOffOn),
    OptionComboEntry(IdFileHighlight, OptionsTabBrowser, false, "File Highlight", kHighlight),
    OptionComboEntry(IdFileSelect, OptionsTabBrowser, false, "File Select", kSelect),
    OptionComboEntry(IdNoteRecordingIntro, OptionsTabMetronome, false, "Note Recording Intro", kIntros),
    OptionComboEntry(IdAudioRecordingIntro, OptionsTabMetronome, false, "Audio Recording Intro", kIntros),
    OptionComboEntry(IdMetronomeLevel, OptionsTabMetronome, true, "Metronome Level", kLevels),
    OptionComboEntry(IdMetronomePitch, OptionsTabMetronome, true, "Metronome Pitch", kPitches),
    OptionButtonEntry(IdMetronomeSound, OptionsTabMetronome, "Metronome Sound..."),
    OptionControl{IdMidiDevice, OptionsTabInputs, OptionCombo, true, "Midi Device", nullptr, 0},
    OptionCheckEntry(IdVelocitySensitive, OptionsTabInputs, false, "Velocity Sensitive"),
    OptionButtonEntry(IdCentreNote, OptionsTabInputs, "Centre Note"),
    OptionButtonEntry(IdStartNote, OptionsTabInputs, "Start Note"),
    OptionComboEntry(IdControllerDrift, OptionsTabInputs, false, "Controller Drift", kDrift),
    OptionComboEntry(IdMixerInput, OptionsTabInputs, true, "Mixer Input", kMixerInputs),
    OptionComboEntry(IdMixerMidiControls, OptionsTabInputs, false, "Mixer Midi Controls", kMidiControls),
};
const int OptionControlCount = static_cast<int>(sizeof OptionControls / sizeof OptionControls[0]);

// Gives null for an id that is not in the table, so callers must test the result.
const OptionControl* FindOptionControl(int id) {
  for (const OptionControl& c : OptionControls)
    if (c.id == id) return &c;
  return nullptr;
}

// Start Note belongs to mixer input mode 2, "Midi Keyboard". ApplyOptionNow changes that mode
// while the dialog is open, so the answer for this control can change without a change of tab.
bool OptionShown(const OptionControl& c) {
  if (c.tab != OptionsTab) return false;
  if (c.id == IdStartNote) return MixerKeyMode == 2;
  return true;
}

// Topic 148 is skipped: tab 0 gives 147, tab 1 gives 149 and tab 5 gives 153.
int OptionsHelpTopic(int tab) { return tab <= 0 ? 147 : 148 + tab; }

// ---- What each control shows ------------------------------------------------------------------

int OptionValue(int id) {
  // Combo boxes get an entry index and check boxes 0 or 1. Settings kept as flags are reduced to 0
  // or 1, so that any non-zero value selects the second entry.
  switch (id) {
    case IdSongKeyType: return SongSettings.KeyType;
    // The two title check boxes share one setting, bit 1 for bars and bit 2 for seconds; a value
    // of 3 ticks both.
    case IdTitleBars: return (TitlePositionMode & 1) ? 1 : 0;
    case IdTitleSeconds: return (TitlePositionMode & 2) ? 1 : 0;
    case IdSongWindows: return SongWindowsMode ? 1 : 0;
    case IdReloadAtStartup: return RestoreStartSetting ? 1 : 0;
    case IdFixedSongTempo: return SongHead.FixedTempoFlag ? 1 : 0;
    // The variable says hidden while the check box says shown, hence the inversion.
    case IdShowTrackDetails: return TrackDetailsHidden ? 0 : 1;
    case IdPcKeyboard: return PCKeyboardSetting;
    case IdCueOnSongStart: return CueSongSetting ? 1 : 0;
    case IdDefaultNoteLengths: return NoteLengthsSetting ? 1 : 0;
    case IdGridSize: return GridTypeSetting;
    case IdMenuFont: return MenuBold ? 1 : 0;
    case IdMessageFont: return MessageBold ? 1 : 0;
    case IdNoteShading: return NoteShadingSetting;
    case IdKeyboardSize: return KeyboardSize;
    case IdSliderBars: return SliderBarSetting ? 1 : 0;
    case IdSliderButtons: return SliderButtonSetting ? 1 : 0;
    case IdShowToolTips: return ToolTipsSetting ? 1 : 0;
    case IdNoteBars: return NoteShapeSetting ? 1 : 0;
    case IdShowFunctionKeys: return ShowFunctionKeys ? 1 : 0;
    case IdTrackSettingsEdit: return KeypadSetting;
    case IdEffectsLevelsEdit: return FxEditMode;
    case IdSingleBarEdit: return SbEditMode;
    case IdOneBarPattern: return PButtonSetting ? 1 : 0;
    case IdMousePreview: return 2 - PreviewType;
    case IdVstKnobMode: return VstKnobModeSetting;
    case IdFileExtensions: return BrowserExtSetting ? 1 : 0;
    case IdFileInfoTips: return BrowserTipsSetting ? 1 : 0;
    case IdFileHighlight: return BrowserHoverSetting ? 1 : 0;
    case IdFileSelect: return BrowserSClickSetting ? 1 : 0;
    case IdNoteRecordingIntro: return IntroSetting;
    case IdAudioRecordingIntro: return AudioIntro;
    case IdMetronomeLevel: return MetronomeLevelSetting;
    case IdMetronomePitch: return MetronomePitchSetting;
    case IdMidiDevice: return MidiDeviceEntry();
    case IdVelocitySensitive: return KeyboardVelocity ? 1 : 0;
    case IdControllerDrift: return ControllerDriftSetting;
    case IdMixerInput: return MixerKeyMode;
    case IdMixerMidiControls: return MixerMidiRelative ? 1 : 0;
    default: return 0;
  }
}

// ---- Changes that take effect at once -----------------------------------------------------------

namespace {

int16_t OptionValue16(int value) { return static_cast<int16_t>(value); }

// The metronome sounds are made again from the current settings while the mixer is held.
void ReloadMetronomeSounds() {
  // Between the free and the load the old sounds are gone, so the mixer thread must not reach
  // them. Keep both calls inside the lock.
  LockWorkerThread(MixerThread);
  FreeMetronomeSounds();
  LoadMetronomeSounds();
  UnlockWorkerThread(MixerThread);
}

// Only when leaving the multisample set's editing is not cancelled (it asks to save the set).
void ChangeOptionGridSize(int value) {
  // A cancelled close returns before anything else is shut and leaves the grid size unchanged.
  // ApplyOptionNow then reports the old value.
  if (!CloseKeyboardWindow(1)) return;
  // These windows close while the old grid size is still in force. The setting changes after that,
  // and the main window is laid out last.
  CloseTrackWindows(-1);
  CloseSongOverview();
  CloseWaveEditor();
  CloseBrowserPanes();
  GridTypeSetting = OptionValue16(value);
  LayoutMainWindow(1);
}

void ChangeOptionSliders(int id, int value) {
  CloseAllMixerWindows();
  if (id == IdSliderBars)
    SliderBarSetting = OptionValue16(value);
  else
    SliderButtonSetting = OptionValue16(value);
  // The reload has to come after the setting is changed. When no bitmaps are loaded yet there is
  // nothing to replace.
  if (BitmapsLoaded) {
    FreeSchemeBitmaps();
    LoadControlBitmaps();
  }
  options_platform::RepaintMainWindow();
}

}  // namespace

// Returns the value in force afterwards, which may differ from the one asked for when a change is
// cancelled or refused. A caller that shows the result keeps the control in step with the setting.
int ApplyOptionNow(int id, int value) {
  switch (id) {
    case IdSongKeyType:
      // A value outside the three key types becomes 0, "Flats".
      SongSettings.KeyType = OptionValue16(value < 0 || value > 2 ? 0 : value);
      WriteSongDefaults(2);
      WriteSongDefaults(3);
      RefreshNoteWindow();
      options_platform::RepaintMainWindow();
      break;
    case IdTitleBars:
    case IdTitleSeconds: {
      const int bit = id == IdTitleBars ? 1 : 2;
      // Changes one bit and keeps the other. With a mode of 3, clearing the bars box gives 3 & ~1
      // = 2, so the seconds remain.
      TitlePositionMode = OptionValue16(value ? (TitlePositionMode | bit) : (TitlePositionMode & ~bit));
      WriteIniInt(kOptionsDefaults, "TitlePlayPos", TitlePositionMode, SettingsFilePath);
      UpdateMainTitle(-1);
      break;
    }
    case IdFixedSongTempo:
      return SetFixedSongTempo(value);
    case IdShowTrackDetails:
      // One side means shown and the other hidden, so equal truth values mean that the state is
      // not yet the one asked for. Asking to show (1) while hidden (1) toggles; asking to show
      // while already shown (1 and 0) does nothing.
      if ((value != 0) == (TrackDetailsHidden != 0)) ToggleTrackDetails();
      return TrackDetailsHidden ? 0 : 1;
    case IdDefaultNoteLengths:
      NoteLengthsSetting = OptionValue16(value);
      break;
    case IdGridSize:
      // Choosing the same size again would otherwise close the open windows for no change.
      if (value != GridTypeSetting) ChangeOptionGridSize(value);
      break;
    case IdMenuFont:
      MenuBold = OptionValue16(value);
      WriteIniInt(kOptionsDefaults, "MenuBold", MenuBold, SettingsFilePath);
      options_platform::RebuildMenuBar();
      break;
    case IdNoteShading:
      NoteShadingSetting = OptionValue16(value);
      RefreshNoteWindow();
      break;
    case IdKeyboardSize:
      KeyboardSize = OptionValue16(value);
      CloseKeyboardWindow(1);
      break;
    case IdSliderBars:
    case IdSliderButtons:
      // As with the grid size, choosing the current entry again must not close the mixer windows.
      if (value != OptionValue(id)) ChangeOptionSliders(id, value);
      break;
    case IdNoteBars:
      NoteShapeSetting = OptionValue16(value);
      options_platform::RepaintMainWindow();
      RedrawMixerSlot(3);
      break;
    case IdShowFunctionKeys:
      ShowFunctionKeys = OptionValue16(value ? 1 : 0);
      DrawOptionBar(nullptr, 0);
      break;
    case IdOneBarPattern:
      PButtonSetting = OptionValue16(value);
      options_platform::RepaintMainWindow();
      break;
    case IdMetronomeLevel:
    case IdMetronomePitch:
      if (id == IdMetronomeLevel)
        MetronomeLevelSetting = OptionValue16(value);
      else
        MetronomePitchSetting = OptionValue16(value);
      ReloadMetronomeSounds();
      break;
    case IdMidiDevice:
      // An entry out of range is ignored, so the answer is worked out again from the device state
      // instead of echoing the value.
      ChooseMidiInputDevice(value);
      return MidiDeviceEntry();
    case IdMixerInput:
      MixerKeyMode = OptionValue16(value);
      break;
    default:
      break;
  }
  // Reads the setting back instead of returning the argument, so a grid change that was cancelled
  // yields the old size.
  return OptionValue(id);
}

// ---- Values read when the dialog closes ---------------------------------------------------------

void SaveOptionValue(int id, int value) {
  // Cases with a write call store their key here, while the others just set the variable. Ids
  // without a case are ignored, so passing a control that was already applied does no harm.
  switch (id) {
    case IdSongWindows:
      ApplySongWindowsOption(value);
      break;
    case IdReloadAtStartup:
      RestoreStartSetting = OptionValue16(value);
      WriteAudioSetting("RestoreStart", RestoreStartSetting);
      break;
    case IdPcKeyboard: PCKeyboardSetting = OptionValue16(value); break;
    case IdCueOnSongStart: CueSongSetting = OptionValue16(value); break;
    case IdMessageFont:
      MessageBold = OptionValue16(value);
      WriteIniInt(kOptionsDefaults, "MessageBold", MessageBold, SettingsFilePath);
      break;
    case IdShowToolTips:
      ToolTipsSetting = OptionValue16(value);
      WriteAudioSetting("ToolTips", ToolTipsSetting);
      break;
    case IdTrackSettingsEdit:
      KeypadSetting = OptionValue16(value);
      WriteAudioSetting("Keypad", KeypadSetting);
      break;
    case IdEffectsLevelsEdit:
      FxEditMode = OptionValue16(value);
      WriteAudioSetting("FXEdit", FxEditMode);
      break;
    case IdSingleBarEdit:
      SbEditMode = OptionValue16(value);
      WriteAudioSetting("SBEdit", SbEditMode);
      break;
    // Inverse of the conversion in OptionValue: entry 0, "On", is stored as 2.
    case IdMousePreview: PreviewType = OptionValue16(2 - value); break;
    case IdVstKnobMode: VstKnobModeSetting = OptionValue16(value); break;
    case IdFileExtensions: BrowserExtSetting = OptionValue16(value); break;
    case IdFileInfoTips: BrowserTipsSetting = OptionValue16(value); break;
    case IdFileHighlight: BrowserHoverSetting = OptionValue16(value); break;
    case IdFileSelect: BrowserSClickSetting = OptionValue16(value); break;
    case IdNoteRecordingIntro: IntroSetting = OptionValue16(value); break;
    case IdAudioRecordingIntro: AudioIntro = OptionValue16(value); break;
    case IdVelocitySensitive:
      KeyboardVelocity = value ? 1 : 0;
      WriteMidiSetting("KeyboardVelocity", KeyboardVelocity);
      break;
    case IdControllerDrift: ControllerDriftSetting = OptionValue16(value); break;
    // The value passed in is not used, because ApplyOptionNow has already put the mode into
    // MixerKeyMode. What remains is to write its key.
    case IdMixerInput: WriteAudioSetting("MixerInput", MixerKeyMode); break;
    case IdMixerMidiControls: MixerMidiRelative = OptionValue16(value); break;
    default: break;
  }
}

// ---- Fixed Song Tempo ---------------------------------------------------------------------------

int SetFixedSongTempo(int on) {
  // Without a bar grid the flag still changes, but there are no tempo cells to read or write.
  const bool hasGrid = BarGrid != nullptr && SongHead.BarCount > 0;
  if (!on) {
    SongHead.FixedTempoFlag = 0;
    // Once the tempo is no longer fixed it comes from the grid, so bar 0 is given the song's tempo
    // as its starting point.
    if (hasGrid) GridRow(0)[GridTempoCell] = static_cast<int16_t>(SongSettings.SongTempo);
  } else if (!SongHead.FixedTempoFlag) {
    bool changes = false;
    // A cell of 0 means no tempo change. Bar 0 is left out because its cell holds the starting
    // tempo, which is no reason to ask the user. The search stops at the first change found.
    for (int b = 1; hasGrid && b < SongHead.BarCount && !changes; ++b) changes = GridRow(b)[GridTempoCell] != 0;
    // The question appears just when there is something to lose. Any answer but yes leaves the
    // flag and the grid untouched and returns 0, so the check box can be cleared again.
    if (changes &&
        ShowAppMessage(MainWindow, "This will reset any existing tempo changes in this song.\r\n\r\nDo you want to continue?",
                       "Song Tempo", MessageYesNo | MessageIconExclamation) != AnswerYes) {
      CloseNavigators(3);
      options_platform::RepaintMainWindow();
      return 0;
    }
    // Clears bar 0 as well, unlike the search above, so that no cell competes with the fixed
    // tempo.
    for (int b = 0; hasGrid && b < SongHead.BarCount; ++b) GridRow(b)[GridTempoCell] = 0;
    SongHead.FixedTempoFlag = 1;
    if (changes) MarkSongModified();
  }
  CloseNavigators(3);
  DrawOptionBar(nullptr, 0);
  options_platform::RepaintMainWindow();
  return SongHead.FixedTempoFlag ? 1 : 0;
}

// ---- Multiple Windows + Playlist -------------------------------------------------------------

int ApplySongWindowsOption(int on) {
  // Songs have to be closed just when the option is being turned off with more than one open. In
  // other cases the function goes straight to storing the setting.
  if (!on && SongWindowsMode && OpenSongTable && OpenSongCount > 1) {
    if (OptionsDialogWindow) options_platform::HideDialog();
    // Every other modified song is offered for saving, each made current first.
    for (int i = 1; i < OpenSongCount; ++i) {
      if (!OpenSongTable[i].modified) continue;
      // AskSaveModifiedSong is given no song and works on the current one, hence the switch before
      // it. Song 0 is not asked about because it is the one that stays open.
      SwitchSong(i);
      if (AskSaveModifiedSong() == 1) {
        SwitchSong(0);
        return SongWindowsMode;  // cancelled: the option stays on
      }
    }
    // Song 0 has to be current before the next call, which drops every song but the current one.
    // If the switch is refused, nothing is dropped and the option keeps its value.
    if (CurrentSongIndex != 0 && !SwitchSong(0)) return SongWindowsMode;
    KeepOnlyCurrentSong();
  }
  // Compared before the setting is overwritten, and as truth values, so that 1 and another
  // non-zero value do not count as a change.
  const bool changed = (on != 0) != (SongWindowsMode != 0);
  SongWindowsMode = on ? 1 : 0;
  WriteAudioSetting("SongWindows", SongWindowsMode);
  if (changed) options_platform::RebuildMenuBar();  // the Window menu depends on it
  return SongWindowsMode;
}

// ---- MIDI input -----------------------------------------------------------------------------

int MidiDeviceEntry() {
  // Entry 0 stands for no device. It also covers a stored index beyond the devices now present,
  // for example after one was unplugged. Device 2 is shown as entry 3.
  if (!MidiKeyboardOn || MidiInputDevice < 0 || MidiInputDevice >= AudioDevices.midiInCount) return 0;
  return MidiInputDevice + 1;
}

void ChooseMidiInputDevice(int entry) {
  // Entries are one higher than device indexes, so an entry equal to the device count is the last
  // device and still valid. Choosing the current entry again returns here and does not interrupt
  // playback.
  if (entry < 0 || entry > AudioDevices.midiInCount || entry == MidiDeviceEntry()) return;
  // Playback stops and the old input closes while the variables still describe it; the new choice
  // is set afterwards and then opened.
  StopPlay(1);
  CloseMidiInput();
  if (entry == 0) {
    MidiKeyboardOn = 0;
    MidiInputEnabled = 0;
    MidiInputDevice = NoDeviceIndex;
  } else {
    MidiKeyboardOn = 1;
    MidiInputEnabled = 1;
    MidiInputDevice = entry - 1;
  }
  WriteMidiSetting("Keyboard", MidiKeyboardOn);
  OpenMidiInput();
  WriteMidiSetting("DeviceIn", MidiInputDevice);
}

// ---- The buttons ---------------------------------------------------------------------------

void GetMetronomeFile(char* out, size_t size) {
  // The default path is joined without a separator, so ProgramFolder must end in one. It is used
  // when the settings file has no "Metronome" entry.
  char def[300];
  std::snprintf(def, sizeof def, "%sExamples\\bongo.wav", ProgramFolder);
  ReadProfileText(SettingsFilePath, kOptionsDefaults, "Metronome", def, out, static_cast<int>(size));
}

void MetronomeButtonText(char* out, size_t size) {
  char file[300];
  GetMetronomeFile(file, sizeof file);
  // A file that was chosen earlier and has since been deleted or moved is shown as "<None>" too.
  if (!file[0] || !FileExists(file)) {
    std::snprintf(out, size, "<None>");
    return;
  }
  char name[300];
  GetFileNamePart(name, file, 0, sizeof name);
  std::snprintf(out, size, "%s...", name);
}

void ChooseMetronomeSound() {
  // A result of zero or less means that no file was chosen, and the present sound stays.
  if (RunFileDialog(FileDialogMetronome, 0, OptionsDialogWindow, 1) <= 0) return;
  // Stored before the reload, which is given no path of its own.
  WriteProfileText(SettingsFilePath, kOptionsDefaults, "Metronome", ChosenFilePath);
  ReloadMetronomeSounds();
}

void CentreNoteButtonText(char* out, size_t size) {
  char name[16];
  // A higher offset gives a lower centre note: offset 0 names note 36 and offset -12 names note
  // 48.
  FormatNoteName(36 - KeyboardOffsetSetting, name, sizeof name, 0);
  // The names are padded for the note window's columns.
  const char* start = name;
  while (*start == ' ') ++start;
  // The trailing blanks are not cut from the buffer; the precision in the format below limits the
  // output to n characters.
  size_t n = std::strlen(start);
  while (n > 0 && start[n - 1] == ' ') --n;
  std::snprintf(out, size, "Centre Note - %.*s", static_cast<int>(n), start);
}

void StartNoteButtonText(char* out, size_t size) {
  // Whole-number division gives the octave: a base note of 60 gives (60 - 24) / 12 = 3, shown as
  // "C3".
  std::snprintf(out, size, "Start Note - C%d", (MixerBaseNote - 24) / 12);
}
