// The Options dialog's plain work: its controls by tab with their entries, each control's effect
// on the preference it stands for and the key that keeps it, Fixed Song Tempo with and without
// tempo changes, the MIDI input device, the button captions, and turning song windows off with
// several songs open.
#include <gtest/gtest.h>

#include <cstdio>

#include "midi/midi_input.h"
#include "midi/midi_input_device.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/preferences_file.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "base/settings_store.h"
#include "browser/options_dialog.h"
#include "engine/device_config.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"
#include "ui/buttons.h"

namespace {

// Exercises the options logic without opening the dialog: a test sets preference globals, calls
// ApplyOptionNow, SaveOptionValue or ApplySongWindowsOption, then compares the global, the value
// OptionValue gives back and the text in the settings file. Message boxes are diverted to a hook
// that records their texts and takes its answers from a queue. Both lists are shared by the whole
// file, so the fixture empties them before each test. The song window tests also swap in a
// temporary program folder and an in-memory registry, and put the old state back afterwards.
std::vector<std::string> g_optionMessages;
std::vector<int> g_optionAnswers;  // answered in turn; then No (OK for OK-only messages)

// Takes the front answer off the queue, so a test lists its answers in the order the questions
// come. With the queue empty, an OK-only message gets OK and any other gets No, so a question the
// test did not foresee is declined instead of waiting for a user.
int AnswerOptionMessage(const char* text, const char*, unsigned type) {
  g_optionMessages.push_back(text ? text : "");
  if (!g_optionAnswers.empty()) {
    const int answer = g_optionAnswers.front();
    g_optionAnswers.erase(g_optionAnswers.begin());
    return answer;
  }
  // The low four bits of the type hold the set of buttons; icon and other flags lie above them and
  // must be masked off before the comparison.
  return (type & 0xF) == MessageOk ? AnswerOk : AnswerNo;
}

std::string Ini(const char* section, const char* key) {
  char text[300];
  ReadProfileText(SettingsFilePath, section, key, "<none>", text, sizeof text);
  return text;
}

class OptionsFixture : public corvina_test::SongFixture {
 protected:
  // The base fixture goes first and the hook is installed after the queues are emptied, so a
  // message left by an earlier test cannot be counted in this one. OptionsTab is a global that one
  // of the tests changes, hence the reset.
  void SetUp() override {
    SongFixture::SetUp();
    g_optionMessages.clear();
    g_optionAnswers.clear();
    SetMessageAnswerHook(AnswerOptionMessage);
    OptionsTab = 0;
  }
  void TearDown() override {
    // The hook comes off before the base fixture tears down, in the reverse order of SetUp.
    SetMessageAnswerHook(nullptr);
    SongFixture::TearDown();
  }
};

// Checks the control table itself: ids must be unique, tabs in range, and the lookup must return
// the very row of the table, not a copy. A new control means changing the expected count of its
// tab below.
TEST(OptionsTable, EveryControlHasOneTabAndTheEntriesItShows) {
  std::set<int> ids;
  int perTab[OptionsTabCount] = {};
  for (int i = 0; i < OptionControlCount; ++i) {
    const OptionControl& c = OptionControls[i];
    EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    // These two stop the test instead of just noting a failure, because the tab is used as an
    // index into perTab right after.
    ASSERT_GE(c.tab, 0);
    ASSERT_LT(c.tab, OptionsTabCount);
    ++perTab[c.tab];
    EXPECT_EQ(FindOptionControl(c.id), &c);
  }
  // Controls counted by tab, in tab order; together they make 42.
  EXPECT_EQ(std::vector<int>(perTab, perTab + OptionsTabCount), (std::vector<int>{10, 10, 6, 4, 5, 7}));
  EXPECT_EQ(FindOptionControl(1080), nullptr);
  struct Case {
    int id;
    std::vector<std::string> entries;
  } cases[] = {
      {IdSongKeyType, {"Flats", "Sharps", "Numeric"}},
      {IdPcKeyboard, {"Chromatic", "Major Scale", "Minor Scale", "Blues Scale"}},
      {IdSingleBarEdit, {"Cursor", "Keypad"}},
      {IdMousePreview, {"On", "File Change Only", "Off"}},
      {IdVstKnobMode, {"Default", "Circ Abs", "Circ Rel", "Linear"}},
      {IdFileSelect, {"Double Click", "Single Click"}},
      {IdMetronomePitch, {"High,Low", "Low,High"}},
      {IdControllerDrift, {"Off", "+/- 1", "+/- 2", "+/- 3", "+/- 4", "+/- 5"}},
      {IdMixerInput, {"Mouse Only", "PC Keyboard", "Midi Keyboard"}},
  };
  for (const Case& c : cases) {
    const OptionControl* control = FindOptionControl(c.id);
    ASSERT_NE(control, nullptr);
    // Copied into strings so that the comparison is by text and not by pointer.
    std::vector<std::string> entries(control->entries, control->entries + control->entryCount);
    EXPECT_EQ(entries, c.entries) << c.id;
  }
  EXPECT_EQ(OptionsHelpTopic(0), 147);
  EXPECT_EQ(OptionsHelpTopic(3), 151);
}

// A control applied at once: the setting takes the value, and where the dialog keeps the key
// itself the settings file holds it.
TEST_F(OptionsFixture, ControlsAppliedAtOnceChangeTheirSettings) {
  // The value is what the control hands over, the expected number is what the setting must hold
  // afterwards. OptionValue then has to turn the setting back into the control's value.
  struct Case {
    int id, value;
    int16_t* setting;
    int expected;
  } cases[] = {
      {IdDefaultNoteLengths, 0, &NoteLengthsSetting, 0},
      {IdNoteShading, 2, &NoteShadingSetting, 2},
      {IdKeyboardSize, 1, &KeyboardSize, 1},
      {IdNoteBars, 1, &NoteShapeSetting, 1},
      {IdShowFunctionKeys, 1, &ShowFunctionKeys, 1},
      {IdOneBarPattern, 1, &PButtonSetting, 1},
      {IdMetronomeLevel, 2, &MetronomeLevelSetting, 2},
      {IdMetronomePitch, 1, &MetronomePitchSetting, 1},
      {IdMixerInput, 2, &MixerKeyMode, 2},
      {IdMenuFont, 1, &MenuBold, 1},
      {IdGridSize, 0, &GridTypeSetting, 0},
      {IdSliderBars, 0, &SliderBarSetting, 0},
  };
  // Each setting starts from a number other than the expected one: 1 where 0 is expected, else 0.
  // A call that does nothing therefore fails.
  for (const Case& c : cases) {
    *c.setting = static_cast<int16_t>(c.expected == 0 ? 1 : 0);
    // The return value is the state now in force, not an echo of the request; the Fixed Song Tempo
    // tests below show the two differing.
    EXPECT_EQ(ApplyOptionNow(c.id, c.value), c.value) << c.id;
    EXPECT_EQ(*c.setting, c.expected) << c.id;
    EXPECT_EQ(OptionValue(c.id), c.value) << c.id;
  }
  EXPECT_EQ(Ini("Defaults", "MenuBold"), "1");
}

// Two check boxes share one setting: bars is bit 0 and seconds is bit 1. Ticking seconds gives 2,
// ticking bars as well gives 3, and clearing seconds leaves 1. Each box must change its own bit
// alone, and the file keeps the combined number.
TEST_F(OptionsFixture, TheTitleDisplayBitsAndTheKeyTypeAreKept) {
  TitlePositionMode = 0;
  ApplyOptionNow(IdTitleSeconds, 1);
  EXPECT_EQ(TitlePositionMode, 2);
  ApplyOptionNow(IdTitleBars, 1);
  EXPECT_EQ(TitlePositionMode, 3);
  ApplyOptionNow(IdTitleSeconds, 0);
  EXPECT_EQ(TitlePositionMode, 1);
  EXPECT_EQ(Ini("Defaults", "TitlePlayPos"), "1");
  EXPECT_EQ(OptionValue(IdTitleBars), 1);
  EXPECT_EQ(OptionValue(IdTitleSeconds), 0);
  ApplyOptionNow(IdSongKeyType, 1);
  EXPECT_EQ(SongSettings.KeyType, 1);
  EXPECT_EQ(Ini("Defaults", "KeyType"), "1");
}

// The controls read at close: the setting, and the key the dialog writes itself.
TEST_F(OptionsFixture, ControlsReadAtCloseAreKept) {
  // A null section and key mean that the settings file is not checked for that row. Value and
  // expected differ for IdMousePreview, whose list runs against its setting: entry 0, "On", is
  // stored as 2 and entry 2, "Off", as 0.
  struct Case {
    int id, value;
    int16_t* setting;
    int expected;
    const char* section;
    const char* key;
  } cases[] = {
      {IdReloadAtStartup, 1, &RestoreStartSetting, 1, "Audio", "RestoreStart"},
      {IdMessageFont, 1, &MessageBold, 1, "Defaults", "MessageBold"},
      {IdShowToolTips, 0, &ToolTipsSetting, 0, "Audio", "ToolTips"},
      {IdTrackSettingsEdit, 2, &KeypadSetting, 2, "Audio", "Keypad"},
      {IdEffectsLevelsEdit, 0, &FxEditMode, 0, "Audio", "FXEdit"},
      {IdSingleBarEdit, 1, &SbEditMode, 1, "Audio", "SBEdit"},
      {IdMousePreview, 0, &PreviewType, 2, nullptr, nullptr},
      {IdMousePreview, 2, &PreviewType, 0, nullptr, nullptr},
      {IdPcKeyboard, 3, &PCKeyboardSetting, 3, nullptr, nullptr},
      {IdCueOnSongStart, 1, &CueSongSetting, 1, nullptr, nullptr},
      {IdVstKnobMode, 3, &VstKnobModeSetting, 3, nullptr, nullptr},
      {IdFileExtensions, 1, &BrowserExtSetting, 1, nullptr, nullptr},
      {IdFileInfoTips, 1, &BrowserTipsSetting, 1, nullptr, nullptr},
      {IdFileHighlight, 1, &BrowserHoverSetting, 1, nullptr, nullptr},
      {IdFileSelect, 1, &BrowserSClickSetting, 1, nullptr, nullptr},
      {IdNoteRecordingIntro, 2, &IntroSetting, 2, nullptr, nullptr},
      {IdAudioRecordingIntro, 1, &AudioIntro, 1, nullptr, nullptr},
      {IdControllerDrift, 4, &ControllerDriftSetting, 4, nullptr, nullptr},
      {IdMixerMidiControls, 1, &MixerMidiRelative, 1, nullptr, nullptr},
  };
  // Starts from -1, which no row expects, so each save has to write its setting. The file is
  // compared with the stored number, not with the list entry.
  for (const Case& c : cases) {
    *c.setting = -1;
    SaveOptionValue(c.id, c.value);
    EXPECT_EQ(*c.setting, c.expected) << c.id;
    EXPECT_EQ(OptionValue(c.id), c.value) << c.id;
    if (c.key) EXPECT_EQ(Ini(c.section, c.key), std::to_string(c.expected)) << c.key;
  }
  KeyboardVelocity = 0;
  SaveOptionValue(IdVelocitySensitive, 1);
  EXPECT_EQ(KeyboardVelocity, 1);
  EXPECT_EQ(Ini("MIDI", "KeyboardVelocity"), "1");
  // The setting already holds 2 here, and the save must still leave the key in the file; an early
  // exit for an unchanged value would break this.
  MixerKeyMode = 2;
  SaveOptionValue(IdMixerInput, 2);
  EXPECT_EQ(Ini("Audio", "MixerInput"), "2");
}

// The values saved with all preferences at exit come back at the next start.
TEST_F(OptionsFixture, ChangedOptionsSurviveARestart) {
  ApplyOptionNow(IdShowFunctionKeys, 1);
  ApplyOptionNow(IdNoteBars, 1);
  SaveOptionValue(IdVstKnobMode, 2);
  SaveOptionValue(IdFileSelect, 1);
  SavePreferences();
  // Clearing the globals stands for a new start. All four expected values are other than 0, so
  // they can come back through LoadPreferences alone.
  ShowFunctionKeys = 0;
  NoteShapeSetting = 0;
  VstKnobModeSetting = 0;
  BrowserSClickSetting = 0;
  LoadPreferences();
  EXPECT_EQ(ShowFunctionKeys, 1);
  EXPECT_EQ(NoteShapeSetting, 1);
  EXPECT_EQ(VstKnobModeSetting, 2);
  EXPECT_EQ(BrowserSClickSetting, 1);
  ShowFunctionKeys = 0;
}

// ---- Fixed Song Tempo ---------------------------------------------------------------------------

TEST_F(OptionsFixture, FixedTempoOffStoresTheSongTempoInTheFirstBar) {
  // With the flag off the first bar's tempo cell has to carry the song's tempo, so 13550 is copied
  // from SongTempo into row 0. No question is asked.
  ResizeBarGrid(4, false);
  SongHead.FixedTempoFlag = 1;
  SongSettings.SongTempo = 13550;
  EXPECT_EQ(ApplyOptionNow(IdFixedSongTempo, 0), 0);
  EXPECT_EQ(SongHead.FixedTempoFlag, 0);
  EXPECT_EQ(GridRow(0)[GridTempoCell], 13550);
  EXPECT_TRUE(g_optionMessages.empty());
}

// Row 0 does not count as a tempo change, so its 12000 raises no question, yet it is cleared to 0
// together with the rest.
TEST_F(OptionsFixture, FixedTempoOnWithoutTempoChangesAsksNothing) {
  ResizeBarGrid(4, false);
  SongHead.FixedTempoFlag = 0;
  GridRow(0)[GridTempoCell] = 12000;  // the first bar's own tempo is no change
  EXPECT_EQ(ApplyOptionNow(IdFixedSongTempo, 1), 1);
  EXPECT_EQ(SongHead.FixedTempoFlag, 1);
  EXPECT_TRUE(g_optionMessages.empty());
  EXPECT_EQ(GridRow(0)[GridTempoCell], 0);
}

// A tempo in a later bar, here 9000 in row 2, would be lost, so the user is asked first. After No
// the call returns 0 though 1 was requested, and both flag and cell are untouched. After Yes the
// flag is 1 and the cell 0.
TEST_F(OptionsFixture, FixedTempoOnAsksBeforeItClearsTempoChanges) {
  ResizeBarGrid(4, false);
  SongHead.FixedTempoFlag = 0;
  GridRow(2)[GridTempoCell] = 9000;
  g_optionAnswers = {AnswerNo};
  EXPECT_EQ(ApplyOptionNow(IdFixedSongTempo, 1), 0) << "No leaves the option off";
  EXPECT_EQ(SongHead.FixedTempoFlag, 0);
  EXPECT_EQ(GridRow(2)[GridTempoCell], 9000);
  ASSERT_EQ(g_optionMessages.size(), 1u);
  EXPECT_EQ(g_optionMessages[0], "This will reset any existing tempo changes in this song.\r\n\r\nDo you want to continue?");
  g_optionAnswers = {AnswerYes};
  EXPECT_EQ(ApplyOptionNow(IdFixedSongTempo, 1), 1);
  EXPECT_EQ(SongHead.FixedTempoFlag, 1);
  EXPECT_EQ(GridRow(2)[GridTempoCell], 0);
}

// ---- MIDI input and the buttons ----------------------------------------------------------------

// Two input devices that open, as a machine with a MIDI keyboard has them.
const MidiInDeviceCalls kTwoInputs = {
    [] { return 2; },
    [](int, char* out, size_t size) { return std::snprintf(out, size, "Keys") > 0; },
    [](int device, WindowHandle, uintptr_t* handle, char*, size_t) {
      *handle = static_cast<uintptr_t>(device + 1);
      // Device 0 has been given handle 1 and device 1 handle 2, so no handle is zero; the 0
      // returned here lets the open count as done.
      return 0;
    },
    [](uintptr_t) {},
    [](uintptr_t) {},
    [](uintptr_t) {},
    [](uintptr_t) {},
    [](uintptr_t, void*, uint8_t*, uint32_t) { return true; },
    [](const void*) { return 0u; },
    [](uintptr_t, void*) {},
};

// Entry 0 of the list is <None> and entry n is device n - 1, so choosing entry 2 selects device 1.
// The device number and the on/off state are two settings, and the list shows a device when both
// agree.
TEST_F(OptionsFixture, TheMidiDeviceChoiceSwitchesTheInput) {
  SetMidiInDeviceCalls(&kTwoInputs);
  AudioDevices.midiInCount = 2;
  MidiKeyboardOn = 0;
  MidiInputDevice = 1;
  EXPECT_EQ(OptionValue(IdMidiDevice), 0) << "a device named while the input is off shows <None>";
  MidiInputDevice = NoDeviceIndex;
  EXPECT_EQ(OptionValue(IdMidiDevice), 0);
  ApplyOptionNow(IdMidiDevice, 2);
  EXPECT_EQ(MidiInputDevice, 1);
  EXPECT_EQ(MidiKeyboardOn, 1);
  EXPECT_EQ(Ini("MIDI", "Keyboard"), "1");
  EXPECT_EQ(Ini("MIDI", "DeviceIn"), "1");
  EXPECT_EQ(OptionValue(IdMidiDevice), 2);
  // The device in use again: nothing is written.
  WriteMidiSetting("DeviceIn", 77);
  ApplyOptionNow(IdMidiDevice, 2);
  // The 77 was put into the file past the option code. That it is still there proves that choosing
  // the device in use leaves the file alone.
  EXPECT_EQ(Ini("MIDI", "DeviceIn"), "77");
  ApplyOptionNow(IdMidiDevice, 0);
  EXPECT_EQ(MidiKeyboardOn, 0);
  EXPECT_EQ(MidiInputDevice, NoDeviceIndex);
  EXPECT_EQ(Ini("MIDI", "Keyboard"), "0");
  EXPECT_EQ(Ini("MIDI", "DeviceIn"), std::to_string(NoDeviceIndex));
  AudioDevices.midiInCount = 0;
  CloseMidiInput();
  SetMidiInDeviceCalls(nullptr);
}

// A stored path is not enough for the metronome button: the file must exist, or the text is
// <None>. For an existing file the extension gives way to three dots.
TEST_F(OptionsFixture, TheButtonsNameTheMetronomeFileAndTheLearnedNotes) {
  corvina_test::TempFolder folder;
  char text[320];
  WriteProfileText(SettingsFilePath, "Defaults", "Metronome", folder.File("missing.wav").c_str());
  MetronomeButtonText(text, sizeof text);
  EXPECT_STREQ(text, "<None>");
  const std::string click = folder.File("Wood Click.wav");
  corvina_test::WriteWholeFile(click, "RIFF");
  WriteProfileText(SettingsFilePath, "Defaults", "Metronome", click.c_str());
  MetronomeButtonText(text, sizeof text);
  EXPECT_STREQ(text, "Wood Click...");
  // Note 48 reads C2, which is 48 / 12 = 4 less 2 for the octave.
  MixerBaseNote = 48;
  StartNoteButtonText(text, sizeof text);
  EXPECT_STREQ(text, "Start Note - C2");
  SongSettings.KeyType = 1;
  // The offset has the opposite sign of the learned note: one semitone above C is stored as -1.
  // KeyType 1 makes the name C# and not a flat.
  KeyboardOffsetSetting = -1;  // the centre note learned one above C
  CentreNoteButtonText(text, sizeof text);
  EXPECT_STREQ(text, "Centre Note - C#");
  KeyboardOffsetSetting = 0;
  MixerBaseNote = 24;
}

// Whether a control shows depends on the chosen tab and, for Start Note, also on the mixer input
// being the MIDI keyboard, value 2. ApplyOptionNow changes that setting at once, so OptionShown
// answers differently straight after it. IdGridSize stays hidden because it belongs to another
// tab.
TEST_F(OptionsFixture, StartNoteShowsOnlyWithTheMidiKeyboardAsMixerInput) {
  OptionsTab = OptionsTabInputs;
  const OptionControl& start = *FindOptionControl(IdStartNote);
  MixerKeyMode = 0;
  EXPECT_FALSE(OptionShown(start));
  ApplyOptionNow(IdMixerInput, 2);
  EXPECT_TRUE(OptionShown(start));
  EXPECT_TRUE(OptionShown(*FindOptionControl(IdCentreNote)));
  EXPECT_FALSE(OptionShown(*FindOptionControl(IdGridSize)));
  MixerKeyMode = 0;
}

// ---- Multiple Windows + Playlist -------------------------------------------------------------

class SongWindowsOption : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    std::memcpy(savedProgramFolder_, ProgramFolder, sizeof ProgramFolder);
    // Dropping the "x" from the path of a file in the folder leaves the folder with its closing
    // separator, whichever one the platform uses.
    const std::string marker = folder_.File("x");
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", marker.substr(0, marker.size() - 1).c_str());
    ClearMemorySettingsRegistry();
    SetMemorySettingsRegistryAvailable(true);
    SetSettingsRegistry(MemorySettingsRegistry());
    ResetSettingsRegistryKey();
    FreeOpenSongTable();
    SongWindowsMode = 1;
  }
  // The songs are freed while the temporary program folder and the in-memory registry are still in
  // place; the old folder is copied back after that.
  void TearDown() override {
    FreeOpenSongTable();
    SongWindowsMode = 0;
    SetSettingsRegistry(nullptr);
    ClearMemorySettingsRegistry();
    std::memcpy(ProgramFolder, savedProgramFolder_, sizeof ProgramFolder);
    OptionsFixture::TearDown();
  }
  // Adds a saved song; with a change after the save it is marked modified.
  void AddSong(bool modified) {
    // The name uses the count before the song is added, giving song0.trk, song1.trk and so on. A
    // failed ASSERT leaves just this helper and not the test, so a test that relies on the number
    // of songs checks it again.
    const std::string path = folder_.File("song" + std::to_string(OpenSongCount) + ".trk");
    ASSERT_TRUE(AddOpenSong(path.c_str(), 0));
    ResetSongToDefaults(0);
    MakeTrack(0, 0, "kick.wav");
    ASSERT_TRUE(SaveSongFile(path.c_str(), 0));
    // The change must follow the save, otherwise the file would already hold it and the song would
    // not differ from its saved state.
    if (modified) {
      MakeTrack(1, 0, "snare.wav");
      MarkSongModified();
    }
  }
  corvina_test::TempFolder folder_;
  // Must be no smaller than ProgramFolder, because that array's full size is copied in and out.
  char savedProgramFolder_[260] = {};
};

// Of three songs only the middle one is modified, so a single question comes. No drops its changes
// and lets the closing go on until song 0 is left.
TEST_F(SongWindowsOption, TurningItOffAsksOnceAndKeepsTheFirstSong) {
  AddSong(false);
  AddSong(true);
  AddSong(false);
  ASSERT_EQ(OpenSongCount, 3);
  // Kept as a copy, since the table changes as songs are closed.
  const std::string first = OpenSongTable[0].songPath;
  g_optionAnswers = {AnswerNo};
  EXPECT_EQ(ApplySongWindowsOption(0), 0);
  EXPECT_EQ(g_optionMessages.size(), 1u);
  EXPECT_EQ(OpenSongCount, 1);
  EXPECT_EQ(CurrentSongIndex, 0);
  EXPECT_EQ(OpenSongTable[0].songPath, first);
  EXPECT_EQ(SongWindowsMode, 0);
  EXPECT_EQ(Ini("Audio", "SongWindows"), "0");
}

// Cancel returns 1, meaning the option stays on, and no song may have been closed by then, not
// even the unmodified one.
TEST_F(SongWindowsOption, ACancelLeavesItOnWithEverySong) {
  AddSong(false);
  AddSong(true);
  g_optionAnswers = {AnswerCancel};
  EXPECT_EQ(ApplySongWindowsOption(0), 1);
  EXPECT_EQ(OpenSongCount, 2);
  EXPECT_EQ(SongWindowsMode, 1);
}

}  // namespace
