// Saving a colour scheme onto a full disk: the user is told the file could not be written, and the
// current scheme keeps its name. The disk is made full by a limit on the size of the files the
// test process may write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "browser/file_dialog.h"
#include "tests/song/song_file_disk_full_posix.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/colour_scheme_file.h"
#include "ui/colours.h"

namespace {

std::vector<std::string> save_messages;
int RecordSaveMessage(const char* text, const char* title, unsigned) {
  save_messages.push_back(std::string(title) + "|" + text);
  return AnswerOk;
}

std::string g_chosen_scheme;
int ChooseTheScheme(const FileDialogPlan&, char* buffer, size_t size) {
  std::snprintf(buffer, size, "%s", g_chosen_scheme.c_str());
  return 1;
}

class SchemeSaveTest : public corvina_test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    std::snprintf(savedFolder_, sizeof savedFolder_, "%s", ProgramFolder);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s/", folder_.path().c_str());
    char controls[300];
    GetControlBitmapFolder(controls, sizeof controls);
    EnsureFolder((std::string(ProgramFolder) + "Colour Schemes\\").c_str());
    EnsureFolder(controls);
    save_messages.clear();
    SetMessageAnswerHook(RecordSaveMessage);
    SetFileDialogAnswerHook(ChooseTheScheme);
    std::snprintf(CurrentSchemeName, sizeof CurrentSchemeName, "Evening");
  }
  void TearDown() override {
    SetFileDialogAnswerHook(nullptr);
    SetMessageAnswerHook(nullptr);
    CurrentSchemeName[0] = 0;
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", savedFolder_);
    UiFixture::TearDown();
  }
  corvina_test::TempFolder folder_;
  char savedFolder_[260];
};

TEST_F(SchemeSaveTest, AFullDiskIsReportedAndTheSchemeKeepsItsName) {
  g_chosen_scheme = folder_.File("night.qxc");
  {
    // Less than the sixteen records and their size table.
    song_file_test::DiskFullAfter full(2048);
    ASSERT_TRUE(full.ok());
    SaveColourScheme();
  }
  EXPECT_EQ(save_messages, (std::vector<std::string>{g_chosen_scheme + "|Error writing to file"}));
  EXPECT_STREQ(CurrentSchemeName, "Evening");
}

TEST_F(SchemeSaveTest, AWrittenSchemeTakesTheFilesName) {
  g_chosen_scheme = folder_.File("night.qxc");
  SaveColourScheme();
  EXPECT_TRUE(save_messages.empty());
  EXPECT_STREQ(CurrentSchemeName, "night");
  EXPECT_GE(corvina_test::ReadWholeFile(g_chosen_scheme).size(), 4480u);
}

}  // namespace
