// The drive scan of the missing-file search, with drives given to temporary folders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "samples/sample_stream.h"
#include "base/profile_store.h"
#include "base/message_dialog.h"
#include "samples/sample_stream_posix.h"
#include "song/track_record.h"
#include "tests/samples/mp3_fixture.h"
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
  WavShape w;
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
  WavShape w;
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

// An MP3 track opens through the MP3 reader and reads like a WAV file: windows, seeks, probes.
TEST_F(StreamTest, Mp3FilesReadThroughTheReader) {
  corvina_test::TempFolder encoded;
  const std::string bytes = corvina_test::EncodeMp3(encoded.path(), "tone", 1.0, corvina_test::ToneKind::Steady, "-b 128 -t");
  ASSERT_FALSE(bytes.empty());
  std::string file = Write("songs\\tone.mp3", bytes);
  TrackStream s;
  ASSERT_EQ(Open(file, &s), 1);
  EXPECT_EQ(s.Mp3, 1);
  EXPECT_EQ(s.Format.FormatTag, 1);
  EXPECT_EQ(s.Format.BitsPerSample, 16);
  EXPECT_EQ(s.Format.Channels, 2);
  EXPECT_EQ(s.Format.SampleRate, 44100u);
  EXPECT_EQ(s.DataOffset, 0);
  EXPECT_GT(s.DataSize, 44100 * 4 * 9 / 10);
  EXPECT_EQ(s.ReadLength, s.DataSize);

  std::string whole(4 * 4000, '\0'), part(4 * 100, '\0');
  ASSERT_EQ(ReadSampleFrames(&s, whole.data(), 4000, 10000, 1, 4, 0), 4 * 4000);
  EXPECT_NE(whole, std::string(whole.size(), '\0')) << "the tone is heard";
  EXPECT_EQ(FollowingFrame().Valid, 1);
  // A later read of part of the same span, after reading elsewhere, gives the same frames.
  ASSERT_EQ(ReadSampleFrames(&s, part.data(), 100, 20000, 1, 4, 0), 4 * 100);
  ASSERT_EQ(ReadSampleFrames(&s, part.data(), 100, 12000, 1, 4, 1), 4 * 100);
  EXPECT_EQ(part, whole.substr(4 * 2000, 4 * 100));
  CloseStream(&s);
  EXPECT_EQ(s.Mp3State, nullptr);
  EXPECT_EQ(s.Mp3, 0);

  TrackRecord& r = MakeTrack(0, 0, "tone.mp3");
  EXPECT_GT(ProbeTrackSample(&r, 0, 1, nullptr), 0.0f);
  EXPECT_EQ(static_cast<int16_t>(r.Mp3), 1);
  EXPECT_EQ(r.BitsPerSample, 16);
  EXPECT_EQ(r.Stereo, 1);
}

}  // namespace
}  // namespace stream_test
