// Take names: the default names per device, the next name after a take, names that pass over
// files already on disk, and the caption that shows them.
#include <gtest/gtest.h>

#include <string>

#include "base/preferences.h"
#include "engine/recording_window.h"
#include "engine/take_names.h"
#include "engine/transport_timing.h"
#include "tests/engine/recording_fixture.h"

namespace corvina_test {
namespace take_naming {

// Each test sets up files in the fixture's folder and global recording state, runs the naming
// code, and compares the resulting names with the folder part cut off. The names live in
// TakeSlots, one entry per input device with a name for each side. Refreshing fills in default
// names and advancing counts a name on, and both depend on what is already on disk. Tests
// therefore create their files before the call whose result they check.
class TakeNamesTest : public RecordingFixture {
 protected:
  // The one-byte content matters: reading "x" back later proves that a take did not overwrite the
  // file.
  void Touch(const std::string& name) { ASSERT_TRUE(WriteWholeFile(Path(name), "x")); }
  std::string Next(const std::string& name) {
    char out[TakeNameSize];
    EXPECT_TRUE(NextTakeName(Path(name).c_str(), out, sizeof out));
    return std::string(out).substr(Folder().size());
  }
  // The slot must already hold a full path, because substr throws when the name is shorter than
  // the folder.
  std::string Name(int device, int side = 0) {
    return std::string(TakeSlots[device].name[side]).substr(Folder().size());
  }
};

TEST_F(TakeNamesTest, NextNamesCountOnInTheirOwnStyle) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"Vocal(09).wav", "Vocal(10).wav"}, {"Vocal7.wav", "Vocal8.wav"},     {"Vocal.wav", "Vocal(001).wav"},
      {"Vocal(1).wav", "Vocal(2).wav"},   {"Take099.wav", "Take100.wav"}, {"Gtr 12.wav", "Gtr 13.wav"},
      {"Mix(999).wav", "Mix(1000).wav"},
  };
  // Brackets and leading zeros survive, so 099 becomes 100 and (09) becomes (10). A full width
  // grows, as (999) to (1000), and a name without a number gets (001).
  for (const auto& c : cases) EXPECT_EQ(Next(c.from), c.to) << c.from;
}

TEST_F(TakeNamesTest, NextNamesPassOverFilesThatExist) {
  Touch("Vocal8.wav");
  Touch("Vocal9.wav");
  EXPECT_EQ(Next("Vocal7.wav"), "Vocal10.wav");
  Touch("Vocal(001).wav");
  EXPECT_EQ(Next("Vocal.wav"), "Vocal(002).wav");
}

TEST_F(TakeNamesTest, DefaultNamesFollowTheHighestNumber) {
  RefreshTakeNames(AllTakeDevices);
  EXPECT_EQ(Name(0), "Track 001.wav");
  EXPECT_EQ(TakeSlots[0].fresh[0], 1);
  TakeSlots[0].name[0][0] = 0;
  Touch("Track 007.wav");
  Touch("Track 003.wav");
  RefreshTakeNames(0);
  // The highest number decides, 7 + 1 = 8; the gaps at 001 and 004 are not filled.
  EXPECT_EQ(Name(0), "Track 008.wav");
  EXPECT_EQ(TakeSlots[0].exists[0], 0);

  // With two inputs in use the device names replace "Track", and each counts from 001 although
  // Track 007 is still on disk.
  InputSlotsInUse = 2;
  AudioDevices.DeviceIn[1] = 1;
  ResetTakeSlots();
  RefreshTakeNames(AllTakeDevices);
  EXPECT_EQ(Name(0), "device1 001.wav");
  EXPECT_EQ(Name(1), "device2 001.wav");
}

// Past 999 every name would otherwise come out "Track 1000.wav" and wipe the last take.
TEST_F(TakeNamesTest, DefaultNamesGoOnPastNineHundredAndNinetyNine) {
  Touch("Track 999.wav");
  RefreshTakeNames(0);
  EXPECT_EQ(Name(0), "Track 1000.wav");
  Touch("Track 1000.wav");
  TakeSlots[0].name[0][0] = 0;
  RefreshTakeNames(0);
  // 1000 has to be compared as a number, since as text it sorts below 999.
  EXPECT_EQ(Name(0), "Track 1001.wav");
}

TEST_F(TakeNamesTest, MonoInputsGiveTheRightChannelItsOwnName) {
  MonoInputs = 1;
  RefreshTakeNames(AllTakeDevices);
  EXPECT_EQ(Name(0, 0), "Track 001.wav");
  EXPECT_EQ(Name(0, 1), "Track 002.wav");
  // Advanced, the two names may not meet.
  NameTake(0, 0, "Take1.wav", false);
  NameTake(0, 1, "Take1.wav", false);
  AdvanceTakeName(0);
  // Both sides would count on to Take2, so the right one moves a further step to Take3.
  EXPECT_EQ(Name(0, 0), "Take2.wav");
  EXPECT_EQ(Name(0, 1), "Take3.wav");
}

// A name just chosen keeps its name for the first take and moves on for the second.
TEST_F(TakeNamesTest, AFreshNameIsKeptForTheFirstTake) {
  NameTake(0, 0, "Vocal7.wav");
  PressRecordButton();
  RecordBars(1);
  PressRecordButton();
  EXPECT_TRUE(FileExists(Path("Vocal7.wav").c_str()));
  EXPECT_EQ(TakeSlots[0].fresh[0], 0);
  Touch("Vocal8.wav");  // an older recording of that name stays untouched
  PressRecordButton();
  // The first take used up the fresh name, so this start counts on from Vocal7, finds Vocal8 on
  // disk and takes Vocal9.
  EXPECT_EQ(Name(0), "Vocal9.wav");
  RecordBars(1);
  PressRecordButton();
  EXPECT_EQ(ReadWholeFile(Path("Vocal8.wav")), "x");
  EXPECT_EQ(ReadTakeFile(Path("Vocal9.wav")).Frames(), 44100);
}

TEST_F(TakeNamesTest, TheCaptionShowsRateBitsAndNames) {
  const struct {
    int16_t rateIndex;
    int16_t bits;
    const char* caption;
  } cases[] = {
      {DefaultRateIndex, 16, "Audio Recording - 44100 Hz 16 bit"},
  };
  for (const auto& c : cases) {
    RecordRateIndex = c.rateIndex;
    RecordBits = c.bits;
    char caption[RecordingTitleSize];
    BuildRecordingTitle(nullptr, false, caption, sizeof caption);
    EXPECT_STREQ(caption, c.caption);
  }
  // Searching by rate keeps the test independent of the table's order; a rate the table lacks is
  // simply not checked.
  for (int index = 0; index < RateTableSize; ++index) {
    RecordRateIndex = static_cast<int16_t>(index);
    RecordBits = 24;
    char caption[RecordingTitleSize];
    BuildRecordingTitle(nullptr, false, caption, sizeof caption);
    if (RateTable[index] == 88200) EXPECT_STREQ(caption, "Audio Recording - 88.2 kHz 24 bit");
    if (RateTable[index] == 96000) EXPECT_STREQ(caption, "Audio Recording - 96 kHz 24 bit");
  }
  RecordRateIndex = DefaultRateIndex;
  InputSlotsInUse = 2;
  AudioDevices.DeviceIn[1] = 1;
  NameTake(0, 0, "VOCAL.WAV");
  NameTake(1, 0, "Gtr.wav");
  char caption[RecordingTitleSize];
  BuildRecordingTitle("Recording", true, caption, sizeof caption);
  // The all-capitals name is shown as Vocal.wav, while the mixed-case one stays as given.
  EXPECT_STREQ(caption, "Recording  Vocal.wav  +  Gtr.wav");
}

}  // namespace take_naming
}  // namespace corvina_test
