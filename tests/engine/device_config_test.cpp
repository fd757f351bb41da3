// The device tables and their [Audio] keys, over a system whose devices the test chooses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "engine/asio_devices.h"
#include "tests/engine/asio_fixture.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/transport_timing.h"
#include "tests/engine/engine_fixture.h"

namespace corvina_test {
namespace {

// The system the test describes: MME outputs and inputs, DirectSound devices and ASIO drivers.
struct FakeSystem {
  std::vector<std::string> waveOut, waveIn, directSound;
};
FakeSystem g_system;

bool CopyName(const std::vector<std::string>& names, int i, char* out, int size) {
  if (i < 0 || i >= static_cast<int>(names.size())) return false;
  std::snprintf(out, static_cast<size_t>(size), "%s", names[i].c_str());
  return true;
}
int WaveOutCount() { return static_cast<int>(g_system.waveOut.size()); }
bool WaveOutName(int i, char* out, int size) { return CopyName(g_system.waveOut, i, out, size); }
int WaveInCount() { return static_cast<int>(g_system.waveIn.size()); }
bool WaveInName(int i, char* out, int size) { return CopyName(g_system.waveIn, i, out, size); }
int NoMidi() { return 0; }
bool NoMidiName(int, char*, int) { return false; }
const AudioDevicePlatform kFakeDevices = {WaveOutCount, WaveOutName, WaveInCount, WaveInName,
                                          NoMidi,       NoMidiName,  NoMidi,      NoMidiName};
bool DirectSoundThere() { return !g_system.directSound.empty(); }
void EnumerateDirectSound(bool (*each)(void*, const char*), void* context) {
  for (const std::string& d : g_system.directSound)
    if (!each(context, d.c_str())) break;
}
const DirectSoundPlatform kFakeDirectSound = {DirectSoundThere, EnumerateDirectSound};
FakeAsioSetup Driver(const char* description, int outputs, int inputs = 0) { return FakeAsioCard(description, outputs, inputs); }

class DeviceConfigTest : public EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    g_system = FakeSystem{{"Speakers", "Headphones"}, {"Line In"}, {}};
    SetAudioDevicePlatform(&kFakeDevices);
    SetDirectSoundPlatform(&kFakeDirectSound);
    InstallFakeAsioDrivers({});
    OutputSlotsInUse = 1;
  }
  void TearDown() override {
    SetAudioDevicePlatform(nullptr);
    SetDirectSoundPlatform(nullptr);
    RemoveFakeAsioDrivers();
    AudioDevices.DeviceOut[0] = 0;
    for (int n = 1; n < DeviceSlotCount; ++n) AudioDevices.DeviceOut[n] = NoDeviceIndex;
    OutputSlotsInUse = 1;
    OutputDeviceCount = 1;
    EngineSongTest::TearDown();
  }
  static void Save(const char* key, const char* value) { WriteProfileText(SettingsFilePath, "Audio", key, value); }
  static std::string Saved(const char* key) {
    char text[128];
    ReadProfileText(SettingsFilePath, "Audio", key, "(missing)", text, sizeof text);
    return text;
  }
  static std::string OutputName(int slot) {
    const int32_t index = AudioDevices.DeviceOut[slot];
    if (index == NoDeviceIndex) return "(none)";
    if (index == SharedDeviceIndex) return "(shared)";
    return AudioDevices.outputNames[index];
  }
  static std::vector<int32_t> Slots() {
    return std::vector<int32_t>(AudioDevices.DeviceOut, AudioDevices.DeviceOut + DeviceSlotCount);
  }
};

TEST(DeviceNames, MatchIgnoringCaseOrAsTheFirstPairOfADriver) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  } cases[] = {
      {"Speakers", "speakers", true},
      {"Card ASIO", "Card ASIO 1/2", true},
      {"card asio 1/2", "Card ASIO", true},
      {"Card ASIO", "Card ASIO 3/4", false},
      {"Card ASIO", "Card ASIOX 1/2", false},
      {"Card", "Card 1/23", false},
      {"", "", true},
      {"Speakers", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceNamesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
}

TEST(AsioNames, APairNameIsCutToFitItsEntry) {
  char name[DeviceNameSize];
  const std::string longText(120, 'x');
  FormatAsioPairName(name, sizeof name, longText.c_str(), 6, 2);
  EXPECT_EQ(std::strlen(name), static_cast<size_t>(DeviceNameSize - 1));
  EXPECT_EQ(std::string(name).substr(DeviceNameSize - 5), " 5/6");
  FormatAsioPairName(name, sizeof name, "Card", 2, 0);
  EXPECT_STREQ(name, "Card");
  FormatAsioPairName(name, sizeof name, "Card", 4, 1);
  EXPECT_STREQ(name, "Card 3/4");
}

// The choices go to [Audio] by name and come back by name, even when the devices were listed in
// another order meanwhile.
TEST_F(DeviceConfigTest, ChoicesAreSavedByNameAndComeBack) {
  ConfigureAudioDevices(0);
  AudioDevices.DeviceOut[0] = 1;  // Headphones
  AudioDevices.DeviceOut[1] = 0;  // Speakers
  AudioDevices.DeviceOut[2] = SharedDeviceIndex;
  SaveOutputDeviceSettings();
  EXPECT_EQ(Saved("DeviceOutName1"), "Headphones");
  EXPECT_EQ(Saved("DeviceOut1"), "1");
  EXPECT_EQ(Saved("DeviceOutName3"), "<Share Device 1>");
  EXPECT_EQ(Saved("DeviceOut3"), "998");
  EXPECT_EQ(Saved("DeviceOutName4"), "");
  EXPECT_EQ(Saved("DeviceOut4"), "999");

  g_system.waveOut = {"Headphones", "Speakers", "USB Out"};  // the order changed
  ConfigureAudioDevices(1);
  EXPECT_EQ(OutputName(0), "Headphones");
  EXPECT_EQ(OutputName(1), "Speakers");
  EXPECT_EQ(OutputName(2), "(shared)");
  EXPECT_EQ(OutputName(3), "(none)");
  EXPECT_EQ(OutputDeviceCount, 3);
  EXPECT_EQ(OutputSlotsInUse, 1);  // several slots only while playback is prepared
}

TEST_F(DeviceConfigTest, ANameThatIsGoneLeavesSlotOneOnTheFirstDevice) {
  Save("DeviceOutName1", "Unplugged Card");
  Save("DeviceOut1", "1");
  Save("DeviceOutName2", "Unplugged Card");
  ConfigureAudioDevices(0);
  EXPECT_EQ(Slots(), (std::vector<int32_t>{0, NoDeviceIndex, NoDeviceIndex, NoDeviceIndex}));
}

TEST_F(DeviceConfigTest, DirectSoundDevicesFollowTheMmeNames) {
  g_system.directSound = {"Primary Sound Driver", std::string(70, 'd')};
  Save("DeviceOutName1", "DirectX Primary Sound Driver");
  ConfigureAudioDevices(0);
  EXPECT_STREQ(AudioDevices.outputNames[2], "DirectX Primary Sound Driver");
  EXPECT_EQ(std::string(AudioDevices.outputNames[3]), "DirectX " + std::string(50, 'd'));
  EXPECT_EQ(AudioDevices.firstAsioOutput, 4);
  EXPECT_EQ(AudioDevices.DeviceOut[0], 2);
  EXPECT_TRUE(IsDirectSoundOutput(0));
  g_system.directSound.clear();  // DirectSound unavailable: the name is gone
  ConfigureAudioDevices(1);
  EXPECT_EQ(AudioDevices.DeviceOut[0], 0);
  EXPECT_FALSE(IsDirectSoundOutput(0));
}

// A saved bare description still finds a driver that grew from two to four outputs.
TEST_F(DeviceConfigTest, ABareDriverNameFindsItsFirstPair) {
  FakeAsioSetups() = {Driver("Card ASIO", 2, 2)};
  ConfigureAudioDevices(0);
  ASSERT_EQ(AudioDevices.asioOutputPairs, 1);
  EXPECT_STREQ(AudioDevices.outputNames[2], "Card ASIO");
  AudioDevices.DeviceOut[0] = 2;
  SaveOutputDeviceSettings();
  EXPECT_EQ(Saved("DeviceOutName1"), "Card ASIO");

  // The driver now reports four channels; its reset request makes the next search probe again.
  FakeAsioSetups() = {Driver("Card ASIO", 4, 2)};
  AsioSearchDone = 0;
  ConfigureAudioDevices(1);
  EXPECT_STREQ(AudioDevices.outputNames[2], "Card ASIO 1/2");
  EXPECT_STREQ(AudioDevices.outputNames[3], "Card ASIO 3/4");
  EXPECT_EQ(OutputName(0), "Card ASIO 1/2");
  EXPECT_TRUE(IsAsioOutput(0));
  EXPECT_EQ(AudioDevices.inputNameCount, 2);  // Line In and the driver's input pair
  EXPECT_TRUE(std::strcmp(AudioDevices.inputNames[1], "Card ASIO") == 0);
}

TEST_F(DeviceConfigTest, ADriverListsOnePairPerTwoChannels) {
  FakeAsioSetups() = {Driver("Six", 6, 0), Driver("Two", 2, 0), Driver("One", 1, 0)};
  ConfigureAudioDevices(0);
  ASSERT_EQ(AudioDevices.asioOutputPairs, 4);
  EXPECT_STREQ(AudioDevices.outputNames[2], "Six 1/2");
  EXPECT_STREQ(AudioDevices.outputNames[4], "Six 5/6");
  EXPECT_STREQ(AudioDevices.outputNames[5], "Two");
  EXPECT_EQ(AudioDevices.asioOutputDriver[3], 1);
  EXPECT_EQ(AudioDevices.asioOutputPair[2], 2);
}

// Every slot that names a device an earlier slot already has goes without one, neighbours or not.
TEST_F(DeviceConfigTest, NoDeviceIsOpenedTwice) {
  struct Case {
    const char* names[4];
    std::vector<int32_t> slots;
  } cases[] = {
      {{"Speakers", "Speakers", "", ""}, {0, NoDeviceIndex, NoDeviceIndex, NoDeviceIndex}},
      {{"Speakers", "Speakers", "Speakers", ""}, {0, NoDeviceIndex, NoDeviceIndex, NoDeviceIndex}},
      {{"Speakers", "", "Speakers", ""}, {0, NoDeviceIndex, NoDeviceIndex, NoDeviceIndex}},
      {{"Speakers", "Headphones", "", "headphones"}, {0, 1, NoDeviceIndex, NoDeviceIndex}},
      {{"Speakers", "<Share Device 1>", "<share device 1>", ""},
       {0, SharedDeviceIndex, SharedDeviceIndex, NoDeviceIndex}},
  };
  for (const Case& c : cases) {
    char key[32];
    for (int n = 0; n < 4; ++n) {
      std::snprintf(key, sizeof key, "DeviceOutName%d", n + 1);
      Save(key, c.names[n]);
    }
    ConfigureAudioDevices(1);
    EXPECT_EQ(Slots(), c.slots) << c.names[0] << ", " << c.names[1] << ", " << c.names[2] << ", " << c.names[3];
  }
}

// With {device, none, share, none} three slots count; the third is summed into the first once
// playback runs with them.
TEST_F(DeviceConfigTest, AShareSlotCountsAndSharesIntoSlotOne) {
  Save("DeviceOutName3", "<Share Device 1>");
  ConfigureAudioDevices(0);
  EXPECT_EQ(OutputDeviceCount, 3);
  EXPECT_FALSE(IsSharedOutputSlot(2));  // one slot in use outside playback
  ApplyBufferSpeed(1, 0);
  EXPECT_EQ(OutputSlotsInUse, 3);
  EXPECT_TRUE(IsSharedOutputSlot(2));
  EXPECT_FALSE(IsSharedOutputSlot(1));
  EXPECT_EQ(OutputSlotNumberOrZero(2), 3);
  EXPECT_EQ(OutputSlotNumberOrZero(3), 0);
}

// A section's cell names the output slot its tracks play to from that bar on; a slot without a
// device sends them to slot 1.
TEST_F(DeviceConfigTest, SectionCellsRouteToSlotsThatHoldADevice) {
  MakeTrack(0, 4, "Section");
  MakeTrack(1, 0, "a.wav");
  ASSERT_TRUE(ResizeBarGrid(4, false));
  GridRow(0)[0] = 2;
  GridRow(2)[0] = 3;
  AudioDevices.DeviceOut[1] = 1;  // slot 2: Headphones; slot 3 none
  LayOutRows({0, 1, 2, 3});
  ApplyBufferSpeed(1, 0);
  ASSERT_EQ(OutputSlotsInUse, 2);
  EXPECT_EQ(GetTrackOutputDevice(0, 0), 1);
  EXPECT_EQ(GetTrackOutputDevice(0, 1), 1);  // in force from its bar on
  EXPECT_EQ(GetTrackOutputDevice(0, 2), 0);  // 3, but slot 3 has no device
  EXPECT_EQ(GetPreviewOutputDevice(1, 1), 1);
  ComputeOutputSlotUse();
  EXPECT_EQ(OutputSlotUse[1], 1);
  EXPECT_TRUE(IsOutputDeviceEnabled(1));
  GridRow(0)[0] = 0;
  ComputeOutputSlotUse();
  EXPECT_FALSE(IsOutputDeviceEnabled(1));  // no section sends sound to slot 2 any more
}

TEST_F(DeviceConfigTest, ASongForTwoDevicesSharesTheSecondSlot) {
  ConfigureAudioDevices(0);
  SongSettings.AudioOutputCount = 2;
  UpdateSharedDeviceSlots();
  EXPECT_EQ(AudioDevices.DeviceOut[1], SharedDeviceIndex);
  EXPECT_EQ(Saved("DeviceOutName2"), "<Share Device 1>");
  SongSettings.AudioOutputCount = 1;
  UpdateSharedDeviceSlots();
  EXPECT_EQ(AudioDevices.DeviceOut[1], NoDeviceIndex);
  AudioDevices.DeviceOut[2] = SharedDeviceIndex;
  AudioDevices.DeviceOut[3] = SharedDeviceIndex;
  ClearSharedDeviceSlots();
  EXPECT_EQ(Slots(), (std::vector<int32_t>{0, NoDeviceIndex, NoDeviceIndex, NoDeviceIndex}));
  EXPECT_EQ(SongSettings.AudioOutputCount, 1);
}

TEST_F(DeviceConfigTest, OnlySixteenMmeDevicesAreListedAndTheChangeTestAgrees) {
  g_system.waveIn.clear();
  for (int i = 0; i < 20; ++i) g_system.waveIn.push_back("In " + std::to_string(i));
  ConfigureAudioDevices(0);
  EXPECT_EQ(AudioDevices.mmeInputCount, 16);
  EXPECT_EQ(AudioDevices.inputNameCount, 16);
  EXPECT_EQ(HaveAudioDevicesChanged(), 0);
  g_system.waveOut.push_back("New Card");
  EXPECT_EQ(HaveAudioDevicesChanged(), 1);
}

TEST_F(DeviceConfigTest, TheLatencyOfSlotOnesDeviceIsRead) {
  WriteProfileText(SettingsFilePath, "Audio Latency", "Headphones", "120");
  Save("DeviceOutName1", "Headphones");
  ConfigureAudioDevices(0);
  EXPECT_EQ(DeviceLatencyMs, 120);
  char key[DeviceNameSize];
  EXPECT_EQ(GetLatencyKey(key, sizeof key), 1);
  EXPECT_STREQ(key, "Headphones");
}

TEST_F(DeviceConfigTest, TheBufferSpeedGivesTheMixBuffersPerBar) {
  const int expected[] = {1, 2, 4, 8, 16, 16};
  DeviceLatencyMs = 1;
  for (int speed = 0; speed < 6; ++speed) {
    BufferSpeedSetting = static_cast<int16_t>(speed);
    ApplyBufferSpeed(0, 0);
    EXPECT_EQ(MixBuffersPerBar.load(), expected[speed]) << speed;
    ApplyBufferSpeed(0, 1);
    EXPECT_EQ(MixBuffersPerBar.load(), 1) << speed;
  }
  DeviceLatencyMs = 50;
  BufferSpeedSetting = 3;
}

// A device change while a mixdown renders (its progress dialog pumps the message) keeps the one
// buffer per bar the mixdown renders by; the change is made once the mixdown is over.
TEST_F(DeviceConfigTest, ADeviceChangeDuringAnOfflineRenderWaitsForItsEnd) {
  DeviceLatencyMs = 1;
  BufferSpeedSetting = 3;
  ConfigureAudioDevices(0);
  OfflineRenderActive = 1;
  MixBuffersPerBar = 1;
  ReinitialiseAudioDevices(0);
  EXPECT_EQ(MixBuffersPerBar.load(), 1);
  RunDeferredDeviceChange();
  EXPECT_EQ(MixBuffersPerBar.load(), 1);
  OfflineRenderActive = 0;
  RunDeferredDeviceChange();
  EXPECT_EQ(MixBuffersPerBar.load(), 8);
  // Made once: nothing more is waiting.
  MixBuffersPerBar = 1;
  RunDeferredDeviceChange();
  EXPECT_EQ(MixBuffersPerBar.load(), 1);
  DeviceLatencyMs = 50;
}

}  // namespace
}  // namespace corvina_test
