// The factory presets: what instrument/factory delivers is what the writer makes, every one loads,
// and a new instance plays the first of the folder beside the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "instrument/factory_presets.h"
#include "tests/instrument/synth_fixture.h"
#include "tests/support/test_support.h"

namespace oriel_test {
namespace {

// Binary mode keeps the bytes as they are on disk, with no translation of line ends. A file that
// can't be opened yields an empty string, so callers that compare contents must make sure that the
// file exists.
std::string Contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using FactoryPresetsTest = SynthFixture;

// The comparison runs both ways: each written file must have an equal delivered copy, and the
// equal counts at the end reveal a delivered preset that the writer no longer makes.
TEST_F(FactoryPresetsTest, TheDeliveredFilesAreWhatTheWriterMakes) {
  corvina_test::TempFolder folder;
  ASSERT_TRUE(WriteFactoryPresets(folder.path()));
  const std::filesystem::path delivered = corvina_test::SourcePath("instrument/factory");
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    ++count;
    const std::filesystem::path copy = delivered / entry.path().filename();
    ASSERT_TRUE(std::filesystem::exists(copy)) << copy << ": run make_factory_presets instrument/factory";
    EXPECT_EQ(Contents(entry.path()), Contents(copy)) << copy;
  }
  // With an empty folder the loop above would check nothing and pass, so a minimum count is
  // required.
  EXPECT_GE(count, 5);
  int deliveredCount = 0;
  // The comparison adds 1 for a preset and 0 for other entries. The first count takes in every
  // entry, so the totals agree only if the writer makes nothing but .fxp files.
  for (const auto& entry : std::filesystem::directory_iterator(delivered))
    deliveredCount += entry.path().extension() == ".fxp";
  EXPECT_EQ(deliveredCount, count);
}

TEST_F(FactoryPresetsTest, EveryPresetLoadsAndSounds) {
  const std::filesystem::path delivered = corvina_test::SourcePath("instrument/factory");
  for (const auto& entry : std::filesystem::directory_iterator(delivered)) {
    if (entry.path().extension() != ".fxp") continue;
    // Start is called again for each file, before the preset is loaded and the notes are played.
    ASSERT_TRUE(Start());
    // A failed load is noted with its path and the loop goes on, so one run names all the presets
    // that fail.
    EXPECT_TRUE(plugin->LoadFxpFile(entry.path().string().c_str())) << entry.path();
    NoteOn(48);
    NoteOn(55);
    EXPECT_GT(Render(44100).Rms(22050), 0.002) << entry.path();
  }
}

TEST_F(FactoryPresetsTest, ANewInstancePlaysTheFirstPresetOfTheFolderBesideTheLibrary) {
  corvina_test::TempFolder folder;
  std::filesystem::create_directory(std::filesystem::path(folder.path()) / "FreeOrielFx");
  ASSERT_TRUE(WriteFactoryPresets(folder.path() + "/FreeOrielFx"));
  ASSERT_TRUE(Make());
  // The folder given is the parent, and the presets are looked for in its FreeOrielFx subfolder.
  // It must be set before the resume, because that is when the first preset is read.
  plugin->SetPluginFolder(folder.path().c_str());
  Resume(plugin.get());
  char name[32];
  plugin->getProgramName(name);
  EXPECT_STREQ(name, "Init");
  char remembered[400] = {};
  // Loading the preset also stores its path, which tells a file that was really read from an
  // initial sound that happens to be called Init.
  ASSERT_TRUE(Utility::ReadRegistryValue(plugin.get(), "FreeOrielLoadPresetPath", remembered, sizeof remembered));
  EXPECT_NE(std::string(remembered).find("01 Init.fxp"), std::string::npos);
  // The second file in name order, made first, shows that the order is by name.
  std::filesystem::rename(std::filesystem::path(folder.path()) / "FreeOrielFx" / "01 Init.fxp",
                          std::filesystem::path(folder.path()) / "FreeOrielFx" / "99 Init.fxp");
  // A new instance is needed, since the folder's preset is taken at an instance's first resume.
  ASSERT_TRUE(Make());
  plugin->SetPluginFolder(folder.path().c_str());
  Resume(plugin.get());
  plugin->getProgramName(name);
  EXPECT_STREQ(name, "Warm Pad");
  // A bank set before the first resume keeps its sound.
  void* data = nullptr;
  ASSERT_TRUE(Make());
  char init[] = "From The Bank";
  plugin->setProgramName(init);
  const int32_t size = plugin->getChunk(&data, false);
  // The chunk is copied at once because getChunk only hands out a pointer, and the next Make
  // replaces the instance it came from.
  std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  ASSERT_TRUE(Make());
  plugin->SetPluginFolder(folder.path().c_str());
  // The bank goes in between setting the folder and the resume. Both sources of sound are then
  // present, and the name shows that the bank wins.
  ASSERT_GT(plugin->setChunk(bank.data(), size, false), 0);
  Resume(plugin.get());
  plugin->getProgramName(name);
  EXPECT_STREQ(name, "From The Bank");
}

TEST_F(FactoryPresetsTest, ABankSetWhileSuspendedLeavesItSuspendedAndReadsNoPreset) {
  corvina_test::TempFolder folder;
  std::filesystem::create_directory(std::filesystem::path(folder.path()) / "FreeOrielFx");
  ASSERT_TRUE(WriteFactoryPresets(folder.path() + "/FreeOrielFx"));
  void* data = nullptr;
  ASSERT_TRUE(Make());
  const int32_t size = plugin->getChunk(&data, false);
  std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  ASSERT_TRUE(Make());
  plugin->SetPluginFolder(folder.path().c_str());
  // No Resume is called in this test, so a resumed state afterwards could only come from setChunk
  // itself.
  ASSERT_GT(plugin->setChunk(bank.data(), size, false), 0);
  EXPECT_FALSE(plugin->Resumed());
  char remembered[400] = {};
  // A preset that loads leaves its path under this name, so a failed read here shows that none was
  // loaded.
  EXPECT_FALSE(Utility::ReadRegistryValue(plugin.get(), "FreeOrielLoadPresetPath", remembered, sizeof remembered));
}

TEST_F(FactoryPresetsTest, ADamagedFactoryPresetIsPassedOverQuietlyAtTheResume) {
  corvina_test::TempFolder folder;
  const std::filesystem::path presets = std::filesystem::path(folder.path()) / "FreeOrielFx";
  std::filesystem::create_directory(presets);
  ASSERT_TRUE(WriteFactoryPresets(presets.string()));
  // A file sorted first whose identifier passes and whose chunk is damaged.
  std::string damaged = Contents(presets / "01 Init.fxp");
  // The size check keeps the overwritten bytes within the string. The header of an .fxp with a
  // chunk takes 60 bytes, so bytes 64 to 67 belong to the chunk's data and the identifiers in
  // front stay intact.
  ASSERT_GT(damaged.size(), 80u);
  for (size_t i = 64; i < 68; ++i) damaged[i] = '\xff';
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the plugin looks for it.
  std::ofstream(presets / "00 Damaged.fxp", std::ios::binary) << damaged;
  ASSERT_TRUE(Make());
  plugin->SetPluginFolder(folder.path().c_str());
  Resume(plugin.get());
  // At the resume the failure goes into the load note, where the file is named, and no message is
  // shown. The path isn't remembered either.
  EXPECT_TRUE(prompt.messages.empty());
  EXPECT_NE(std::string(plugin->LoadNote()).find("00 Damaged.fxp"), std::string::npos);
  char remembered[400] = {};
  EXPECT_FALSE(Utility::ReadRegistryValue(plugin.get(), "FreeOrielLoadPresetPath", remembered, sizeof remembered));
  // The instrument plays its initial sound.
  NoteOn(60);
  EXPECT_GT(Render(8192).Peak(), 0.01f);
  // The same file chosen by the user is still reported.
  plugin->SetVstParamText(81, (presets / "00 Damaged.fxp").string().c_str());
  EXPECT_FALSE(prompt.messages.empty());
}

}  // namespace
}  // namespace oriel_test
