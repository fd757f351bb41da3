// The latency test end to end under Wine: the probe "examples\bass.wav" below the program folder,
// the first waveOut device into the session's sound sink, the test's questions answered as a
// user would; the search stores [Audio Latency] for the device and the next configuration of the
// devices reads it back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/settings_file.h"
#include "engine/device_config.h"
#include "engine/latency_test.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct Asked {
  std::string text, title;
};
std::vector<Asked> g_asked;
std::vector<int> g_replies;

int AnswerLikeAUser(const char* text, const char* title, unsigned) {
  g_asked.push_back({text, title});
  if (g_replies.empty()) return AnswerOk;
  const int r = g_replies.front();
  g_replies.erase(g_replies.begin());
  return r;
}

class LatencyTestRun : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    std::snprintf(savedFolder_, sizeof savedFolder_, "%s", ProgramFolder);
    const std::string examples = folder_.File("examples");
    CreateDirectoryA(examples.c_str(), nullptr);
    ASSERT_TRUE(corvina_test::WriteWholeFile(examples + "\\bass.wav",
                                             corvina_test::ReadWholeFile(corvina_test::SourcePath("examples/bass.wav"))));
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s\\", folder_.path().c_str());
    g_asked.clear();
    SetMessageAnswerHook(AnswerLikeAUser);
    LatencyTestActive = 1;
    // The device layer's own position readers (the engine fixture leaves none).
    SetOutputPositionSource({ReadDirectSoundPlayCursor, ReadAsioOutputFrames, ReadMmeOutputBytes});
  }
  void TearDown() override {
    LatencyTestActive = 0;
    SetMessageAnswerHook(nullptr);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", savedFolder_);
    EngineSongTest::TearDown();
  }
  corvina_test::TempFolder folder_;
  char savedFolder_[260] = {};
};

TEST_F(LatencyTestRun, TheSearchStoresTheLatencyForTheDeviceAndTheNextConfigurationReadsIt) {
  ConfigureAudioDevices(1);
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  char name[DeviceNameSize];
  ASSERT_TRUE(GetLatencyKey(name, sizeof name));
  // OK to the introduction; the start offset (65536 frames) heard right; No at 32768 (the base
  // moves up by it), every later step heard right: the base ends at 32768.
  g_replies = {AnswerOk, AnswerYes, AnswerNo};
  for (int i = 0; i < 10; ++i) g_replies.push_back(AnswerYes);
  RunLatencyTest(nullptr, 0);
  ASSERT_EQ(g_asked.size(), 13u);
  EXPECT_NE(g_asked[0].text.find("This option will check the latency of your default audio device."), std::string::npos);
  for (size_t i = 1; i < g_asked.size(); ++i) {
    EXPECT_EQ(g_asked[i].text, "Did you hear the sample played correctly?") << i;
    EXPECT_EQ(g_asked[i].title, std::string(name) + " Latency Test");
  }
  // (32768 + 32) x 1000 / 44100 = 743.76: 744 + 1.
  EXPECT_EQ(DeviceLatencyMs, 745);
  EXPECT_EQ(ReadIniInt("Audio Latency", name, 0, SettingsFilePath), 745);
  // The outputs are closed and the buffers freed again.
  EXPECT_EQ(OutputRunning.load(), 0);
  EXPECT_EQ(MixBuffers[0].pcm, nullptr);
  EXPECT_EQ(LatencyProbe, nullptr);
  DeviceLatencyMs = 50;
  ConfigureAudioDevices(1);
  EXPECT_EQ(DeviceLatencyMs, 745);
}

TEST_F(LatencyTestRun, ANoAtTheStartKeepsTheLatencyAndSaysSo) {
  ConfigureAudioDevices(1);
  char name[DeviceNameSize];
  ASSERT_TRUE(GetLatencyKey(name, sizeof name));
  WriteIniInt("Audio Latency", name, 80, SettingsFilePath);
  DeviceLatencyMs = 80;
  g_replies = {AnswerOk, AnswerNo};
  RunLatencyTest(nullptr, 0);
  ASSERT_EQ(g_asked.size(), 3u);
  EXPECT_NE(g_asked[2].text.find("has been left at the original setting"), std::string::npos);
  EXPECT_EQ(DeviceLatencyMs, 80);
  EXPECT_EQ(ReadIniInt("Audio Latency", name, 0, SettingsFilePath), 80);
}

}  // namespace
