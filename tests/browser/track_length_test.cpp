/*
 * Checks the tempo memory, sound length, bar count, tempo ratio, grid and step size functions
 * against worked numbers. Most tests make a track with MakeTrack and keep the reference it
 * returns, so that a field changed through it is seen by the next call, which is given the track's
 * number. The tempo test instead puts a counting write in front of the in-memory profile store.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "browser/track_length.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "tests/support/song_fixture.h"

namespace {

class TrackLengthTest : public corvina_test::SongFixture {};

// Counts calls of the profile write, so a save that stores nothing can be told from one that
// stores the same text again.
int g_writes = 0;
int CountingWrite(const char* file, const char* section, const char* key, const char* value) {
  ++g_writes;
  return MemoryProfileStore()->write(file, section, key, value);
}

TEST_F(TrackLengthTest, TempoMemoryByFolderAndFile) {
  const ProfileStore counting = {MemoryProfileStore()->read, CountingWrite};
  SetProfileStore(&counting);
  // The counter is global and nothing else resets it, so the counts below start from here.
  g_writes = 0;
  EXPECT_EQ(LoadFileTempo("C:\\Loops\\bass.wav"), 0);
  SaveFileTempo("C:\\Loops\\bass.wav", 12550);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(LoadFileTempo("C:\\Loops\\bass.wav"), 12550);
  EXPECT_EQ(LoadFileTempo("c:\\loops\\BASS.WAV"), 12550);  // profile names ignore case
  EXPECT_EQ(LoadFileTempo("C:\\Other\\bass.wav"), 0);
  SaveFileTempo("C:\\Loops\\bass.wav", 12550);  // the same tempo writes nothing
  EXPECT_EQ(g_writes, 1);
  SaveFileTempo("D:\\Track01.cda", 9000);  // CD tracks are never remembered
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(LoadFileTempo("D:\\Track01.cda"), 0);

  // The section is the folder without its backslash; a drive root keeps it.
  char value[16];
  ReadProfileText("tempo.ini", "C:\\Loops", "bass.wav", "", value, sizeof value);
  EXPECT_STREQ(value, "12550");
  SaveFileTempo("E:\\root.wav", 8000);
  ReadProfileText("tempo.ini", "E:\\", "root.wav", "", value, sizeof value);
  EXPECT_STREQ(value, "8000");
}

// The lengths are LengthFactor times the tempo in hundredths of a BPM. At the song's 120 BPM, 1/6
// * 12000 = 2000, two bars; a SampleTempo of 15000 takes the song's place and gives 0.1 * 15000 =
// 1500, while 0 means the song tempo.
TEST_F(TrackLengthTest, SoundLengthInThousandthsOfABar) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\a.wav");
  struct Case {
    float factor;
    int tempo, pitch, stretch, length;
  };
  const Case cases[] = {
      {1.0f / 6.0f, 0, 0, 0, 2000},        // the song tempo
      {0.1f, 15000, 0, 0, 1500},           // the track's own tempo
      {1.0f / 6.0f, 0, 120, 0, 1000},      // an octave up: half as long
      {1.0f / 6.0f, 0, 120, 1, 2000},      // time-stretched: the pitch does not count
      {0.00004f, 0, 0, 0, 1},              // 0.48: raised to 1
      {0.0f, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    r.LengthFactor = c.factor;
    r.SampleTempo = static_cast<int16_t>(c.tempo);
    r.Pitch = static_cast<int16_t>(c.pitch);
    r.TimeStretch = static_cast<int16_t>(c.stretch);
    EXPECT_EQ(TrackSoundLength(0), c.length) << c.factor << " " << c.tempo << " " << c.pitch;
  }
}

// Steps above 32 stand for whole bars: 33 is one bar and 34 is two. The second factor would give
// four bars, but the track no longer has 33 and keeps its 34. The MIDI track stays at 33 although
// its factor is set.
TEST_F(TrackLengthTest, BarsFollowTheSound) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\a.wav");
  r.LengthFactor = 1.0f / 6.0f;  // 2 bars at 120 BPM
  SetTrackBarsFromSound(0);
  EXPECT_EQ(r.Steps, 34);
  r.LengthFactor = 1.0f / 3.0f;  // only a one-bar default track changes
  SetTrackBarsFromSound(0);
  EXPECT_EQ(r.Steps, 34);
  TrackRecord& midi = MakeTrack(1, 1);
  midi.LengthFactor = 1.0f;
  SetTrackBarsFromSound(1);
  EXPECT_EQ(midi.Steps, 33);
}

// An octave up takes 40.0005 to 80.0005, so the 0.0005 is added after the scaling and is not
// doubled with it. Time stretching cancels the effect of the pitch, and a zero length factor or a
// zero second argument gives exactly 0.
TEST_F(TrackLengthTest, TempoRatio) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\a.wav");
  EXPECT_EQ(TrackTempoRatio(0, 200), 0.0);
  r.LengthFactor = 0.5f;
  EXPECT_NEAR(TrackTempoRatio(0, 200), 40.0005, 1e-9);
  r.Pitch = 120;
  EXPECT_NEAR(TrackTempoRatio(0, 200), 80.0005, 1e-9);
  r.TimeStretch = 1;
  EXPECT_NEAR(TrackTempoRatio(0, 200), 40.0005, 1e-9);
  EXPECT_EQ(TrackTempoRatio(0, 0), 0.0);
}

// A note at step 6 is off a grid of 4, while 0 and 4 are on it. With 1 as the second argument, a
// note that differs from the first in its second value (37 after 36) counts as well. At 33 steps
// the same notes give 0.
TEST_F(TrackLengthTest, NotesOffTheGrid) {
  TrackRecord& r = MakeTrack(0, 1);
  r.Steps = 8;  // a grid of 4 steps
  SetNotes(0, {{0, 36}, {4, 36}});
  EXPECT_EQ(TrackNotesOffGrid(0, 1), 0);
  SetNotes(0, {{0, 36}, {6, 36}});
  EXPECT_EQ(TrackNotesOffGrid(0, 0), 1);
  SetNotes(0, {{0, 36}, {4, 37}});
  EXPECT_EQ(TrackNotesOffGrid(0, 0), 0);
  EXPECT_EQ(TrackNotesOffGrid(0, 1), 1);
  r.Steps = 33;
  EXPECT_EQ(TrackNotesOffGrid(0, 1), 0);
}

// Straight sizes halve from 32 down to 1. Triplet sizes go from 24 to 8, then halve and stay at 1
// for two levels. Level 6 and negative levels give 0, and track -1 gets the straight sizes.
TEST_F(TrackLengthTest, StepSizes) {
  MakeTrack(0, 1);
  MakeTrack(1, 1).Triplet = 1;
  const int straight[] = {32, 16, 8, 4, 2, 1, 0};
  const int triplet[] = {24, 8, 4, 2, 1, 1, 0};
  for (int level = 0; level <= 6; ++level) {
    EXPECT_EQ(StepSizeForLevel(0, level), straight[level]) << level;
    EXPECT_EQ(StepSizeForLevel(-1, level), straight[level]) << level;
    EXPECT_EQ(StepSizeForLevel(1, level), triplet[level]) << level;
  }
  EXPECT_EQ(StepSizeForLevel(0, -1), 0);
}

}  // namespace
