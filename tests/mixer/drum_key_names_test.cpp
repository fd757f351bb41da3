/*
 * Tests how the names of drum keys are built for a track from the current key map. Each test fills
 * the global CurrentKeyMap, calls BuildDrumKeyNames with a track number and reads the global
 * DrumKeyNames. The result tells whether the track counts as having names, which is separate from
 * whether any name is filled in.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "song/song_model.h"
#include "mixer/drum_key_names.h"
#include "samples/track_settings.h"
#include "tests/support/song_fixture.h"

// The current key map that the key-map builder fills.
extern MultisampleKey CurrentKeyMap[KeyMapKeyCount];

namespace {

class DrumKeyNamesTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    // The map is a global that outlives a test, so it is zeroed before and after each one.
    std::memset(CurrentKeyMap, 0, sizeof CurrentKeyMap);
  }
  void TearDown() override {
    std::memset(CurrentKeyMap, 0, sizeof CurrentKeyMap);
    SongFixture::TearDown();
  }
  static void SetKey(int key, const char* file, const char* label) {
    std::strcpy(CurrentKeyMap[key].SampleFile, file);
    std::strcpy(CurrentKeyMap[key].Label, label);
  }
};

TEST_F(DrumKeyNamesTest, KitKeysTakeTheirLabelOrTheSampleName) {
  MakeTrack(0, 0, "c:\\kits\\rock.kit").MultisampleSet = 1;
  // With an empty label the name comes from the file, without folder and extension; capitals
  // throughout become "Kick".
  SetKey(0, "c:\\kits\\KICK.WAV", "");
  SetKey(1, "c:\\kits\\snare.wav", "Tight Snare");
  SetKey(2, "c:\\kits\\a very long sample name indeed.wav", "");
  // A label that fills its whole field must still give a terminated name.
  std::memset(CurrentKeyMap[3].Label, 'x', sizeof CurrentKeyMap[3].Label);
  std::strcpy(DrumKeyNames[10], "stale");

  EXPECT_EQ(BuildDrumKeyNames(0), 1);

  EXPECT_STREQ(DrumKeyNames[0], "Kick");
  EXPECT_STREQ(DrumKeyNames[1], "Tight Snare");
  // Names are cut to 20 characters, which ends this one after the n.
  EXPECT_STREQ(DrumKeyNames[2], "a very long sample n");
  EXPECT_EQ(std::strlen(DrumKeyNames[3]), 20u);
  EXPECT_STREQ(DrumKeyNames[10], "");
}

TEST_F(DrumKeyNamesTest, AMultisampleTrackCountsAsNamedWithoutNames) {
  MakeTrack(0, 0, "c:\\sets\\piano.set").MultisampleSet = 1;
  // The result is 1 although every name stays empty.
  EXPECT_EQ(BuildDrumKeyNames(0), 1);
  for (const auto& name : DrumKeyNames) EXPECT_STREQ(name, "");
}

TEST_F(DrumKeyNamesTest, ACutoffTrackTakesItsOwnersNames) {
  MakeTrack(0, 0, "c:\\kits\\rock.kit").MultisampleSet = 1;
  // A cutoff track directly below the kit; key 5 must be named as if track 0 had been asked.
  MakeTrack(1, 6);
  SetKey(5, "c:\\kits\\ride.wav", "");
  EXPECT_EQ(BuildDrumKeyNames(1), 1);
  EXPECT_STREQ(DrumKeyNames[5], "ride");
}

TEST_F(DrumKeyNamesTest, TracksWithoutKeyNamesGiveNone) {
  SetKey(0, "c:\\kits\\kick.wav", "");
  MakeTrack(0, 0, "c:\\loops\\beat.wav");  // a plain sample
  MakeTrack(1, 4);                         // a section
  // Besides the two real tracks this tries an unused one, a negative number and one far past the
  // tracks in use.
  for (int16_t t : {int16_t(0), int16_t(1), int16_t(2), int16_t(-1), int16_t(900)}) {
    SCOPED_TRACE(t);
    // Written again on each pass, so a call that gives no names must still clear the old ones.
    std::strcpy(DrumKeyNames[0], "stale");
    EXPECT_EQ(BuildDrumKeyNames(t), 0);
    EXPECT_STREQ(DrumKeyNames[0], "");
  }
}

}  // namespace
