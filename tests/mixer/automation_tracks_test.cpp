/*
 * Tests how automation tracks are found and inserted below the track they act on, using song
 * records the fixture builds in memory. The helpers write track records directly, the tests then
 * call the find or insert function and read the track table back by index, so a wrong position
 * shows up as a wrong record. Messages go to a hook that stores their text, which lets a refusal
 * be checked without a dialog. The undo history is emptied around each test, so an undo step found
 * there comes from the test itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/message_dialog.h"
#include "mixer/automation_tracks.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

namespace {

std::string g_insertText, g_insertCaption;
// Answers at once in place of the dialog and keeps copies of both strings; if they are still empty
// after a call, no message was shown.
int NoteInsertMessage(const char* text, const char* title, unsigned) {
  g_insertText = text;
  g_insertCaption = title;
  return AnswerOk;
}

class AutomationTracksTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    g_insertText.clear();
    g_insertCaption.clear();
    SetMessageAnswerHook(NoteInsertMessage);
  }
  void TearDown() override {
    SetMessageAnswerHook(nullptr);
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  static void Sound(int t) { MakeTrack(t, 0, "C:\\Loops\\loop.wav"); }
  // Takes plain ints so that case tables stay readable, and narrows them to the field widths of
  // the record here.
  static void Automation(int t, int target, int item, int sub) {
    TrackRecord& r = MakeTrack(t, 3);
    r.SubKind = EffectAutomation;
    r.AutomationTarget = static_cast<uint8_t>(target);
    r.PluginItem = static_cast<int16_t>(item);
    r.TrackParameter = static_cast<int16_t>(sub);
  }
  // A level track has target 4 and keeps its value kind in TrackParameter; IsLevel tests the same
  // combination.
  static void Level(int t, int valueKind) { Automation(t, 4, 0, valueKind); }
  static bool IsLevel(int t, int valueKind) {
    const TrackRecord& r = Track(t);
    return r.Kind == 3 && r.SubKind == EffectAutomation && r.AutomationTarget == 4 &&
           r.TrackParameter == valueKind && r.Enabled;
  }
};

TEST_F(AutomationTracksTest, LevelTracksAreFoundPastTheOtherAutomationTracks) {
  Sound(0);
  Automation(1, 2, 0, 5);  // a plug-in parameter track
  Level(2, 0);
  Level(3, 3);
  Sound(4);
  struct Case {
    int track, valueKind, found;
  };
  // With 0 as second argument the search only looks. From track 0 it passes track 1, whose target
  // is 2, and finds kind 0 at 2 and kind 3 at 3; from track 4 nothing follows, so the result is
  // -1.
  const Case cases[] = {{0, 0, 2}, {0, 3, 3}, {0, 1, -1}, {0, 2, -1}, {4, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "track " << c.track << " value kind " << c.valueKind);
    EXPECT_EQ(FindLevelAutomationTrack(static_cast<int16_t>(c.track), 0, c.valueKind), c.found);
  }
  EXPECT_EQ(GetTrackLevelAutomationValue(0, 0, 1), 0);  // no Pan track
}

TEST_F(AutomationTracksTest, ANewLevelTrackStandsInValueKindOrder) {
  Sound(0);
  Level(1, 0);  // Volume
  Level(2, 3);  // Treble
  Sound(3);
  // With 1 as second argument a missing track is made. Kind 1 belongs after kind 0 at track 1 and
  // before kind 3 at track 2, so it takes index 2 and the tracks from there on move down by one.
  EXPECT_EQ(FindLevelAutomationTrack(0, 1, 1), 2);  // Pan goes between them
  EXPECT_TRUE(IsLevel(1, 0));
  EXPECT_TRUE(IsLevel(2, 1));
  EXPECT_TRUE(IsLevel(3, 3));
  EXPECT_EQ(Track(4).Kind, 0);  // the sound track moved down
  EXPECT_EQ(FindLevelAutomationTrack(0, 1, 1), 2);  // found, not made again
  EXPECT_EQ(FindLevelAutomationTrack(4, 1, 2), 5);  // a following sound track: directly below
  EXPECT_TRUE(IsLevel(5, 2));
  // One undo step takes a new level track out again.
  ApplyUndoStep(0);
  // The step takes back only the latest insertion; the Pan track made earlier is still at 2.
  EXPECT_FALSE(IsTrackUsed(5));
  EXPECT_TRUE(IsLevel(2, 1));
  EXPECT_TRUE(g_insertText.empty());
}

TEST_F(AutomationTracksTest, AFullTrackTableRefusesTheInsertionAndChangesNothing) {
  // With every record in use there is no free one to take up the shift that an insertion needs.
  for (int t = 0; t < MaxTrackCount; ++t) Sound(t);
  EXPECT_EQ(FindLevelAutomationTrack(0, 1, 0), -1);
  EXPECT_EQ(g_insertText, "Not enough room to insert track");
  EXPECT_EQ(g_insertCaption, "Track Insert");
  EXPECT_EQ(Track(1).Kind, 0);
  EXPECT_EQ(Track(998).Kind, 0);
  // Emptied so that the second refusal must bring its own message; the two functions share the
  // text but differ in caption.
  g_insertText.clear();
  EXPECT_EQ(InsertAutomationTrack(0, 0, 0, 3, 0), -1);
  EXPECT_EQ(g_insertText, "Not enough room to insert track");
  EXPECT_EQ(g_insertCaption, "Auto Track Insert");
  EXPECT_FALSE(UndoStepExists());
}

TEST_F(AutomationTracksTest, AutomationTracksOfEachKindFollowTheTrackTheyActOn) {
  struct Case {
    int kind, value;
    uint8_t trackKind, target;
    int item, subMode;
  };
  // The last four columns are the expected Kind, AutomationTarget, PluginItem and TrackParameter.
  // Kind 3 with value 4, for instance, must give target 2, item 3 and parameter 4.
  const Case cases[] = {
      {0, 7, 3, 2, 0, 7},  // a plug-in parameter
      {1, 0, 3, 3, 0, 0},  // the effect's mix level
      {2, 0, 3, 2, 1, 0},  // a MIDI controller
      {3, 4, 3, 2, 3, 4},  // a program number
      {5, 1, 3, 2, 2, 1},  // a preset
      {8, 0, 3, 4, 0, 0},  // a level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    // Four tracks plus the inserted one reach index 4, so resetting six records removes everything
    // the previous case left.
    for (int t = 0; t < 6; ++t) ResetTrackRecord(static_cast<int16_t>(t));
    MakeTrack(0, 2, "C:\\Plugins\\synth.dll");
    Automation(1, 2, 0, 2);  // an automation track it already has
    Level(2, 0);             // level tracks come last
    Sound(3);
    const int t = InsertAutomationTrack(0, c.kind, 0, c.value, 0);
    // Kind 1 goes directly below track 0; the others go after the automation track at 1 but stay
    // above the level track.
    ASSERT_EQ(t, c.kind == 1 ? 1 : 2);
    const TrackRecord& r = Track(t);
    EXPECT_EQ(r.Kind, c.trackKind);
    EXPECT_EQ(r.SubKind, EffectAutomation);
    EXPECT_EQ(r.AutomationTarget, c.target);
    EXPECT_EQ(r.PluginItem, c.item);
    EXPECT_EQ(r.TrackParameter, c.subMode);
    EXPECT_EQ(r.FileName[0], 0);
    EXPECT_TRUE(IsLevel(c.kind == 1 ? 3 : 3, 0));  // the level track moved down below it
    EXPECT_EQ(Track(4).Kind, 0);
  }
  // The insertion is one undo step.
  ApplyUndoStep(0);
  EXPECT_TRUE(IsLevel(2, 0));
}

TEST_F(AutomationTracksTest, ACutoffAndAPluginInstrumentTrack) {
  // The channel and step count are set to recognisable values, because the instrument track
  // inserted later must take them over.
  MakeTrack(0, 2, "C:\\Plugins\\synth.dll").MidiChannel = 9;
  Track(0).Steps = 16;
  EXPECT_EQ(InsertAutomationTrack(0, 4, 0, 0, 0), 1);
  EXPECT_EQ(Track(1).Kind, 6);
  // This one also goes directly below track 0, which pushes the cutoff track from 1 to 2.
  EXPECT_EQ(InsertAutomationTrack(0, 7, 0, 0, 0), 1);
  EXPECT_EQ(Track(1).Kind, 2);
  EXPECT_EQ(Track(1).PluginNoteTrack, 1);
  EXPECT_EQ(Track(1).MidiChannel, 9);
  EXPECT_EQ(Track(1).Steps, 16);
  EXPECT_EQ(Track(2).Kind, 6);
}

}  // namespace
