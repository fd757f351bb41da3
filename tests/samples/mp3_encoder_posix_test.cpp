// The MP3 files the writer makes, read by decoders we did not write: mpg123 names every file's
// bit rate and channel mode as asked for, and ffprobe its bit rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "samples/mp3_encoder.h"
#include "tests/samples/mp3_encoder_fixture.h"
#include "tests/support/test_support.h"

namespace {

int AnswerPeerMessage(const char*, const char*, unsigned) { return AnswerOk; }

TEST(Mp3FilesForPeers, EveryRateAndModeAsMpg123AndFfprobeReadThem) {
  SetMessageAnswerHook(AnswerPeerMessage);
  ASSERT_TRUE(corvina_test::LoadBuildEncoder());
  corvina_test::TempFolder folder;
  std::vector<int16_t> pcm(2 * 22050);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    pcm[2 * i] = static_cast<int16_t>(10000 * std::sin(2 * 3.14159265358979 * 440 * i / 44100.0));
    pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 550 * i / 44100.0));
  }
  const char* const modes[Mp3ChannelModeCount] = {"stereo", "j-s", "dual", "mono"};
  // Every rate, the four modes in turn, and every mode at the export's default rate.
  std::vector<std::pair<int, int>> files;
  for (int r = 0; r < Mp3BitRateCount; ++r) files.push_back({r, r % Mp3ChannelModeCount});
  for (int m = 0; m < Mp3ChannelModeCount; ++m) files.push_back({4, m});
  for (const auto& [r, m] : files) {
    const int kbps = Mp3BitRateOfIndex(r);
    const std::string path = folder.File("peer.mp3");
    ASSERT_EQ(BeginMp3File(path.c_str(), kbps, m, nullptr), 1);
    ASSERT_EQ(EncodeMp3Frames(pcm.data(), static_cast<int32_t>(pcm.size() / 2)), 1);
    ASSERT_EQ(EndMp3File(), 1);
    const std::string said = corvina_test::CommandOutput("mpg123 -t -v '" + path + "' 2>&1 | grep '^MPEG'");
    const std::string expected = "L III cbr" + std::to_string(kbps) + " ";
    EXPECT_NE(said.find(expected), std::string::npos) << kbps << ": " << said;
    EXPECT_NE(said.find(std::string(" ") + modes[m]), std::string::npos) << kbps << " mode " << m << ": " << said;
    const std::string probed = corvina_test::CommandOutput(
        "ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 '" + path + "'");
    EXPECT_EQ(std::atoi(probed.c_str()), kbps * 1000) << probed;
  }
  UnloadMp3Encoder();
  SetMessageAnswerHook(nullptr);
}

}  // namespace
