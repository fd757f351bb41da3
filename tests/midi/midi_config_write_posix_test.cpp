// "midi.cfg" on a full disk: the write goes to a file beside it and replaces it only when whole,
// so a short write keeps every instrument of the file there and says so.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/message_dialog.h"
#include "midi/midi_instruments.h"
#include "tests/midi/midi_fixture.h"
#include "tests/song/song_file_disk_full_posix.h"

namespace {

using corvina_test::MidiFixture;
using corvina_test::ReadWholeFile;

std::string g_told;
int Tell(const char* text, const char* title, unsigned) {
  g_told = std::string(title) + ": " + text;
  return AnswerOk;
}

class MidiConfigWriteTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    g_told.clear();
    SetMessageAnswerHook(Tell);
  }
  void TearDown() override {
    SetMessageAnswerHook(nullptr);
    MidiFixture::TearDown();
  }
};

TEST_F(MidiConfigWriteTest, AShortWriteKeepsThePreviousFileWholeAndIsReported) {
  MakeInstrument(0, "Module", 0);
  MakeInstrument(1, "Drums", 1);
  WriteMidiConfig();
  const std::string path = DataPath("midi.cfg");
  const std::string before = ReadWholeFile(path);
  ASSERT_EQ(before.size(), MidiConfigFileBytes);
  ASSERT_TRUE(g_told.empty()) << g_told;

  std::strcpy(MidiInstruments[1].name, "Renamed");
  {
    song_file_test::DiskFullAfter full(64 * 1024);
    ASSERT_TRUE(full.ok());
    WriteMidiConfig();
  }
  const std::string after = ReadWholeFile(path);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before) << "the instruments of the file were lost";
  EXPECT_EQ(g_told, "Error Creating File: " + path);
  // And read back at the next start, the file gives both instruments as they were saved.
  std::memset(MidiInstruments, 0, sizeof MidiInstruments);
  ReadMidiConfig();
  EXPECT_STREQ(MidiInstruments[0].name, "Module");
  EXPECT_STREQ(MidiInstruments[1].name, "Drums");
}

}  // namespace
