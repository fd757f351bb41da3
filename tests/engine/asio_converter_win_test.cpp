// "qxasio.dll", the MME to ASIO converter, under Wine: found beside the program, listed once it is
// enabled, playing the engine's mix buffers through the waveOut device at the pace of the device,
// and usable again after the host has released it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/app_state.h"
#include "base/settings_file.h"
#include "engine/asio_driver_host.h"
#include "engine/asio_host.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "tests/engine/asio_fixture.h"
#include "tests/support/test_support.h"

namespace {

class AsioConverterTest : public AsioMixTest {
 protected:
  void SetUp() override {
    AsioMixTest::SetUp();
    std::snprintf(savedFolder_, sizeof savedFolder_, "%s", ProgramFolder);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", folder_.File("").c_str());
    path_ = folder_.File("qxasio.dll");
    const std::string built = std::string(CORVINA_ASIO_DRIVERS) + "/qxasio.dll";
    ASSERT_TRUE(CopyFileA(built.c_str(), path_.c_str(), FALSE)) << built;
    Enable(true);
    OutputSlotsInUse = 1;
    OutputDeviceCount = 1;
  }
  void TearDown() override {
    CloseAsioDrivers();
    UnloadAsioConverter();
    OutputRunning = 0;
    AsioSearchDone = 0;
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", savedFolder_);
    AudioDevices.DeviceOut[0] = 0;
    ConfigureAudioDevices(1);
    AsioMixTest::TearDown();
  }
  void Enable(bool on) {
    char key[3 * MAX_PATH];
    EncodeSettingsKey(path_.c_str(), key, sizeof key);
    WriteIniInt("ASIO Disabled", key, on ? 0 : 1, SettingsFilePath);
  }
  // Plays the two bound mix buffers through the converter's first pair; true when all of them
  // were played in time.
  bool PlayMix(int32_t mixFrames) {
    BindMixBuffers(mixFrames / 2, 1);
    AudioDevices.DeviceOut[0] = AudioDevices.firstAsioOutput;
    OutputSlotUse[0] = 1;
    if (OpenAsioDrivers(44100, 0, nullptr) != 0 || StartAsioDrivers(0) != 0) return false;
    StartAsioOutput(0);
    OutputRunning = 1;
    const int driver = AsioDriverCount() - 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && AsioDriverSlots[driver].framesPlayed.load() < mixFrames)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool played = AsioDriverSlots[driver].framesPlayed.load() >= mixFrames && HeaderDone(0, 0) && HeaderDone(1, 0);
    StopAsioDrivers();
    ReleaseUnusedAsioDrivers();
    OutputRunning = 0;
    return played;
  }

  corvina_test::TempFolder folder_;
  char savedFolder_[260] = "";
  std::string path_;
};

TEST_F(AsioConverterTest, ADisabledConverterIsListedWithoutChannels) {
  Enable(false);
  AsioSearchDone = 0;
  ConfigureAudioDevices(1);
  ASSERT_GE(AsioDriverCount(), 1);
  const int driver = AsioDriverCount() - 1;
  EXPECT_STREQ(AsioDrivers[driver].description, "MME to ASIO Converter");
  EXPECT_FALSE(IsAsioDriverEnabled(driver));
  EXPECT_EQ(AudioDevices.asioOutputPairs, 0);
}

TEST_F(AsioConverterTest, TheConverterPlaysTheMixAndPlaysAgainAfterItsRelease) {
  AsioSearchDone = 0;
  ConfigureAudioDevices(1);
  ASSERT_GE(AsioDriverCount(), 1);
  const int driver = AsioDriverCount() - 1;
  EXPECT_STREQ(AsioDrivers[driver].description, "MME to ASIO Converter");
  ASSERT_TRUE(IsAsioDriverEnabled(driver));
  ASSERT_GE(AudioDevices.asioOutputPairs, 1) << "one pair per waveOut device";
  EXPECT_EQ(AsioDriverSlots[driver].preferredFrames, 1024);
  const int32_t mixFrames = 2 * 8 * 1024;
  EXPECT_TRUE(PlayMix(mixFrames));
  // Released by the host, the same object opens and plays again.
  EXPECT_TRUE(PlayMix(mixFrames));
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
