// The MIDI instruments: the first run's "General Midi" instrument and its files, "midi.cfg" read
// and written, damaged files refused whole, the XG rule and instrument names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/profile_store.h"
#include "engine/device_config.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "plugins/host_platform.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiFixture;
using corvina_test::ReadWholeFile;
using corvina_test::WriteWholeFile;

class MidiInstrumentsTest : public MidiFixture {
 protected:
  std::string ConfigPath() const { return DataPath("midi.cfg"); }
  std::string ConfigImage() const {
    std::vector<uint8_t> image(MidiConfigFileBytes);
    WriteMidiConfigImage(MidiInstruments, image.data());
    return std::string(image.begin(), image.end());
  }
};

TEST_F(MidiInstrumentsTest, TheFirstRunWritesGeneralMidiAndItsFiles) {
  ASSERT_TRUE(WriteWholeFile(DataPath("setup.dat"), "1"));
  ReadMidiConfig();
  const MidiInstrument& gm = MidiInstruments[0];
  EXPECT_STREQ(gm.name, "General Midi");
  EXPECT_EQ(gm.defaultFlag, 1);
  EXPECT_EQ(gm.deviceIndex, 0);
  EXPECT_EQ(FindDefaultMidiInstrument(), 0);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(gm.noteChannels[c], c == 9 ? 0 : 1) << c;
    EXPECT_EQ(gm.drumChannels[c], c == 9 ? 1 : 0) << c;
  }
  EXPECT_STREQ(gm.effects[1].name, "Expression");
  EXPECT_EQ(gm.effects[1].valueController, 11);
  EXPECT_EQ(gm.effects[1].defaultLevel, 100);
  EXPECT_STREQ(gm.effects[127].name, "Pitch Bend");
  EXPECT_EQ(MidiInstruments[1].name[0], 0);

  // "midi.cfg": version 300 and the 24 records, 182,450 bytes, the same as the table.
  const std::string file = ReadWholeFile(ConfigPath());
  ASSERT_EQ(file.size(), 182450u);
  EXPECT_EQ(static_cast<uint8_t>(file[0]) | (static_cast<uint8_t>(file[1]) << 8), 300);
  EXPECT_EQ(file, ConfigImage());

  // The sound files: a drum key per kit sound, a program per category sound.
  EXPECT_EQ(ReadWholeFile(DataPath("General Midi/Standard Kit/Acoustic BD.mdf")), "0,-1,-1,35\r\n");
  EXPECT_EQ(ReadWholeFile(DataPath("General Midi/Standard Kit/Open Triangle.mdf")), "0,-1,-1,81\r\n");
  EXPECT_EQ(ReadWholeFile(DataPath("General Midi/Piano/Acoustic Piano.mdf")), "0,-1,-1,-1\r\n");
  EXPECT_EQ(ReadWholeFile(DataPath("General Midi/Bass/Fingered Bass.mdf")), "33,-1,-1,-1\r\n");
  EXPECT_EQ(ReadWholeFile(DataPath("General Midi/Sound Effects/Gunshot.mdf")), "127,-1,-1,-1\r\n");
  // One effect file per named entry: 300 and the instrument's name.
  const std::string effect = ReadWholeFile(DataPath("General Midi/Effects/Volume.qx4"));
  ASSERT_EQ(effect.size(), 130u);
  EXPECT_EQ(static_cast<uint8_t>(effect[0]), 300 & 0xFF);
  EXPECT_STREQ(effect.c_str() + 2, "General Midi");
  EXPECT_FALSE(ReadWholeFile(DataPath("General Midi/Effects/Pitch Bend.qx4")).empty());
}

TEST_F(MidiInstrumentsTest, WithoutTheFirstRunMarkerNoInstrumentIsMade) {
  ReadMidiConfig();
  EXPECT_EQ(MidiInstruments[0].name[0], 0);
  EXPECT_EQ(FindDefaultMidiInstrument(), -1);
  EXPECT_TRUE(ReadWholeFile(ConfigPath()).empty());
}

TEST_F(MidiInstrumentsTest, TheFileRoundTripsAndDevicesAreFoundByName) {
  MidiInstrument& a = MakeInstrument(0, "Module", 1);
  a.outputSync = 4;
  a.additionalDevices = 0;
  a.resetNotes = 1;
  std::strcpy(a.effects[9].name, "Brightness");
  a.effects[9].valueController = 74;
  a.effects[9].defaultLevel = 64;
  MakeInstrument(1, "Drums", 0).xgEffects = 1;
  WriteMidiConfig();
  const std::string written = ReadWholeFile(ConfigPath());
  ASSERT_EQ(written.size(), MidiConfigFileBytes);
  // The device name travels with the record.
  EXPECT_STREQ(MidiInstruments[0].deviceName, "Recording Port 2");

  std::memset(MidiInstruments, 0, sizeof MidiInstruments);
  ReadMidiConfig();
  EXPECT_EQ(ConfigImage(), written);
  EXPECT_STREQ(MidiInstruments[0].effects[9].name, "Brightness");
  EXPECT_EQ(XgInstrumentIndex, 1);

  // Today the device sits at another place of the device list: the name finds it there.
  std::strcpy(MidiOutputDeviceNames[0], "Recording Port 2");
  std::strcpy(MidiOutputDeviceNames[1], "Other");
  ReadMidiConfig();
  EXPECT_EQ(MidiInstruments[0].deviceIndex, 0);
  EXPECT_EQ(MidiInstrumentPorts[0], 0);
  // A name that no device has leaves no device.
  std::strcpy(MidiOutputDeviceNames[0], "Gone");
  ReadMidiConfig();
  EXPECT_EQ(MidiInstruments[0].deviceIndex, -1);
}

TEST_F(MidiInstrumentsTest, AtStartUpTheDevicesAreNamedAndTheirStartOffsetsRead) {
  MakeInstrument(0, "Module", 1);
  WriteMidiConfig();
  ASSERT_STREQ(MidiInstruments[0].deviceName, "Recording Port 2");
  WriteProfileText(SettingsFilePath, "MidiStartOffset", "Recording Port 2", "35");
  // A fresh start: nothing known until the start-up steps run.
  std::memset(MidiInstruments, 0, sizeof MidiInstruments);
  std::memset(MidiOutputDeviceNames, 0, sizeof MidiOutputDeviceNames);
  std::memset(MidiDeviceStartOffsets, 0, sizeof MidiDeviceStartOffsets);
  ConfigureAudioDevices(0);
  ReadMidiConfig();
  EXPECT_STREQ(MidiOutputDeviceNames[0], "Recording Port 1");
  EXPECT_STREQ(MidiOutputDeviceNames[1], "Recording Port 2");
  EXPECT_EQ(MidiInstruments[0].deviceIndex, 1) << "the instrument lost its device";
  EXPECT_EQ(MidiInstrumentPorts[0], 1);
  EXPECT_EQ(MidiDeviceStartOffsets[1], 35);
  EXPECT_EQ(MidiDeviceStartOffsets[0], 0);
  AudioDevices.DeviceOut[0] = 0;
  for (int n = 1; n < DeviceSlotCount; ++n) AudioDevices.DeviceOut[n] = NoDeviceIndex;
}

// The sounds folder the command stored is the one a later start knows (the command's prompt
// names it); without an entry it stays empty, the program folder standing for it.
TEST_F(MidiInstrumentsTest, AtStartUpTheSoundsFolderChosenBeforeIsRead) {
  std::memset(SoundsFolder, 0, sizeof SoundsFolder);
  ReadSoundsFolderSetting();
  EXPECT_STREQ(SoundsFolder, "");
  WriteProfileText(SettingsFilePath, "Default Folders", ProgramFolder, "D:\\Sounds\\");
  ReadSoundsFolderSetting();
  EXPECT_STREQ(SoundsFolder, "D:\\Sounds\\");
  std::memset(SoundsFolder, 0, sizeof SoundsFolder);
}

TEST_F(MidiInstrumentsTest, AnOldOnOffEntryBecomesAValueEntry) {
  MidiInstrument& a = MakeInstrument(0, "Old", 0);
  std::strcpy(a.effects[3].name, "Volume");
  a.effects[3].onOffController = 7;
  a.effects[3].valueController = -1;
  a.effects[3].defaultLevel = -1;
  WriteMidiConfig();
  ReadMidiConfig();
  EXPECT_EQ(MidiInstruments[0].effects[3].valueController, 7);
  EXPECT_EQ(MidiInstruments[0].effects[3].onOffController, -1);
  EXPECT_EQ(MidiInstruments[0].effects[3].defaultLevel, 0);
}

// A damaged file is refused whole: the message, and the table as it was.
TEST_F(MidiInstrumentsTest, ADamagedFileIsRefusedWhole) {
  MakeInstrument(0, "Kept", 0);
  WriteMidiConfig();
  const std::string good = ReadWholeFile(ConfigPath());
  const std::string table = ConfigImage();
  std::string wrongVersion = good;
  wrongVersion[0] = 45;  // 301
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"version only", good.substr(0, 2)},
      {"short by one byte", good.substr(0, good.size() - 1)},
      {"half a table", good.substr(0, good.size() / 2)},
      {"one byte too long", good + "x"},
      {"wrong version", wrongVersion},
  };
  for (const Case& c : cases) {
    // What memory holds is not what the file would give.
    MidiInstruments[5] = MidiInstruments[0];
    std::strcpy(MidiInstruments[5].name, "Unsaved");
    const std::string before = ConfigImage();
    ASSERT_TRUE(WriteWholeFile(ConfigPath(), c.bytes));
    corvina_test::RecordEngineMessages();
    ReadMidiConfig();
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_EQ(messages[0], "Invalid midi configuration file.\r\n") << c.what;
    EXPECT_EQ(ConfigImage(), before) << c.what;
    std::memset(&MidiInstruments[5], 0, sizeof MidiInstruments[5]);
  }
  ASSERT_TRUE(WriteWholeFile(ConfigPath(), good));
  ReadMidiConfig();
  EXPECT_EQ(ConfigImage(), table);
}

// What the file says is made safe before it is used: texts terminated, names fit for folders,
// numbers that index ports, channels and controllers inside their ranges.
TEST_F(MidiInstrumentsTest, ReadRecordsAreMadeSafe) {
  std::vector<MidiInstrument> table(MidiInstrumentSlots);
  std::memset(table.data(), 0, MidiConfigTableBytes);
  MidiInstrument& a = table[0];
  std::memset(a.name, 'A', sizeof a.name);  // no terminator
  MidiInstrument& b = table[1];
  std::strcpy(b.name, "..");
  b.deviceIndex = 99;
  b.additionalDevices = 40;
  b.noteChannels[3] = 7;
  b.effects[0].onOffController = 300;
  b.effects[0].valueController = -9;
  b.effects[0].defaultLevel = 1000;
  std::memset(b.effects[1].name, 'x', sizeof b.effects[1].name);
  MidiInstrument& c = table[2];
  std::strcpy(c.name, "a/../b:c");
  c.deviceIndex = 14;
  c.additionalDevices = 5;
  std::vector<uint8_t> image(MidiConfigFileBytes);
  WriteMidiConfigImage(table.data(), image.data());
  std::vector<MidiInstrument> out(MidiInstrumentSlots);
  ASSERT_EQ(ParseMidiConfig(image.data(), image.size(), out.data()), MidiConfigStatus::Ok);
  EXPECT_EQ(std::strlen(out[0].name), 31u);
  EXPECT_STRNE(out[1].name, "..");
  EXPECT_STRNE(out[1].name, "");
  EXPECT_EQ(std::strchr(out[2].name, '/'), nullptr);
  EXPECT_EQ(std::strchr(out[2].name, ':'), nullptr);
  EXPECT_EQ(std::strstr(out[2].name, ".."), nullptr);
  EXPECT_EQ(out[1].deviceIndex, -1);
  EXPECT_EQ(out[1].additionalDevices, 0);
  EXPECT_EQ(out[1].noteChannels[3], 1);
  EXPECT_EQ(out[1].effects[0].onOffController, -1);
  EXPECT_EQ(out[1].effects[0].valueController, -1);
  EXPECT_EQ(out[1].effects[0].defaultLevel, -1);
  EXPECT_EQ(std::strlen(out[1].effects[1].name), 31u);
  // The range of ports stays inside the 16.
  EXPECT_EQ(out[2].deviceIndex, 14);
  EXPECT_EQ(out[2].additionalDevices, 0);
}

TEST_F(MidiInstrumentsTest, OnlyOneInstrumentCarriesXgEffects) {
  MakeInstrument(0, "First", 0).xgEffects = 1;
  SetXgEffectEntries(0);
  EXPECT_STREQ(MidiInstruments[0].effects[64].name, "XG Reverb");
  EXPECT_EQ(MidiInstruments[0].effects[68].valueController, 17);
  MakeInstrument(1, "Second", 1).xgEffects = 2;
  SetXgEffectEntries(1);
  EXPECT_EQ(MidiInstruments[0].xgEffects, 0);
  EXPECT_EQ(MidiInstruments[0].effects[64].name[0], 0);
  EXPECT_EQ(MidiInstruments[0].effects[64].valueController, -1);
  EXPECT_STREQ(MidiInstruments[1].effects[66].name, "XG Variation");
  UpdateXgInstrument();
  EXPECT_EQ(XgInstrumentIndex, 1);
  EXPECT_EQ(XgAdEffectsOn, 1);
}

TEST_F(MidiInstrumentsTest, NamesAreMadeUniqueOrRefused) {
  MakeInstrument(0, "Synth", 0);
  for (int i = 1; i <= 7; ++i) {
    MakeInstrument(i, "synth", 0);
    ASSERT_EQ(MakeUniqueInstrumentName(i), 1);
    EXPECT_EQ(std::string(MidiInstruments[i].name), "synth (" + std::to_string(i + 1) + ")");
  }
  // All seven numbered forms are taken: the name is refused, with a message.
  corvina_test::RecordEngineMessages();
  MakeInstrument(8, "Synth", 0);
  EXPECT_EQ(MakeUniqueInstrumentName(8, "Before"), 0);
  EXPECT_STREQ(MidiInstruments[8].name, "Before");
  ASSERT_EQ(Messages().size(), 1u);

  for (const char* bad : {"", ".", "..", " . "}) {
    corvina_test::RecordEngineMessages();
    MakeInstrument(9, bad, 0);
    EXPECT_EQ(MakeUniqueInstrumentName(9, "Old"), 0) << bad;
    EXPECT_STREQ(MidiInstruments[9].name, "Old") << bad;
    EXPECT_EQ(Messages().size(), 1u) << bad;
  }
  // Characters a folder name cannot hold are made safe.
  MakeInstrument(10, "A/B:C", 0);
  EXPECT_EQ(MakeUniqueInstrumentName(10), 1);
  EXPECT_EQ(std::strpbrk(MidiInstruments[10].name, "/\\:"), nullptr);
  // A new name may not take over a folder that is there.
  CreateFolderIfMissing(DataPath("Effects").c_str());
  corvina_test::RecordEngineMessages();
  MakeInstrument(11, "Effects", 0);
  EXPECT_EQ(MakeUniqueInstrumentName(11, "Mine"), 0);
  EXPECT_STREQ(MidiInstruments[11].name, "Mine");
  EXPECT_EQ(Messages().size(), 1u);
  // Keeping its own name is no rename.
  MakeInstrument(12, "Effects", 0);
  EXPECT_EQ(MakeUniqueInstrumentName(12, "effects"), 1);
}

TEST_F(MidiInstrumentsTest, OnlyDirectChildrenOfTheDataFolderMayBeDeleted) {
  const std::string data = Data();
  struct Case {
    std::string path;
    bool child;
  } cases[] = {
      {data + "General Midi", true},
      {data + "General Midi" + PathSeparator, true},
      {data, false},
      {data + ".", false},
      {data + "..", false},
      {data + "a" + PathSeparator + "b", false},
      {data + ".." + PathSeparator + "x", false},
      {"/elsewhere/General Midi", false},
      {data.substr(0, data.size() - 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDirectChildOfDataFolder(c.path.c_str()), c.child) << c.path;
}

TEST_F(MidiInstrumentsTest, EffectFilesAreRewrittenOnlyInTheInstrumentsOwnFolder) {
  MidiInstrument& a = MakeInstrument(0, "Mod", 0);
  std::strcpy(a.effects[20].name, "Cut/Off");
  WriteMidiConfig();
  // A leftover effect file goes; the new entry's file is written under a safe name.
  ASSERT_TRUE(WriteWholeFile(DataPath("Mod/Effects/Old.qx4"), "x"));
  WriteInstrumentEffectFiles();
  EXPECT_TRUE(ReadWholeFile(DataPath("Mod/Effects/Old.qx4")).empty());
  EXPECT_FALSE(ReadWholeFile(DataPath("Mod/Effects/Cut Off.qx4")).empty());
  EXPECT_FALSE(ReadWholeFile(DataPath("Mod/Effects/Modulation.qx4")).empty());
}

}  // namespace
