// The metronome's clicks: rendered from a sound file an eighth of a bar long at the level and
// pitch the settings choose, and mixed at the four beats of each mix buffer's part of its bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "browser/file_dialog.h"
#include "browser/file_dialog_kinds.h"
#include "engine/transport_timing.h"
#include "sequencer/metronome.h"
#include "song/song_model.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The click file the open dialog of the test chooses ("" cancels), and the kinds it was asked for.
std::string g_chosenClick;
std::vector<int> g_clickDialogKinds;
int AnswerClickDialog(const FileDialogPlan& plan, char* buffer, size_t size) {
  g_clickDialogKinds.push_back(plan.setup.kind);
  if (g_chosenClick.empty()) return 0;
  std::snprintf(buffer, size, "%s", g_chosenClick.c_str());
  return 1;
}

// A mono 16-bit WAV file at 44100 Hz of a constant value.
std::string ConstantWav(int frames, int16_t value) {
  std::string data;
  for (int i = 0; i < frames; ++i) {
    data.push_back(static_cast<char>(value & 0xFF));
    data.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  auto u32 = [](std::string& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  auto u16 = [](std::string& s, uint32_t v) {
    for (int k = 0; k < 2; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  std::string w = "RIFF";
  u32(w, static_cast<uint32_t>(36 + data.size()));
  w += "WAVEfmt ";
  u32(w, 16);
  u16(w, 1);
  u16(w, 1);
  u32(w, 44100);
  u32(w, 88200);
  u16(w, 2);
  u16(w, 16);
  w += "data";
  u32(w, static_cast<uint32_t>(data.size()));
  return w + data;
}

class MetronomeTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    FreeMetronomeSounds();
    MetronomeLevelSetting = 2;
    MetronomePitchSetting = 0;
    SongSettings.MasterVolume = 128;
  }
  void TearDown() override {
    FreeMetronomeSounds();
    MixBuffersPerBar.store(1);
    MetronomeLevelSetting = 1;
    MetronomePitchSetting = 0;
    EngineSongTest::TearDown();
  }
  void UseClickFile(int frames) {
    const std::string path = folder_.File("click.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(path, ConstantWav(frames, 10000)));
    WriteProfileText(SettingsFilePath, "Defaults", "Metronome", path.c_str());
  }
  corvina_test::TempFolder folder_;
};

TEST_F(MetronomeTest, TheClicksAreAnEighthOfABarAtTheChosenLevel) {
  ASSERT_EQ(SamplesPerBar(-1), 88200);
  UseClickFile(30000);
  ASSERT_TRUE(LoadMetronomeSounds());
  EXPECT_EQ(MetronomeClicks.accentFrames, 11025);
  EXPECT_EQ(MetronomeClicks.normalFrames, 11025);
  // "High": the main volume 128 times 1/256.
  EXPECT_NEAR(MetronomeClicks.block[0], 5000, 2);
  EXPECT_NEAR(MetronomeClicks.block[2 * 11025 + 1], 5000, 2);
}

TEST_F(MetronomeTest, ThePitchSettingChoosesWhichClickPlaysAnOctaveUp) {
  // 15,000 frames: an octave up reads them twice as fast and lasts 7,500 frames.
  UseClickFile(15000);
  ASSERT_TRUE(LoadMetronomeSounds());
  EXPECT_EQ(MetronomeClicks.accentFrames, 7500);
  EXPECT_EQ(MetronomeClicks.normalFrames, 11025);
  FreeMetronomeSounds();
  MetronomePitchSetting = 1;
  ASSERT_TRUE(LoadMetronomeSounds());
  EXPECT_EQ(MetronomeClicks.accentFrames, 11025);
  EXPECT_EQ(MetronomeClicks.normalFrames, 7500);
}

TEST_F(MetronomeTest, WithoutAFileTheShippedClickPlaysAndWithoutThatNone) {
  // A program folder of the test's own: first without the shipped click, then with it.
  char kept[sizeof ProgramFolder];
  std::memcpy(kept, ProgramFolder, sizeof kept);
  const std::string program = folder_.File("program");
  std::filesystem::create_directories(program + "/Examples");
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s%c", program.c_str(), program.find('\\') != std::string::npos ? '\\' : '/');
  WriteProfileText(SettingsFilePath, "Defaults", "Metronome", folder_.File("none.wav").c_str());
  EXPECT_FALSE(LoadMetronomeSounds());
  EXPECT_FALSE(MetronomeClicks.loaded);
  std::vector<int16_t> buffer(88200 * 2, 0);
  MixMetronomeClicks(0, buffer.data(), 88200, 16);
  EXPECT_EQ(buffer, std::vector<int16_t>(88200 * 2, 0));
  ASSERT_TRUE(corvina_test::WriteWholeFile(program + "/Examples/Metronome.wav", ConstantWav(30000, 10000)));
  EXPECT_TRUE(LoadMetronomeSounds());
  EXPECT_EQ(MetronomeClicks.normalFrames, 11025);
  std::memcpy(ProgramFolder, kept, sizeof kept);
}

TEST_F(MetronomeTest, WithNoClickSoundAtAllTheTurnedOnMetronomeAsksForOneAndKeepsIt) {
  char kept[sizeof ProgramFolder];
  std::memcpy(kept, ProgramFolder, sizeof kept);
  const std::string program = folder_.File("bare");
  std::filesystem::create_directories(program);
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s%c", program.c_str(), program.find('\\') != std::string::npos ? '\\' : '/');
  WriteProfileText(SettingsFilePath, "Defaults", "Metronome", "");
  g_clickDialogKinds.clear();
  SetFileDialogAnswerHook(AnswerClickDialog);
  // Before a count-in nothing is asked.
  EXPECT_FALSE(LoadMetronomeSounds());
  EXPECT_TRUE(g_clickDialogKinds.empty());
  // Cancelled: no clicks, nothing remembered.
  g_chosenClick.clear();
  EXPECT_FALSE(LoadMetronomeSounds(true));
  EXPECT_EQ(g_clickDialogKinds, std::vector<int>{FileDialogMetronome});
  char stored[512];
  ReadProfileText(SettingsFilePath, "Defaults", "Metronome", "", stored, sizeof stored);
  EXPECT_STREQ(stored, "");
  // Chosen: the clicks load from it and "Metronome" names it.
  g_chosenClick = folder_.File("chosen.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(g_chosenClick, ConstantWav(30000, 10000)));
  EXPECT_TRUE(LoadMetronomeSounds(true));
  EXPECT_EQ(MetronomeClicks.normalFrames, 11025);
  ReadProfileText(SettingsFilePath, "Defaults", "Metronome", "", stored, sizeof stored);
  EXPECT_EQ(std::string(stored), g_chosenClick);
  SetFileDialogAnswerHook(nullptr);
  std::memcpy(ProgramFolder, kept, sizeof kept);
}

TEST_F(MetronomeTest, ClicksStartOnTheBeatsOfEachBuffer) {
  // Clicks of known values: the accent 1000, the normal click 2000.
  UseClickFile(30000);
  ASSERT_TRUE(LoadMetronomeSounds());
  for (int i = 0; i < 11025 * 2; ++i) MetronomeClicks.block[i] = 1000;
  for (int i = 11025 * 2; i < 11025 * 4; ++i) MetronomeClicks.block[i] = 2000;
  struct Case {
    int buffersPerBar, part, frames;
    std::vector<std::pair<int, int16_t>> onsets;  // frame, value
  };
  const Case cases[] = {
      {1, 0, 88200, {{0, 1000}, {22050, 2000}, {44100, 2000}, {66150, 2000}}},
      {2, 0, 44100, {{0, 1000}, {22050, 2000}}},
      {2, 3, 44100, {{0, 2000}, {22050, 2000}}},
      {4, 1, 22050, {{0, 2000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.buffersPerBar << " buffers a bar, part " << c.part);
    MixBuffersPerBar.store(static_cast<uint16_t>(c.buffersPerBar));
    std::vector<int16_t> buffer(static_cast<size_t>(c.frames) * 2, 0);
    MixMetronomeClicks(c.part, buffer.data(), c.frames, 16);
    std::vector<std::pair<int, int16_t>> found;
    for (int f = 0; f < c.frames; ++f)
      if (buffer[f * 2] != 0 && (f == 0 || buffer[(f - 1) * 2] == 0)) found.emplace_back(f, buffer[f * 2]);
    EXPECT_EQ(found, c.onsets);
    // Each click lasts its 11,025 frames.
    EXPECT_NE(buffer[11024 * 2], 0);
    EXPECT_EQ(buffer[11025 * 2], 0);
  }
}

}  // namespace
