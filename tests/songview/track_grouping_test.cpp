#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "song/song_model.h"
#include "engine/playback.h"
#include "songview/track_grouping.h"
#include "tests/support/song_fixture.h"

namespace {

class TrackGroupingTest : public corvina_test::SongFixture {
 protected:
  static TrackRecord& Effect(int t, int code) {
    TrackRecord& r = MakeTrack(t, 3);
    r.SubKind = static_cast<uint8_t>(code);
    return r;
  }
  static TrackRecord& PluginNotes(int t) {
    TrackRecord& r = MakeTrack(t, 2);
    r.PluginNoteTrack = 1;
    return r;
  }
};

TEST_F(TrackGroupingTest, Owners) {
  MakeTrack(0, 4, "Drums");          // 0 section
  Effect(1, 14);                     // 1 effect below the section
  MakeTrack(2, 0, "C:\\kick.wav");   // 2 sample
  Effect(3, 21);                     // 3 effect of the sample
  Effect(4, 2);                      // 4 another effect of it
  PluginNotes(5);                    // 5 plug-in notes below an effect track
  MakeTrack(6, 2, "C:\\p\\synth.qxs");  // 6 instrument
  PluginNotes(7);                    // 7 plug-in notes of the instrument
  Effect(8, 14);                     // 8 effect below the plug-in notes
  MakeTrack(9, 6);                   // 9 cutoff
  PluginNotes(10);                   // 10 plug-in notes below a cutoff track
  struct Case {
    int track, owner;
  };
  const Case cases[] = {{0, 0}, {1, 0},  {2, 2},  {3, 2},  {4, 2},  {5, -1},
                        {6, 6}, {7, 6},  {8, 6},  {9, 6},  {10, -1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(FindOwnerTrack(static_cast<int16_t>(c.track)), c.owner) << c.track;
  EXPECT_EQ(FindInstrumentOwner(7), 6);
  EXPECT_EQ(FindInstrumentOwner(5), -1);
}

TEST_F(TrackGroupingTest, AutomationLinksFindTheirTarget) {
  MakeTrack(0, 0, "C:\\loop.wav");   // 0 sample
  Effect(1, 98).AutomationTarget = 4;  // 1 track-mix link of the sample
  Effect(2, 2);                        // 2 filter of the sample
  Effect(3, 98).AutomationTarget = 3;  // 3 mix-level link of the filter
  Effect(4, 98).AutomationTarget = 4;  // 4 track-mix link: the filter is in the way
  EXPECT_EQ(FindEffectTargetTrack(1, 1), 0);
  EXPECT_EQ(FindEffectTargetTrack(3, 1), 2);
  EXPECT_EQ(FindEffectTargetTrack(4, 1), -1);
  EXPECT_EQ(FindEffectTargetTrack(4, 0), 2);
  EXPECT_EQ(FindEffectTargetTrack(2, 1), -1);  // not a link
  EXPECT_EQ(FindEffectTargetTrack(2, 2), 0);
  EXPECT_EQ(FindEffectTargetTrack(0, 0), -1);
  EXPECT_EQ(FindOwnerTrack(3), 2);
  EXPECT_EQ(FindOwnerTrack(4), 0);
  // A reverb has no mix level to automate.
  Track(2).SubKind = 20;
  EXPECT_EQ(FindEffectTargetTrack(3, 1), -1);
  // Under a MIDI track the filter plays through the instrument group: no target.
  Track(0).Kind = 1;
  Track(2).SubKind = 2;
  EXPECT_EQ(FindEffectTargetTrack(3, 1), -1);
}

TEST_F(TrackGroupingTest, HighestUsedTrack) {
  UpdateLastUsedTrack();
  EXPECT_EQ(SongHead.HighestUsedTrack, 0);
  MakeTrack(9, 1);
  MakeTrack(4, 1);
  UpdateLastUsedTrack();
  EXPECT_EQ(SongHead.HighestUsedTrack, 9);
}

TEST_F(TrackGroupingTest, Audibility) {
  MakeTrack(0, 4, "A");
  MakeTrack(1, 1);
  MakeTrack(2, 1);
  MakeTrack(3, 4, "B");
  MakeTrack(4, 1);
  struct Case {
    const char* what;
    int solo, mute;
    std::initializer_list<int> selected;
    bool sectionBOff;
    bool audible[5];
  };
  const Case cases[] = {
      {"plain", 0, 0, {}, false, {true, true, true, true, true}},
      {"solo, none selected", 1, 0, {}, false, {true, true, true, true, true}},
      {"solo 2", 1, 0, {2}, false, {false, false, true, false, false}},
      {"mute 2", 0, 1, {2}, false, {true, true, false, true, true}},
      {"section B off", 0, 0, {}, true, {true, true, true, false, false}},
  };
  for (const Case& c : cases) {
    SoloSelectedMode = static_cast<int16_t>(c.solo);
    MuteSelectedMode = static_cast<int16_t>(c.mute);
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    for (int t : c.selected) TrackSelectFlags[t] = 1;
    Track(3).Enabled = c.sectionBOff ? 0 : 1;
    for (int t = 0; t < 5; ++t)
      EXPECT_EQ(IsTrackAudible(static_cast<int16_t>(t), -1), c.audible[t]) << c.what << " " << t;
  }
  SoloSelectedMode = 0;
  MuteSelectedMode = 0;
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  Track(3).Enabled = 1;
  Track(1).Enabled = 0;
  EXPECT_FALSE(IsTrackAudible(1, -1));
  EXPECT_FALSE(IsTrackAudible(99, -1));
  // A single-track audition hears only its track.
  AuditionState = 1;
  AuditionTrack = 4;
  EXPECT_FALSE(IsTrackAudibleInPlayback(2));
  EXPECT_TRUE(IsTrackAudibleInPlayback(4));
  AuditionState = 0;
  EXPECT_TRUE(IsTrackAudibleInPlayback(2));
}

TEST_F(TrackGroupingTest, SoloSelectionPass) {
  MakeTrack(0, 1);
  MakeTrack(1, 1);
  EXPECT_TRUE(PassesSoloSelection(1));
  SoloSelectedMode = 1;
  TrackSelectFlags[0] = 1;
  EXPECT_TRUE(PassesSoloSelection(0));
  EXPECT_FALSE(PassesSoloSelection(1));
  EXPECT_FALSE(PassesSoloSelection(2));  // not in use
  SoloSelectedMode = 0;
  TrackSelectFlags[0] = 0;
}

TEST_F(TrackGroupingTest, StepMasksFollowTheOldSteps) {
  // A cutoff track without pattern mode: every key mask is rebuilt, 8 steps to 16.
  TrackRecord& r = MakeTrack(0, 6);
  r.Steps = 8;
  r.OnePitch = 0;
  SetNotes(0, {{0, 36}, {4, 40}, {36, 36}});  // steps 0 and 1 of 8 in bar 0, step 1 of bar 1
  ConvertTrackSteps(0, 8, 0, 16, 0);
  std::vector<std::pair<int, int>> notes;
  for (int i = 0; i < Track(0).NoteCount; ++i) notes.emplace_back(Notes(0)[i].time, Notes(0)[i].key);
  std::sort(notes.begin(), notes.end());
  const std::vector<std::pair<int, int>> expected = {
      {0, 36}, {2, 36}, {4, 40}, {6, 40}, {36, 36}, {38, 36}};
  EXPECT_EQ(notes, expected);
}

TEST_F(TrackGroupingTest, EnteringPatternModeKeepsGridNotesOfKey36) {
  TrackRecord& r = MakeTrack(0, 3);
  r.SubKind = 7;
  r.Steps = 16;
  SetNotes(0, {{0, 36}, {0, 40}, {2, 41}, {3, 36}, {4, 50}});
  ConvertTrackSteps(0, 16, 0, 16, 1);
  std::vector<std::pair<int, int>> notes;
  for (int i = 0; i < Track(0).NoteCount; ++i) notes.emplace_back(Notes(0)[i].time, Notes(0)[i].key);
  std::sort(notes.begin(), notes.end());
  const std::vector<std::pair<int, int>> expected = {{0, 36}, {2, 36}, {4, 36}};
  EXPECT_EQ(notes, expected);
}

TEST_F(TrackGroupingTest, BarLengthSettingClearsNotes) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\a.wav");
  r.Steps = 16;
  SetNotes(0, {{0, 36}});
  ConvertTrackSteps(0, 16, 0, 34, 0);
  EXPECT_EQ(Track(0).NoteCount, 0);
}

}  // namespace
