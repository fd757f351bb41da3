// The drive scan of the missing-file search, with drives given to temporary folders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "samples/sample_stream.h"
#include "core/profile_store.h"
#include "core/message_dialog.h"
#include "samples/sample_stream_posix.h"
#include "tests/samples/stream_fixture.h"

namespace stream_test {
namespace {

class DriveScanTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    for (int i = 0; i < 4; ++i) SetNativeDriveFolder("ABDE"[i], drives_[i].path().c_str());
  }
  void TearDown() override {
    for (char d : std::string("ABDE")) SetNativeDriveFolder(d, nullptr);
    StreamTest::TearDown();
  }
  static void Put(const corvina_test::TempFolder& drive, const std::string& bytes) {
    std::string folder = drive.path() + "/lib";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(corvina_test::WriteWholeFile(folder + "/a.wav", bytes));
  }
  corvina_test::TempFolder drives_[4];  // A, B, D, E
};

TEST_F(DriveScanTest, TheSamePathIsTriedOnEveryOtherDriveFromC) {
  WavSpec w;
  w.data = Ramp16(20, 1);
  Put(drives_[3], MakeWav(w));
  TrackStream s;
  ASSERT_EQ(Open("D:\\lib\\a.wav", &s), 1);
  EXPECT_EQ(std::string(path_), "E:\\lib\\a.wav");
  EXPECT_TRUE(Messages.empty());
  CloseStream(&s);

  // Drives A and B are never scanned.
  std::filesystem::remove(drives_[3].path() + "/lib/a.wav");
  Put(drives_[0], MakeWav(w));
  Put(drives_[1], MakeWav(w));
  Answers = {AnswerNo};
  EXPECT_EQ(Open("D:\\lib\\a.wav", &s), 0);
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(DriveScanTest, PathsThatWouldNotFitCountAsNotFound) {
  // A relocation head that makes the candidate longer than 255 characters is not tried.
  WavSpec w;
  w.data = Ramp16(20, 1);
  std::string longHead = "E:\\" + std::string(250, 'n');
  std::filesystem::create_directories(drives_[3].path() + "/" + std::string(250, 'n'));
  WriteProfileText(SettingsFilePath, "Search Folders", "Previous", "D:\\old");
  WriteProfileText(SettingsFilePath, "Search Folders", "Latest", longHead.c_str());
  Answers = {AnswerNo};
  TrackStream s;
  EXPECT_EQ(Open("D:\\old\\lib\\a.wav", &s), 0);
  EXPECT_EQ(std::string(path_), "D:\\old\\lib\\a.wav");

  // A chosen folder whose path would not fit is asked about again.
  Answers = {AnswerYes, AnswerCancel};
  Pickings = {longHead};
  EXPECT_EQ(Open("D:\\old\\lib\\a.wav", &s), -1);
  EXPECT_EQ(Messages.size(), 3u);
}

}  // namespace
}  // namespace stream_test
