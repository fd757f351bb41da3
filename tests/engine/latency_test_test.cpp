// The latency test's arithmetic and its search, with answers the test gives in place of the
// user and the probe's playing; and the messages of a test that cannot run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "engine/device_config.h"
#include "engine/latency_test.h"
#include "engine/transport_timing.h"
#include "tests/engine/engine_fixture.h"

namespace {

using corvina_test::EngineSongTest;

TEST(LatencyArithmeticTest, TheStartOffsetIsAPowerOfTwoUpToHalfABar) {
  // Each pair is a bar's length in frames and the offset expected. Half of 32768 is exactly 16384,
  // while half of 32767 falls just short of it and drops to 8192.
  const int64_t cases[][2] = {
      {352800, 65536},  // 30 BPM at 44100 Hz: capped at 65536
      {64000, 16384},   // 30 BPM at 8000 Hz
      {32768, 16384},
      {32767, 8192},
      {2, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(LatencyStartOffset(c[0]), c[1]) << c[0];
}

TEST(LatencyArithmeticTest, TheLatencyRoundsTheBaseUpAndAddsOne) {
  // The division is rounded up before the one is added: 23.95 gives 24, then 25. The last case
  // tells this from rounding to nearest, as 1486.05 must become 1487, then 1488.
  EXPECT_EQ(LatencyMsForBase(1024, 44100), 25);  // 1056 x 1000 / 44100 = 23.95
  EXPECT_EQ(LatencyMsForBase(0, 48000), 2);      // 32000 / 48000 = 0.67
  EXPECT_EQ(LatencyMsForBase(65536 - 32, 44100), 1488);  // 65536000 / 44100 = 1486.05
}

// The player is a plain function with no context argument, so its script and its log are globals
// that each search test has to set afresh.
std::vector<int32_t> g_offsets;
std::vector<int> g_answers;
int ScriptedPlay(int32_t offset, int) {
  g_offsets.push_back(offset);
  // An exhausted script answers yes (1); 0 is a no and -1 a cancel.
  if (g_answers.empty()) return 1;
  const int a = g_answers.front();
  g_answers.erase(g_answers.begin());
  return a;
}

TEST(LatencySearchTest, EveryNoAfterTheStartMovesTheBaseUpToTheStartLessThirtyTwo) {
  g_offsets.clear();
  // One yes for the start, then eleven noes, one for each step from 32768 down to 32.
  g_answers = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int32_t base = -1;
  EXPECT_EQ(SearchLatencyBase(65536, ScriptedPlay, &base), 1);
  EXPECT_EQ(base, 65536 - 32);
  // The start, then steps 32768 down to 32 added up.
  ASSERT_EQ(g_offsets.size(), 12u);
  EXPECT_EQ(g_offsets[0], 65536);
  EXPECT_EQ(g_offsets[1], 32768);
  EXPECT_EQ(g_offsets[2], 32768 + 16384);
  // Ten noes have raised the base to 65472; the last step plays 32 above it, and its no lifts the
  // base to 65504.
  EXPECT_EQ(g_offsets[11], 65536 - 64 + 32);
}

TEST(LatencySearchTest, EveryYesHalvesDownToThirtyTwo) {
  g_offsets.clear();
  // With no script every play is a yes, so the base stays at 0 and each offset played is the bare
  // step.
  g_answers = {};
  int32_t base = -1;
  EXPECT_EQ(SearchLatencyBase(1024, ScriptedPlay, &base), 1);
  EXPECT_EQ(base, 0);
  const std::vector<int32_t> want = {1024, 512, 256, 128, 64, 32};
  EXPECT_EQ(g_offsets, want);
}

TEST(LatencySearchTest, ANoAtTheStartOrACancelEndsTheSearch) {
  int32_t base = -1;
  g_offsets.clear();
  g_answers = {0};
  EXPECT_EQ(SearchLatencyBase(1024, ScriptedPlay, &base), 0);
  EXPECT_EQ(g_offsets.size(), 1u);
  g_offsets.clear();
  // Yes at 1024, no at 512, then a cancel on the third play: the search returns -1 at once, apart
  // from the 0 of a refused start.
  g_answers = {1, 0, -1};
  EXPECT_EQ(SearchLatencyBase(1024, ScriptedPlay, &base), -1);
  EXPECT_EQ(g_offsets.size(), 3u);
}

// Keeps copies of the device list and the program folder, which the tests overwrite and the engine
// reset leaves alone.
class LatencyRunTest : public EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    saved_ = AudioDevices;
    std::snprintf(folder_, sizeof folder_, "%s", ProgramFolder);
    // Has to follow the base SetUp, whose engine reset clears this flag.
    LatencyTestActive = 1;
  }
  void TearDown() override {
    LatencyTestActive = 0;
    AudioDevices = saved_;
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", folder_);
    SetLatencyProbePlayer(nullptr);
    EngineSongTest::TearDown();
  }
  AudioDeviceList saved_{};
  char folder_[260] = {};
};

TEST_F(LatencyRunTest, WithoutADefaultDeviceTheTestSaysSo) {
  AudioDevices.DeviceOut[0] = NoDeviceIndex;
  RunLatencyTest(nullptr, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "You should select a default audio device before using this option.");
}

TEST_F(LatencyRunTest, WithoutTheBassSampleTheTestSaysWhereItBelongs) {
  // A chosen, named device takes the run past the default device check, so the missing sample is
  // what stops it.
  AudioDevices.DeviceOut[0] = 0;
  std::snprintf(AudioDevices.outputNames[0], DeviceNameSize, "Test Output");
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "/nonexistent/folder/");
  const int16_t before = DeviceLatencyMs;
  RunLatencyTest(nullptr, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("There was an error locating the 'bass' wave audio file"), std::string::npos);
  // A run that fails this early must leave the stored latency as it was and no probe loaded.
  EXPECT_EQ(DeviceLatencyMs, before);
  EXPECT_EQ(LatencyProbe, nullptr);
}

}  // namespace
