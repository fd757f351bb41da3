// The file on the command line becomes absolute against the folder the program was started in.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"

namespace {

// The current directory belongs to the whole process, so the fixture saves it, moves into a
// scratch folder for the test and puts the old one back afterwards.
class CommandFileFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCurrentDirectoryA(sizeof saved_, saved_);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "corvina_command_line_test";
    CreateDirectoryA(folder_.c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.c_str()));
    char here[MAX_PATH];
    // Read back because Windows may report the folder in another spelling than the temp path, and
    // the expected results are built from folder_.
    GetCurrentDirectoryA(sizeof here, here);
    folder_ = here;
  }
  void TearDown() override {
    // Leave the folder first: Windows does not remove a directory that is a process's current one.
    SetCurrentDirectoryA(saved_);
    RemoveDirectoryA(folder_.c_str());
  }
  static std::string Absolute(const char* text) {
    CommandLineSwitches s;
    ParseCommandLine(text, &s);
    MakeFileArgumentAbsolute(&s);
    return s.fileArgument;
  }
  char saved_[MAX_PATH] = "";
  std::string folder_;
};

TEST_F(CommandFileFolder, ARelativeSongPathIsTakenFromTheStartFolder) {
  EXPECT_EQ(Absolute("examples\\Example Song.trk"), folder_ + "\\examples\\Example Song.trk");
  EXPECT_EQ(Absolute("examples/Example Song.trk"), folder_ + "\\examples\\Example Song.trk")
      << "forward slashes separate folders too";
  EXPECT_EQ(Absolute("\"Example Song.trk\""), folder_ + "\\Example Song.trk");
  EXPECT_EQ(Absolute("C:\\Songs\\a.trk"), "C:\\Songs\\a.trk") << "an absolute path stays";
  EXPECT_EQ(Absolute("-vista"), "") << "a switch is no file";
}

}  // namespace
