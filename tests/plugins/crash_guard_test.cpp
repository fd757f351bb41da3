// The crash guard files, the question about failed plug-ins and the program's own libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "plugins/crash_guard.h"
#include "plugins/plugin_table.h"
#include "plugins/vst_loader.h"
#include "samples/progress_dialog.h"
#include "tests/plugins/host_fixture.h"

namespace {

using host_test::DataFile;

class CrashGuardTest : public host_test::HostFixture {};

TEST_F(CrashGuardTest, MarkerNamesTheLoadAndIsGoneAfterIt) {
  // The key identifies the plug-in in the settings and the name is the text shown to the user; for
  // this library both are its path.
  WritePluginCrashMarker("C:\\Vst\\crashy.dll", "C:\\Vst\\crashy.dll");
  const std::string bytes = corvina_test::ReadWholeFile(DataFile("plugerr.dat"));
  // An assertion rather than an expectation, because the checks below read from offset 256.
  ASSERT_EQ(bytes.size(), 512u);
  // The marker is two fixed fields of 256 bytes, key first; c_str() ends each at its first zero.
  EXPECT_EQ(std::string(bytes.c_str()), "C:\\Vst\\crashy.dll");
  EXPECT_EQ(std::string(bytes.c_str() + 256), "C:\\Vst\\crashy.dll");
  EXPECT_TRUE(PluginCrashMarkerExists());
  RemovePluginCrashMarker();
  EXPECT_FALSE(PluginCrashMarkerExists());
  // A load that finished leaves no file, so the check at the next start has nothing to report.
  EXPECT_FALSE(CheckPluginCrashMarker());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CrashGuardTest, MarkerLeftByACrashIsReportedOnceAndDisablesThePlugin) {
  struct Case {
    const char* key;
    const char* name;
    const char* title;
  };
  // The marker stores no plug-in type, so the title has to follow from its two texts: a path gives
  // the VST title, an id in braces the DX title.
  const Case cases[] = {
      {"C:\\Vst\\crashy.dll", "c:\\vst\\CRASHY.DLL", "VST Plugins"},
      {"{11111111-2222-3333-4444-555555555555}", "Dx Flanger", "DX Plugins"},
  };
  for (const Case& c : cases) {
    Messages().clear();
    WritePluginCrashMarker(c.key, c.name);
    EXPECT_TRUE(CheckPluginCrashMarker());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], std::string(c.title) + "|" + c.name +
                                 " has caused an unexpected memory error.\r\n\r\nYou should rerun the plugin "
                                 "settings option to configure any remaining plugins.");
    // The entry is filed under the key, not the displayed name, and "1" marks the plug-in as
    // disabled.
    EXPECT_EQ(Setting("Plugin Exceptions", c.key), "1");
    EXPECT_FALSE(PluginCrashMarkerExists());
    EXPECT_FALSE(CheckPluginCrashMarker());  // once
  }
}

TEST_F(CrashGuardTest, DamagedOrHalfEmptyMarkersAreDeletedWithoutAReport) {
  // The second and third cases are a full 512 bytes long, so they are turned down for their empty
  // field and not for their size.
  const std::string cases[] = {
      std::string(10, 'x'),                                    // too short
      std::string(256, '\0') + "name" + std::string(252, '\0'),  // no key
      "key" + std::string(509, '\0'),                          // no name
      std::string(512, 'A'),                                   // no NUL anywhere
  };
  for (const std::string& bytes : cases) {
    Messages().clear();
    ASSERT_TRUE(corvina_test::WriteWholeFile(DataFile("plugerr.dat"), bytes));
    // The result is kept because the check also deletes the file, whether or not it reports
    // anything.
    const bool reported = CheckPluginCrashMarker();
    EXPECT_FALSE(PluginCrashMarkerExists());
    if (bytes.size() == 512 && bytes[0] == 'A') {
      // Both fields cut at 255 characters: a readable report.
      EXPECT_TRUE(reported);
      EXPECT_EQ(Setting("Plugin Exceptions", std::string(255, 'A').c_str()), "1");
    } else {
      EXPECT_FALSE(reported);
      EXPECT_TRUE(Messages().empty());
    }
  }
}

TEST_F(CrashGuardTest, AsioMarkerDisablesOnlyAnEnabledDriver) {
  WriteAsioCrashMarker("Loud Card ASIO", "Loud Card");
  CheckAsioCrashMarker();  // no entry: the driver search never enabled it
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Setting("ASIO Disabled", "Loud Card ASIO"), "<none>");

  // "0" marks the driver as enabled, the one state in which a leftover marker may switch it to
  // "1".
  WriteProfileText(SettingsFilePath, "ASIO Disabled", "Loud Card ASIO", "0");
  WriteAsioCrashMarker("Loud Card ASIO", "Loud Card");
  CheckAsioCrashMarker();
  EXPECT_EQ(Setting("ASIO Disabled", "Loud Card ASIO"), "1");
  ASSERT_EQ(Messages().size(), 1u);
  // Recorded messages have the form title|text, so the part before the bar is the title.
  EXPECT_EQ(Messages()[0].substr(0, Messages()[0].find('|')), "ASIO Devices");
  EXPECT_NE(Messages()[0].find("Loud Card (Loud Card ASIO)"), std::string::npos);
}

// A result of 0 means load the plug-in and 1 means skip it. The steps share the stored exception
// entry and the remembered refusal, so their order matters.
TEST_F(CrashGuardTest, RetryQuestionFollowsTheAnswer) {
  const char* path = "C:\\Vst\\flaky.dll";
  EXPECT_EQ(AskRetryFailedPlugin(path, path, 1), 0);  // not disabled: loaded without a question
  EXPECT_TRUE(Messages().empty());
  WritePluginException(path, 1);

  AnswerWith(AnswerNo);
  EXPECT_EQ(AskRetryFailedPlugin(path, path, 1), 1);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "VST Plugins|There was previously an error loading C:\\VST\\FLAKY.DLL\r\n\r\nWould you "
                           "like to try reloading this plugin?");

  // Cancel skips this plug-in like No does, and also raises the shared flag that stops the whole
  // scan.
  AnswerWith(AnswerCancel);
  EXPECT_EQ(AskRetryFailedPlugin(path, path, 1), 1);
  EXPECT_EQ(ProgressDialogState.Cancel.load(), 1);
  // The flag is global and stays set until cleared, so it is put back before the next question.
  ProgressDialogState.Cancel.store(0);

  AnswerWith(AnswerYes);
  EXPECT_EQ(AskRetryFailedPlugin(path, path, 1), 0);
  // Yes clears the stored entry, which is why the exception has to be written again before the
  // next part.
  EXPECT_EQ(Setting("Plugin Exceptions", path), "0");

  // A question that cannot be shown spares the rest of the scan.
  WritePluginException(path, 1);
  AnswerWith(MessageRefused);
  EXPECT_EQ(AskRetryFailedPlugin(path, path, 1), 1);
  // The count is taken after the refused question, so the next call must add no message even
  // though a Yes is waiting.
  const size_t asked = Messages().size();
  AnswerWith(AnswerYes);
  EXPECT_EQ(AskRetryFailedPlugin(path, path, 1), 1);
  EXPECT_EQ(Messages().size(), asked);
  // The refusal is remembered across calls until this reset; afterwards the waiting Yes takes
  // effect.
  ResetRetryQuestions();
  EXPECT_EQ(AskRetryFailedPlugin(path, path, 1), 0);
}

TEST(CrashGuardNames, TheProgramsOwnLibrariesAreNeverLoaded) {
  struct Case {
    const char* path;
    bool loadable;
  };
  // The name is compared whole, without folder, extension or case: LibMad.so is refused, while
  // libmad2 and libmadness merely begin alike and may load.
  const Case cases[] = {
      {"C:\\Vst\\libmad.dll", false}, {"C:\\Vst\\LIBMAD.DLL", false}, {"C:\\Vst\\LibMad.so", false},
      {"C:\\Vst\\nlame.dll", false},  {"nLaMe.dll", false},           {"C:\\Vst\\libmad2.dll", true},
      {"C:\\Vst\\synth.dll", true},   {"/usr/lib/vst/libmadness.so", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLoadablePluginName(c.path), c.loadable) << c.path;
}

TEST(CrashGuardMarker, ParsesOnlyWholeMarkers) {
  char key[256];
  char name[256];
  // The zero fill provides the terminators, so one letter at offset 0 and one at 256 make a
  // complete marker.
  uint8_t bytes[512] = {};
  std::memcpy(bytes, "k", 1);
  std::memcpy(bytes + 256, "n", 1);
  EXPECT_TRUE(ParseCrashMarker(bytes, sizeof bytes, key, name));
  EXPECT_STREQ(key, "k");
  EXPECT_STREQ(name, "n");
  EXPECT_FALSE(ParseCrashMarker(bytes, 511, key, name));
  // A refused marker also empties the key, so the "k" from the first call cannot be taken for a
  // new result.
  EXPECT_STREQ(key, "");
}

}  // namespace
