/*
 * Checks how the preferences travel between the settings file and the global variables that hold
 * them. LoadPreferences and LoadStartupPreferences read separate sets of keys and correct bad
 * values on the way, and SavePreferences writes text back. The tests put text into an in-memory
 * profile store, load it, and compare either the variables or the text that a save produces after
 * the store is emptied. The variables are shared by all tests, so SetUp loads both sets again
 * before each one. Colour settings take another path, into a scheme file under the program folder,
 * and are checked last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/app_state.h"
#include "app/preferences_file.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "engine/transport_timing.h"
#include "midi/midi_input.h"
#include "sequencer/note_window.h"
#include "tests/base/settings_fixture.h"
#include "ui/colour_scheme_file.h"
#include "ui/colours.h"

namespace {

using corvina_test::SettingsFixture;

// One stored value and what a preference reads from it.
struct StoredValue {
  const char* section;
  const char* key;
  const char* stored;
  // Points at the global itself, so the table can be built before anything is loaded and the value
  // is read only after the load.
  const int16_t* value;
  int expected;
};

class PreferencesTest : public SettingsFixture {
 protected:
  // The base SetUp has to run first, since both loads read the store it prepares. The test of the
  // defaults makes no load of its own and relies on these two.
  void SetUp() override {
    SettingsFixture::SetUp();
    LoadPreferences();  // every value back to its default
    LoadStartupPreferences();
  }
};

TEST_F(PreferencesTest, AnEmptySettingsFileGivesTheDefaults) {
  EXPECT_EQ(SliderButtonSetting, 1);
  EXPECT_EQ(KeyboardWindowPos.x, -1);
  EXPECT_EQ(MixerWindowPos[7].y, -1);
  EXPECT_EQ(NavigatorPositions[3].x, -1);
  EXPECT_EQ(MainWindowX, -1);
  EXPECT_EQ(MainWindowMaximised, 1);  // no stored position: the window starts maximised
  EXPECT_EQ(RecordDelaySetting, 50);
  EXPECT_EQ(LastRecordLoopBars, 1);
  EXPECT_EQ(LevelMixerVTracksSetting, 24);
  EXPECT_EQ(StepSizeSetting[0], 7);
  EXPECT_EQ(PSizeSetting[1], 6);
  EXPECT_EQ(MainVolume, 127);
  EXPECT_EQ(DefaultVelocities[3], 64);
  EXPECT_EQ(KeyboardGridSize, 25);
  EXPECT_EQ(GridTypeSetting, 2);
  EXPECT_EQ(MixerBaseNote, 24);
  EXPECT_EQ(ExportRateIndex, 3);
  EXPECT_EQ(ExportMp3RateIndex, 4);
  EXPECT_EQ(ExportFormatIndex, 1);
  EXPECT_EQ(NoteMenuChoice, 4);
  // This default goes with NoteMenuChoice 4 above, because the trigger length is derived from the
  // menu choice and not stored under a key of its own.
  EXPECT_EQ(NoteWindowTriggerLength, 1920);
  EXPECT_EQ(PreviewType, 2);
  EXPECT_EQ(AppearanceColours[15], 0);
  // The start-up table.
  EXPECT_EQ(MidiKeyboardOn, 0);
  EXPECT_EQ(ToolTipsSetting, 1);
  EXPECT_EQ(FxEditMode, 2);
  EXPECT_EQ(TimingColumnMode, 1);
  EXPECT_EQ(PlaybackRateIndex, 3);
  EXPECT_EQ(PlaybackBits, 16);
  EXPECT_EQ(TrackDetailsHidden, 0);
}

// Each stored value and what its check makes of it.
TEST_F(PreferencesTest, ValuesAreCheckedAsTheyAreRead) {
  // Out-of-range values are treated in two ways, and the cases pin down which key uses which. Some
  // are clamped to the nearest limit: volume 300 becomes 127 and -4 becomes 0, NoteLength 11
  // becomes 10. Others fall back to a fixed value: NoteMenu 14 gives 4, PatternType 9 gives 0.
  // NoteType and NoteType2 differ although both get 8: the first falls back to 0, the second is
  // clamped to 7. GridSize takes 13 and 73 as they are, but 20 lies between them and still gives
  // 25, so it is no plain range check.
  const StoredValue cases[] = {
      {"Defaults", "GridSize", "20", &KeyboardGridSize, 25},
      {"Defaults", "GridSize", "13", &KeyboardGridSize, 13},
      {"Defaults", "GridSize", "73", &KeyboardGridSize, 73},
      {"Windowpos", "volume", "300", &MainVolume, 127},
      {"Windowpos", "volume", "90", &MainVolume, 90},
      {"Windowpos", "volume", "-4", &MainVolume, 0},
      {"Windowpos", "velocity2x", "200", &DefaultVelocities[2], 127},
      {"Defaults", "NoteMenu", "14", &NoteMenuChoice, 4},
      {"Defaults", "NoteMenu", "-1", &NoteMenuChoice, 4},
      {"Defaults", "NoteMenu", "13", &NoteMenuChoice, 13},
      {"EffectsPattern", "PatternType", "9", &PatternTypeSetting, 0},
      {"EffectsPattern", "PatternType", "8", &PatternTypeSetting, 8},
      {"EffectsPattern", "NoteType", "8", &NoteTypeSetting, 0},
      {"EffectsPattern", "NoteLength", "11", &NoteLengthSetting, 10},
      {"EffectsPattern", "NoteType2", "8", &NoteType2Setting, 7},
      {"Defaults", "SaveWavFreq", "5", &ExportRateIndex, 5},
      {"Defaults", "SaveWavFreq", "12", &ExportRateIndex, 7},
      {"Defaults", "SaveWavFrequency", "5", &ExportRateIndex, 6},
      {"Defaults", "SaveWavFrequency", "9", &ExportRateIndex, 7},
      {"Defaults", "SaveWavFrequency", "4", &ExportRateIndex, 4},
      {"Defaults", "KeyboardStart", "36", &MixerBaseNote, 36},
      {"Windowpos", "pattern7y", "300", &PatternEditorPos[7].y, 300},
      {"Windowpos", "zoombrowse2x", "-20", &NavigatorPositions[2].x, -20},
      {"EffectsPattern", "length4", "3", &EffectsLengthChoices[3], 3},
      {"Defaults", "Browser13", "5", &BrowserValues[1][2], 5},
  };
  // The store is emptied for each case so that a key from an earlier row can't influence the
  // result. This matters for SaveWavFreq and the older SaveWavFrequency, which fill the same
  // variable. The older key numbers the rates differently from 5 on: 4 stays 4, 5 becomes 6, and 9
  // ends at the limit of 7.
  for (const StoredValue& c : cases) {
    ClearMemoryProfileStore();
    SetIni(c.section, c.key, c.stored);
    LoadPreferences();
    EXPECT_EQ(*c.value, c.expected) << c.key << " = " << c.stored;
  }
}

TEST_F(PreferencesTest, KeysThatDependOnOthers) {
  // The note menu choice sets the trigger length of new notes.
  SetIni("Defaults", "NoteMenu", "9");
  // Choice 9 gives 960, half of the 1920 that the default choice 4 gives.
  LoadPreferences();
  EXPECT_EQ(NoteWindowTriggerLength, 960);

  // "mainmax" counts only with a stored position.
  SetIni("Windowpos", "mainmax", "0");
  // The store is not cleared between the steps of this test. "mainmax" is still 0 when "mainx" is
  // added below, and that position alone makes the zero count.
  LoadPreferences();
  EXPECT_EQ(MainWindowMaximised, 1);
  SetIni("Windowpos", "mainx", "10");
  LoadPreferences();
  EXPECT_EQ(MainWindowMaximised, 0);

  // The old fourth file window type is the loop option.
  SetIni("Defaults", "FileWindowType", "3");
  LoadPreferences();
  EXPECT_EQ(FileWindowTypeSetting, 0);
  EXPECT_EQ(FileWindowLoopSetting, 1);
  SetIni("Defaults", "FileWindowType", "2");
  // Type 2 also has to bring the loop option back to 0, or the 1 set by the load before would stay
  // on.
  LoadPreferences();
  EXPECT_EQ(FileWindowTypeSetting, 2);
  EXPECT_EQ(FileWindowLoopSetting, 0);
}

TEST_F(PreferencesTest, StartupValuesAreCheckedAsTheyAreRead) {
  // Switches and choices fall back to their default here: Keyboard 2 gives 0, the text "x" for
  // ToolTips gives 1, and 20 bits give 16. The older PlaybackFrequency and RecordFrequency keys
  // are converted like the export rate, 5 to 6 and 9 to 7. TrackDetails is stored the other way
  // round from its variable, since "1" means not hidden. It is matched as text and not as a
  // number, because "01" counts as hidden.
  const StoredValue cases[] = {
      {"MIDI", "Keyboard", "1", &MidiKeyboardOn, 1},
      {"MIDI", "Keyboard", "2", &MidiKeyboardOn, 0},
      {"Audio", "ToolTips", "0", &ToolTipsSetting, 0},
      {"Audio", "ToolTips", "x", &ToolTipsSetting, 1},
      {"Audio", "FXEdit", "1", &FxEditMode, 1},
      {"Audio", "FXEdit", "7", &FxEditMode, 2},
      {"Audio", "RestoreStart", "1", &RestoreStartSetting, 1},
      {"Audio", "Leveltype", "4", &MixColumnMode, 4},
      {"Audio", "PlaybackFreq", "6", &PlaybackRateIndex, 6},
      {"Audio", "PlaybackFrequency", "5", &PlaybackRateIndex, 6},
      {"Audio", "RecordFrequency", "9", &RecordRateIndex, 7},
      {"Audio", "PlaybackBits", "24", &PlaybackBits, 24},
      {"Audio", "PlaybackBits", "20", &PlaybackBits, 16},
      {"Audio", "RecordBits", "8", &RecordBits, 8},
      {"Audio", "FPPlayback", "1", &FPPlayback, 0},  // only 32-bit playback can be float
      {"Defaults", "TitlePlayPos", "2", &TitlePositionMode, 2},
      {"Defaults", "TrackDetails", "0", &TrackDetailsHidden, 1},
      {"Defaults", "TrackDetails", "01", &TrackDetailsHidden, 1},
      {"Defaults", "TrackDetails", "1", &TrackDetailsHidden, 0},
  };
  for (const StoredValue& c : cases) {
    ClearMemoryProfileStore();
    SetIni(c.section, c.key, c.stored);
    LoadStartupPreferences();
    EXPECT_EQ(*c.value, c.expected) << c.key << " = " << c.stored;
  }
  // Float playback depends on two keys, so it can't be a row of the table, which sets one key per
  // load. With 32 bits stored as well, the same "1" that gave 0 above is now accepted.
  ClearMemoryProfileStore();
  SetIni("Audio", "SongWindows", "1");
  SetIni("Audio", "PlaybackBits", "32");
  SetIni("Audio", "FPPlayback", "1");
  LoadStartupPreferences();
  EXPECT_EQ(SongWindowsMode, 1);
  EXPECT_EQ(FPPlayback, 1);
  SongWindowsMode = 0;
}

// A sample of the keys goes through a full load and save, together with keys that were never set
// and keys that SavePreferences must leave out. The test of every key further down covers the
// whole table.
TEST_F(PreferencesTest, SavingWritesBackWhatWasRead) {
  // Give every key a value of its own, load it, save into an empty file and load again.
  const char* const kKeys[][2] = {
      {"Defaults", "SliderButton"}, {"Defaults", "CueSong"},       {"Windowpos", "keyboardx"},
      {"Windowpos", "maxnotey"},    {"Windowpos", "toolsx"},       {"Windowpos", "mainx"},
      {"Windowpos", "mainh"},       {"Windowpos", "mainmax"},      {"Audio", "RecordDelay"},
      {"Audio", "RecordBars"},      {"Windowpos", "mp3y"},         {"Windowpos", "pattern3x"},
      {"Windowpos", "zoombrowse1y"}, {"Windowpos", "mixer6x"},     {"Appearance", "color5"},
      {"Appearance", "customcolor15"}, {"Defaults", "SongMixerTracks"}, {"Defaults", "TSize"},
      {"EffectsPattern", "length2"}, {"EffectsPattern", "notes"},  {"Windowpos", "volume"},
      {"Windowpos", "velocity1x"},  {"Defaults", "GridSize"},      {"Defaults", "BrowserSClick"},
      {"Defaults", "AudioIntro"},   {"Defaults", "KeyboardStart"}, {"Defaults", "SaveWavFreq"},
      {"Defaults", "Savemp3Bits"},  {"Defaults", "FileWindowLoop"}, {"Defaults", "NoteMenu"},
      {"Defaults", "ZoomScale"},    {"Defaults", "Browser02"},     {"Defaults", "PreviewType"},
      {"EffectsPattern", "NoteType2"},
  };
  int v = 1;
  for (const auto& k : kKeys) {
    // The counter gives small values from 1 to 7: the first key gets 1 % 7 + 1 = 2, the sixth 7,
    // the seventh 1. GridSize needs 73, because a value in that range would be replaced on reading
    // and the comparison would fail.
    std::string value = std::to_string(std::strcmp(k[1], "GridSize") == 0 ? 73 : v++ % 7 + 1);
    SetIni(k[0], k[1], value.c_str());
  }
  // 16777215 is 0xFFFFFF and does not fit in 16 bits, so a colour cut down to the size of the
  // other preferences would show up here.
  SetIni("Appearance", "color5", "16777215");  // colours are 32-bit
  SetIni("Defaults", "MenuBold", "1");
  SetIni("Defaults", "MessageBold", "1");
  LoadPreferences();
  std::string before[sizeof kKeys / sizeof kKeys[0]];
  // Keeps the text as it stands in the store, not the loaded variables, because the store is
  // emptied before the save.
  for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i) before[i] = Ini(kKeys[i][0], kKeys[i][1]);
  TrackDetailsHidden = 1;

  // Without this the old text would still be in the store, and a key that SavePreferences forgets
  // would seem to have been written.
  ClearMemoryProfileStore();
  SavePreferences();
  for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i)
    EXPECT_EQ(Ini(kKeys[i][0], kKeys[i][1]), before[i]) << kKeys[i][1];
  // These two keys were never set, so what is saved is the default that the load put in the
  // variable.
  EXPECT_EQ(Ini("Windowpos", "keyboardy"), "-1");
  EXPECT_EQ(Ini("Defaults", "NoteLengths"), "1");
  // The variable says hidden, the key says shown, so 1 is written as "0". The second save below
  // checks the other direction.
  EXPECT_EQ(Ini("Defaults", "TrackDetails"), "0");
  // The bold fonts belong to their dialogs, and the older rate key is gone for good.
  EXPECT_EQ(Ini("Defaults", "MenuBold"), "<none>");
  EXPECT_EQ(Ini("Defaults", "MessageBold"), "<none>");
  EXPECT_EQ(Ini("Defaults", "SaveWavFrequency"), "<none>");
  TrackDetailsHidden = 0;
  SavePreferences();
  EXPECT_EQ(Ini("Defaults", "TrackDetails"), "1");
  // Both were stored as 1 before the load, so they are put back for the tests that follow.
  MenuBold = MessageBold = 0;
}

// Whether the note input follows the selected track: kept in the settings file, off by default.
TEST_F(PreferencesTest, TheFollowSelectionOptionIsKeptInTheSettingsFile) {
  EXPECT_EQ(InputFollowsSelection, 0);
  SetIni("Defaults", "FollowSelection", "1");
  LoadPreferences();
  EXPECT_EQ(InputFollowsSelection, 1);
  ClearMemoryProfileStore();
  SavePreferences();
  EXPECT_EQ(Ini("Defaults", "FollowSelection"), "1");
  // Turning the option off must write "0" over the stored "1". Leaving the key alone would bring
  // the option back at the next load.
  InputFollowsSelection = 0;
  SavePreferences();
  EXPECT_EQ(Ini("Defaults", "FollowSelection"), "0");
}

// Every key of the settings file's preference table, each given a value of its own: read, then
// written back into an empty file, it comes back the same. A key missing from the reading is
// missing from the writing too, and shows here.
TEST_F(PreferencesTest, EveryKeyIsReadAndWrittenBack) {
  // One row stands for a single key or for a numbered group. A count of 0 marks a single key, and
  // {"length%d", 1, 4} stands for length1 to length4.
  struct Keys {
    Keys(const char* s, const char* k, int f = 0, int c = 0)
        : section(s), key(k), first(f), count(c) {}
    const char* section;
    const char* key;  // "%d" numbered from first, count of them
    int first;
    int count;
  };
  const Keys keys[] = {
      {"Defaults", "SliderButton"}, {"Defaults", "SliderBar"}, {"Defaults", "CueSong"},
      {"Windowpos", "keyboardx"}, {"Windowpos", "keyboardy"}, {"Windowpos", "notex"},
      {"Windowpos", "notey"}, {"Windowpos", "maxnotex"}, {"Windowpos", "maxnotey"},
      {"Windowpos", "listx"}, {"Windowpos", "listy"}, {"Windowpos", "playlistx"},
      {"Windowpos", "playlisty"}, {"Windowpos", "patternx"}, {"Windowpos", "patterny"},
      {"Windowpos", "cuex"}, {"Windowpos", "cuey"}, {"Windowpos", "arecx"},
      {"Windowpos", "arecy"}, {"Windowpos", "toolsx"}, {"Windowpos", "toolsy"},
      {"Windowpos", "mainx"}, {"Windowpos", "mainy"}, {"Windowpos", "mainw"},
      {"Windowpos", "mainh"}, {"Windowpos", "mainmax"}, {"Audio", "RecordDelay"},
      {"Audio", "RecordBars"}, {"Defaults", "NotesMaximised"}, {"Defaults", "NotesBars"},
      {"Windowpos", "mp3x"}, {"Windowpos", "mp3y"}, {"Windowpos", "pattern%dx", 0, 8},
      {"Windowpos", "pattern%dy", 0, 8}, {"Windowpos", "zoombrowse%dx", 0, 4},
      {"Windowpos", "zoombrowse%dy", 0, 4}, {"Windowpos", "mixer%dx", 0, 8},
      {"Windowpos", "mixer%dy", 0, 8}, {"Appearance", "color%d", 0, 16},
      {"Appearance", "customcolor%d", 0, 16}, {"Defaults", "LevelMixerTracks"},
      {"Defaults", "SongMixerTracks"}, {"Defaults", "LevelMixerVTracks"},
      {"Defaults", "StepSize0"}, {"Defaults", "StepSize1"}, {"Defaults", "TSize"},
      {"Defaults", "PSize0"}, {"Defaults", "PSize1"}, {"EffectsPattern", "wavetype"},
      {"EffectsPattern", "length%d", 1, 4}, {"EffectsPattern", "envelope"},
      {"EffectsPattern", "bars"}, {"EffectsPattern", "notes"}, {"Windowpos", "volume"},
      {"Windowpos", "velocity%dx", 0, 4}, {"Defaults", "GridSize"},
      {"Defaults", "MidiPatchImport"}, {"Defaults", "BrowserExt"}, {"Defaults", "BrowserTips"},
      {"Defaults", "BrowserHover"}, {"Defaults", "BrowserSClick"}, {"Defaults", "PButton"},
      {"Defaults", "PCKeyboard"}, {"Defaults", "Intro"}, {"Defaults", "AudioIntro"},
      {"Defaults", "MetronomeLevel"}, {"Defaults", "MetronomePitch"},
      {"Defaults", "ControllerDrift"}, {"Defaults", "ControllerType"}, {"Defaults", "GridType"},
      {"Defaults", "SaveWavMix"}, {"Defaults", "KeyboardOffset"}, {"Defaults", "KeyboardStart"},
      {"Defaults", "SaveWavBars"}, {"Defaults", "SaveWavLoop"}, {"Defaults", "SaveWavType"},
      {"Defaults", "SaveMP3Type"}, {"Defaults", "SaveWavFreq"}, {"Defaults", "SaveWavBits"},
      {"Defaults", "Savemp3Bits"}, {"Defaults", "SaveWavIndex"}, {"Defaults", "FileWindowType"},
      {"Defaults", "FileWindowLoop"}, {"Defaults", "KeyboardSize"}, {"Defaults", "NoteShading"},
      {"Defaults", "NoteMenu"}, {"Defaults", "TrackMixerMode"}, {"Defaults", "VSTKnobMode"},
      {"Defaults", "NoteLengths"}, {"Defaults", "NoteShape"}, {"Defaults", "ZoomScale"},
      {"Defaults", "Browser0%d", 1, 3}, {"Defaults", "Browser1%d", 1, 3},
      {"Defaults", "PreviewType"}, {"EffectsPattern", "PatternType"},
      {"EffectsPattern", "NoteType"}, {"EffectsPattern", "NoteLength"},
      {"EffectsPattern", "NoteType2"},
  };
  std::vector<std::pair<std::string, std::string>> all;
  for (const Keys& k : keys) {
    // A row without a count still has to run once. Its key is then added as it stands, and the
    // formatted name is used only for numbered rows.
    for (int i = 0; i < (k.count ? k.count : 1); ++i) {
      char name[40];
      std::snprintf(name, sizeof name, k.key, k.first + i);
      all.emplace_back(k.section, k.count ? name : k.key);
    }
  }
  // There are 86 single keys, and the numbered rows expand to another 86. The fixed total catches
  // a row that is dropped or given a wrong count, which the round trip alone would not notice.
  // Adding a preference means changing the table and this number together.
  ASSERT_EQ(all.size(), 172u);
  // Values every check lets through unchanged, different from key to key where they can be.
  auto value = [&](size_t i) {
    if (all[i].second == "GridSize") return std::string("73");
    if (all[i].second == "FileWindowType") return std::string("2");
    return std::to_string(i % 7 + 1);
  };
  for (size_t i = 0; i < all.size(); ++i)
    SetIni(all[i].first.c_str(), all[i].second.c_str(), value(i).c_str());
  LoadPreferences();
  // Emptied between the load and the save, so each text compared below must have passed through a
  // variable.
  ClearMemoryProfileStore();
  SavePreferences();
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(Ini(all[i].first.c_str(), all[i].second.c_str()), value(i)) << all[i].second;
}

TEST_F(PreferencesTest, ColourSettingsGoToTheSchemeFileOfTheProgramFolder) {
  // The table is global and the test changes several elements, so it is copied whole and put back
  // at the end.
  ColourElement saved[ColourElementCount];
  std::memcpy(saved, ColourElements, sizeof saved);
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "c:\\prog\\");
  std::snprintf(CurrentSchemeName, sizeof CurrentSchemeName, "Night");
  ColourElements[0].wcolor = 0x102030;
  ColourElements[0].shcolor = 1;
  ColourElements[15].htcolor = 0xFFFFFF;
  std::snprintf(ColourElements[14].background, sizeof ColourElements[14].background,
                "c:\\prog\\Colour Schemes\\Bitmaps\\wood.bmp");
  SaveColourSettings();
  auto scheme = [](const char* section, const char* key) {
    char text[300];
    ReadProfileText("c:\\prog\\Colour Schemes\\settings.ini", section, key, "<none>", text,
                    sizeof text);
    return std::string(text);
  };
  EXPECT_EQ(scheme("Defaults", "Colours"), "Night");
  // Colours are stored as decimal text, so 0x102030 is expected as 1056816. In the colour keys a 4
  // is followed by the element index counted from 0: element 0 is wcolor40 and element 15 is
  // htcolor415. The background keys count from 1 instead, so the picture of element 14 is found
  // under Background415 and that of element 0 under Background41.
  EXPECT_EQ(scheme("Appearance", "wcolor40"), std::to_string(0x102030));
  EXPECT_EQ(scheme("Appearance", "shcolor40"), "1");
  EXPECT_EQ(scheme("Appearance", "htcolor415"), std::to_string(0xFFFFFF));
  EXPECT_EQ(scheme("Appearance", "Background415"), "c:\\prog\\Colour Schemes\\Bitmaps\\wood.bmp");
  EXPECT_EQ(scheme("Appearance", "Background41"), "");
  EXPECT_EQ(Ini("Defaults", "Colours"), "<none>");  // not the main settings file
  std::memcpy(ColourElements, saved, sizeof saved);
  // Scheme name and program folder are globals too, and are emptied so that later tests don't
  // build paths from "c:\prog\".
  CurrentSchemeName[0] = 0;
  ProgramFolder[0] = 0;
}

}  // namespace
