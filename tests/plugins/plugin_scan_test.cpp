// The plug-in scan of the set-up child: a folder of our test plug-ins is walked, probed and
// written into "plugins.dat", with the child's exit codes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "plugins/crash_guard.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_scan.h"
#include "plugins/plugin_table.h"
#include "plugins/vst_loader.h"
#include "samples/progress_dialog.h"
#include "tests/plugins/host_fixture.h"

namespace {

using host_test::DataFile;
using host_test::TestPluginPath;

// The hook below gets no context argument, so the tests hand it their answer through these two
// globals, and SetUp must reset both because they outlive a test.
std::string g_chosenFolder;
bool g_cancelInChoice = false;

// Answers the folder question without a dialog: 0 stands for no choice made, 1 for a path copied
// into the caller's buffer, bounded by its size.
int ChooseFolder(const char*, char* chosen, int size) {
  if (g_chosenFolder.empty()) return 0;
  CopyText(chosen, static_cast<size_t>(size), g_chosenFolder.c_str());
  // Cancel is pressed while the scan's progress dialog shows.
  if (g_cancelInChoice) SetProgressPumpHook([] { ProgressDialogState.Cancel.store(1); });
  return 1;
}

class PluginScanTest : public host_test::HostFixture {
 protected:
  // The base goes first, since folder_ comes from it. The Yes to "Plugin Settings" asks for a
  // rescan; a test that wants the stored list reused changes it to No.
  void SetUp() override {
    HostFixture::SetUp();
    plugins_ = folder_.File("Plugins");
    std::filesystem::create_directories(plugins_);
    g_chosenFolder = plugins_;
    g_cancelInChoice = false;
    SetVstFolderChoiceHook(ChooseFolder);
    AnswerTitle("Plugin Settings", AnswerYes);
  }
  void TearDown() override {
    SetVstFolderChoiceHook(nullptr);
    HostFixture::TearDown();
  }
  // The file name given here is independent of the name the plug-in reports: "synthplain" put as
  // "plain" is later found as "Corvina Test Synth Plain".
  void Put(const std::string& plugin, const std::string& as, const std::string& sub = "") {
    std::filesystem::path to = std::filesystem::path(plugins_) / sub;
    std::filesystem::create_directories(to);
    std::filesystem::copy_file(TestPluginPath(plugin), to / (as + PluginLibraryExtension),
                               std::filesystem::copy_options::overwrite_existing);
  }
  int Stored(PluginListRecord* out, int capacity) { return ReadStoredPluginRecords(out, capacity); }
  // The result points into the caller's array, so reading new records into that array changes what
  // it shows. Null when no record has the name.
  const PluginListRecord* Find(PluginListRecord* records, int n, const char* name) {
    for (int i = 0; i < n; ++i)
      if (std::strcmp(records[i].EffectName, name) == 0) return &records[i];
    return nullptr;
  }
  std::string plugins_;
};

TEST_F(PluginScanTest, ScanProbesEachLibraryOnceAndWritesTheList) {
  Put("effect", "effect");
  Put("synth4", "synth4");
  Put("synthplain", "plain", "Instruments");
  Put("effect", "effect", "Copies");  // the same file name again: taken once
  Put("effect", "libmad");            // the program's own library name: never loaded
  ASSERT_TRUE(corvina_test::WriteWholeFile(plugins_ + "/readme.txt", "not a plug-in"));
#if !defined(_WIN32)
  // A link back to the folder above: never followed, so the walk ends.
  std::filesystem::create_directory_symlink(plugins_, std::filesystem::path(plugins_) / "Instruments" / "loop");
#endif
  // The counter runs on across scans, so only its difference counts. Of the five copies put above,
  // the second "effect" and "libmad" drop out; the remaining three are loaded twice, which gives
  // 6.
  const int32_t loadedBefore = LibrariesLoaded;
  EXPECT_EQ(RunPluginSetup(nullptr), PluginSetupDone);
  // Each library once for the scan, and once more for its default preset folder.
  EXPECT_EQ(LibrariesLoaded - loadedBefore, 6);
  EXPECT_FALSE(PluginCrashMarkerExists());

  // Room for far more than the three expected, so that a surplus record shows up in n instead of
  // being cut off.
  PluginListRecord records[16];
  const int n = Stored(records, 16);
  ASSERT_EQ(n, 3);
  const PluginListRecord* effect = Find(records, n, "Corvina Test Effect");
  const PluginListRecord* synth = Find(records, n, "Corvina Test Synth 4");
  const PluginListRecord* plain = Find(records, n, "Corvina Test Synth Plain");
  ASSERT_TRUE(effect && synth && plain);
  // The unary plus makes a promoted copy, so EXPECT_EQ binds its reference to that and not to the
  // record's own field.
  EXPECT_EQ(+effect->Kind, PluginKindVstEffect);
  EXPECT_EQ(+synth->Kind, PluginKindVstInstrument);
  EXPECT_EQ(+synth->NamedPrograms, 4);
  EXPECT_EQ(+plain->NamedPrograms, 0);  // one program: not counted
  // 2 << 8 is 0x200 and 'x' is 0x78, so the whole id is 0x43540278.
  EXPECT_EQ(+synth->UniqueId, 0x43540000 | (2 << 8) | 'x');
  EXPECT_NE(std::string(plain->DllPath).find("Instruments"), std::string::npos);

  LoadPluginTable();
  EXPECT_EQ(PluginCount, 3);
  const std::string log = corvina_test::ReadWholeFile(std::string(ProgramFolder) + "plugin_setup_log.txt");
  // rfind with position 0 can match only at the very start, so this demands that the log begins
  // with the line; find would accept it anywhere.
  EXPECT_EQ(log.rfind("plugin setup started\r\n", 0), 0u);
  EXPECT_NE(log.find("loaded ok"), std::string::npos);
  EXPECT_NE(log.find("plugin setup completed"), std::string::npos);
  EXPECT_EQ(Setting("Defaults", "LastVSTPath"), "");
}

TEST_F(PluginScanTest, NoPluginsFoundEndsWithThree) {
  EXPECT_EQ(RunPluginSetup(nullptr), PluginSetupNoneFound);
  EXPECT_NE(corvina_test::ReadWholeFile(std::string(ProgramFolder) + "plugin_setup_log.txt").find("no plugins found"),
            std::string::npos);
  EXPECT_TRUE(corvina_test::ReadWholeFile(DataFile("plugins.dat")).empty());
}

TEST_F(PluginScanTest, CancelledScanEndsWithTwoAndKeepsTheOldList) {
  Put("effect", "effect");
  // Makes ChooseFolder install the pump hook, so the cancel arrives after a folder was accepted.
  // No list was stored before, so an empty read below shows that the scan wrote none.
  g_cancelInChoice = true;
  EXPECT_EQ(RunPluginSetup(nullptr), PluginSetupFailed);
  // ChooseFolder installed this hook, and this class's own TearDown takes back only the folder
  // choice.
  SetProgressPumpHook(nullptr);
  EXPECT_TRUE(corvina_test::ReadWholeFile(DataFile("plugins.dat")).empty());
}

TEST_F(PluginScanTest, KnownLibrariesAreTakenFromTheListNotLoadedAgain) {
  Put("effect", "effect");
  Put("synthplain", "plain");
  ASSERT_EQ(RunPluginSetup(nullptr), PluginSetupDone);
  // The user switched the effect off and the list remembers its name.
  PluginListRecord records[8];
  int n = Stored(records, 8);
  ASSERT_EQ(n, 2);
  // WritePluginList takes its records from the shared scan list, so the order is fixed: allocate,
  // fill, set the count, write, free.
  ASSERT_TRUE(AllocatePluginScanList());
  for (int i = 0; i < n; ++i) {
    PluginScanList[i] = records[i];
    if (records[i].Kind == PluginKindVstEffect) {
      PluginScanList[i].Disabled = 1;
      // A name the library itself never reports. Had the next scan probed the file again, "Corvina
      // Test Effect" would be back and the search for "Stored Name" would fail.
      CopyText(PluginScanList[i].EffectName, sizeof PluginScanList[i].EffectName, "Stored Name");
    }
  }
  PluginScanCount = static_cast<int16_t>(n);
  WritePluginList();
  FreePluginScanList();

  // Taken after the first run, whose loads are expected. The second run must add none, not even
  // the extra load for a preset folder.
  const int32_t loadedBefore = LibrariesLoaded;
  ASSERT_EQ(RunPluginSetup(nullptr), PluginSetupDone);
  EXPECT_EQ(LibrariesLoaded, loadedBefore);
  n = Stored(records, 8);
  const PluginListRecord* kept = Find(records, n, "Stored Name");
  ASSERT_TRUE(kept);
  EXPECT_EQ(+kept->Disabled, 1);

  // No rescan: the list is rebuilt from the stored VST records whose libraries still exist.
  std::filesystem::remove(std::filesystem::path(plugins_) / (std::string("plain") + PluginLibraryExtension));
  // Replaces the Yes from SetUp. Two records are stored and the library of "plain" is gone, so one
  // is left, still with its edited name.
  AnswerTitle("Plugin Settings", AnswerNo);
  ASSERT_EQ(RunPluginSetup(nullptr), PluginSetupDone);
  n = Stored(records, 8);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(records[0].EffectName, "Stored Name");
}

TEST_F(PluginScanTest, ADisabledPluginIsAskedAboutAndLeftOutOnNo) {
  Put("effect", "effect");
  Put("synthplain", "plain");
  // The exception is entered under this full path, so it is spelled with the platform's separator
  // rather than a fixed slash.
  const std::string effect = plugins_ + PathSeparator + "effect" + PluginLibraryExtension;
  WritePluginException(effect.c_str(), 1);
  AnswerTitle("VST Plugins", AnswerNo);
  ASSERT_EQ(RunPluginSetup(nullptr), PluginSetupDone);
  PluginListRecord records[8];
  const int n = Stored(records, 8);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(records[0].EffectName, "Corvina Test Synth Plain");
  bool asked = false;
  // Other messages may be shown too, so all are searched and one match is enough.
  for (const auto& m : Messages()) asked = asked || m.find("There was previously an error loading") != std::string::npos;
  EXPECT_TRUE(asked);
}

// A fresh installation: the installer's "setup.dat" and no list yet. The program's own VstPlugins
// folder is scanned in place, quietly, and the list written.
TEST_F(PluginScanTest, FirstRunScansTheProgramsOwnFolderInPlace) {
  // Names are appended to ProgramFolder directly, so it has to end with a separator.
  const std::string own = std::string(ProgramFolder) + "VstPlugins";
  std::filesystem::create_directories(own + "/Sub");
  std::filesystem::copy_file(TestPluginPath("synthplain"), own + "/" + "plain" + PluginLibraryExtension);
  std::filesystem::copy_file(TestPluginPath("effect"), own + "/Sub/" + "effect" + PluginLibraryExtension);
  ASSERT_TRUE(corvina_test::WriteWholeFile(std::string(ProgramFolder) + "setup.dat", ""));
  LoadPluginTable();
  ASSERT_EQ(PluginCount, 1);  // its sub-folders are left alone
  EXPECT_STREQ(PluginTable[0].EffectName, "Corvina Test Synth Plain");
  // One record takes 458 bytes after the header; a second one, from Sub, would make it 916.
  EXPECT_EQ(corvina_test::ReadWholeFile(DataFile("plugins.dat")).size(), static_cast<size_t>(PluginListHeaderSize + 458));
  // RunPluginSetup logs to this file, so an empty read shows that the first-run scan did not leave
  // that log.
  EXPECT_TRUE(corvina_test::ReadWholeFile(std::string(ProgramFolder) + "plugin_setup_log.txt").empty());
  EXPECT_TRUE(Messages().empty());
  // The list exists now: the next start reads it and scans nothing.
  const int32_t loaded = LibrariesLoaded;
  LoadPluginTable();
  EXPECT_EQ(PluginCount, 1);
  EXPECT_EQ(LibrariesLoaded, loaded);
}

TEST(PluginScanNames, ProgramNamesThatCount) {
  struct Case {
    const char* name;
    const char* previous;
    bool counts;
    bool stop;
  };
  // A repeat of the previous name is refused whatever its case. "Patch 12" is refused but
  // "Patchwork" counts, so the first letters alone don't decide. "Default" in either case also
  // sets stop, while "Defaults" is an ordinary name.
  const Case cases[] = {
      {"Warm Pad", "", true, false},       {"warm pad", "Warm Pad", false, false},
      {"-- empty --", "x", false, false},  {"Patch 12", "x", false, false},
      {"Patchwork", "x", true, false},     {"Default", "x", false, true},
      {"DEFAULT", "x", false, true},       {"Defaults", "x", true, false},
  };
  for (const Case& c : cases) {
    // Starts false for each case, so a stop set by "Default" can't carry over into the next row.
    bool stop = false;
    EXPECT_EQ(ProgramNameCounts(c.name, c.previous, &stop), c.counts) << c.name;
    EXPECT_EQ(stop, c.stop) << c.name;
  }
}

}  // namespace
