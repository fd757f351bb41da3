// Setting a track up after it received a new kind or content: what each kind of track is given,
// what an effect track keeps with kind 3, and the holds around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "midi/midi_instruments.h"

#include <cstring>
#include <string>
#include <vector>

#include "browser/file_browser.h"
#include "song/song_model.h"
#include "sequencer/note_lists.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "tests/support/song_fixture.h"

namespace {

std::vector<std::string>* HoldLog = nullptr;

class TrackActivationTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    HoldLog = &log_;
    ModelLocks.lockMixer = [](int16_t t) { HoldLog->push_back("M+" + std::to_string(t)); };
    ModelLocks.unlockMixer = [](int16_t t) { HoldLog->push_back("M-" + std::to_string(t)); };
    BrowserDocked = 1;
    PressedTrack = -1;
    ASSERT_TRUE(ResizeBarGrid(8, false));
  }
  void TearDown() override {
    BrowserDocked = 0;
    SoloSelectedMode = 0;
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    ResetModelLocks();
    HoldLog = nullptr;
    SongFixture::TearDown();
  }

  // An effect track with settings that a fresh activation replaces.
  TrackRecord& WornEffect(int t, int code) {
    TrackRecord& r = MakeTrack(t, 3);
    r.SubKind = static_cast<uint8_t>(code);
    std::strcpy(r.Name, "Reverb");
    r.Volume = 30;
    r.Delay = 64;
    r.Intro = 12;
    r.SkipEnd = 1;
    r.TimeStretch = 1;
    r.Steps = 16;
    r.TimingOffset = 250;
    r.AudioRouting = 99;
    r.PatternSource = 2;
    r.Triplet = 1;
    r.PatternResolution = 384;
    r.Enabled = 0;
    SetNotes(t, {{0, 36}, {8, 36}});
    GridRow(2)[t] = 140;
    return r;
  }

  // The holds were taken in pairs, the first and last being the track's own.
  void ExpectHeldThroughout(int t) {
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.front(), "M+" + std::to_string(t));
    EXPECT_EQ(log_.back(), "M-" + std::to_string(t));
    int depth = 0;
    for (size_t i = 0; i < log_.size(); ++i) {
      depth += log_[i][1] == '+' ? 1 : -1;
      EXPECT_TRUE(depth > 0 || i + 1 == log_.size()) << "released early at " << i;
    }
    EXPECT_EQ(depth, 0);
  }

  // What every activation of an effect track gives it, whatever it keeps.
  static void ExpectPlaysFromTheMixWithoutPattern(const TrackRecord& r) {
    EXPECT_EQ(r.AudioRouting, 0);
    EXPECT_EQ(r.PatternSource, 0);
    EXPECT_EQ(r.Triplet, 0);
    EXPECT_EQ(r.PatternResolution, 32);
    EXPECT_EQ(r.Enabled, 1);
  }

  std::vector<std::string> log_;
};

TEST_F(TrackActivationTest, ANewEffectTrackBecomesACompressorWithFreshSettings) {
  MakeTrack(0, 0, "loop.wav");
  WornEffect(1, 20);
  log_.clear();
  ActivateTrack(1, 0, 0);
  ExpectHeldThroughout(1);
  const TrackRecord& r = Track(1);
  EXPECT_EQ(r.SubKind, 14);
  EXPECT_STREQ(r.Name, "Compressor");
  EXPECT_EQ(r.Steps, 33);
  EXPECT_EQ(r.TimingOffset, 10);
  EXPECT_EQ(r.Volume, 127);
  EXPECT_EQ(r.Delay, 0);
  EXPECT_EQ(r.Intro, 0);
  EXPECT_EQ(r.SkipEnd, 0);
  EXPECT_EQ(r.TimeStretch, 0);
  EXPECT_EQ(r.NoteCount, 0);
  EXPECT_EQ(GridRow(2)[1], 0);
  ExpectPlaysFromTheMixWithoutPattern(r);
  EXPECT_EQ(PressedTrack, 1);
}

TEST_F(TrackActivationTest, KindThreeKeepsTheEffectAndItsCellsButNotItsRouting) {
  MakeTrack(0, 0, "loop.wav");
  WornEffect(1, 20);
  ActivateTrack(1, 1, 3);
  const TrackRecord& r = Track(1);
  EXPECT_EQ(r.SubKind, 20);
  EXPECT_STREQ(r.Name, "Reverb");
  EXPECT_EQ(r.Steps, 16);
  EXPECT_EQ(r.TimingOffset, 250);
  EXPECT_EQ(r.Volume, 30);
  EXPECT_EQ(r.Delay, 64);
  EXPECT_EQ(r.NoteCount, 2);
  EXPECT_EQ(GridRow(2)[1], 140);
  ExpectPlaysFromTheMixWithoutPattern(r);
}

TEST_F(TrackActivationTest, AnEffectInAMidiGroupWithoutInstrumentEffectsBecomesDelay) {
  // Even kind 3 cannot keep an effect that the group's instrument does not have.
  for (int kind : {0, 3}) {
    SCOPED_TRACE(kind);
    TrackRecord& midi = MakeTrack(0, 1, "piano.mdf");
    midi.MidiInstrument = 2;
    WornEffect(1, 20);
    ActivateTrack(1, 0, kind);
    EXPECT_EQ(Track(1).SubKind, 125);
    EXPECT_STREQ(Track(1).Name, "Delay");
  }
}

TEST_F(TrackActivationTest, AnEffectInAMidiGroupTakesTheInstrumentsFirstEffect) {
  MidiInstrument saved = MidiInstruments[2];
  MidiInstrument& m = MidiInstruments[2];
  std::memset(&m, 0, sizeof m);
  std::snprintf(m.name, sizeof m.name, "Module");
  std::snprintf(m.effects[5].name, sizeof m.effects[5].name, "Cutoff");
  std::snprintf(m.effects[9].name, sizeof m.effects[9].name, "Resonance");
  TrackRecord& midi = MakeTrack(0, 1, "piano.mdf");
  midi.MidiInstrument = 2;
  WornEffect(1, 20);
  ActivateTrack(1, 0, 0);
  EXPECT_EQ(Track(1).SubKind, 5);
  EXPECT_STREQ(Track(1).Name, "Cutoff");
  MidiInstruments[2] = saved;
}

TEST_F(TrackActivationTest, AnAutomationLinkKeepsItsCodeAndLosesItsFile) {
  MakeTrack(0, 0, "loop.wav");
  struct Case {
    int target;  // what it automates
    int expectedTarget;
  } cases[] = {
      {4, 4},  // a mixer setting of the sample track above: found, kept
      {2, 0},  // a plug-in item, but no plug-in track above: forgotten
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TrackRecord& link = MakeTrack(1, 3, "preset.qxs");
    link.SubKind = 98;
    link.AutomationTarget = static_cast<uint8_t>(c.target);
    std::strcpy(link.Name, "Volume");
    ActivateTrack(1, 0, 0);
    EXPECT_EQ(Track(1).SubKind, 98);
    EXPECT_STREQ(Track(1).FileName, "");
    EXPECT_STREQ(Track(1).Name, "Volume");
    EXPECT_EQ(Track(1).AutomationTarget, c.expectedTarget);
  }
}

TEST_F(TrackActivationTest, SectionAndCutoffTracks) {
  TrackRecord& section = MakeTrack(5, 4, "Verse");
  section.Enabled = 0;
  section.Volume = 3;
  GridRow(1)[5] = 1;
  SongHead.HighestUsedTrack = 0;
  ActivateTrack(5, 0, 4);
  EXPECT_EQ(section.Enabled, 1);
  EXPECT_EQ(section.Volume, 127);
  EXPECT_EQ(GridRow(1)[5], 0);
  EXPECT_EQ(SongHead.HighestUsedTrack, 5);

  // A cutoff track takes the grid of its owner: 12 triplet steps or 8 plain ones.
  for (int triplet : {0, 1}) {
    SCOPED_TRACE(triplet);
    TrackRecord& owner = MakeTrack(6, 0, "hats.wav");
    owner.Steps = 16;
    owner.Triplet = static_cast<uint8_t>(triplet);
    TrackRecord& cutoff = MakeTrack(7, 6);
    cutoff.Volume = 90;
    cutoff.Triplet = static_cast<uint8_t>(!triplet);
    cutoff.OnePitch = 0;
    ActivateTrack(7, 0, 6);
    EXPECT_EQ(cutoff.Steps, triplet ? 12 : 8);
    EXPECT_EQ(cutoff.Triplet, triplet);
    EXPECT_EQ(cutoff.Volume, 0);
    EXPECT_EQ(cutoff.SubKind, 7);
    EXPECT_EQ(cutoff.OnePitch, 1);
    EXPECT_EQ(SongHead.HighestUsedTrack, 7);
  }
}

TEST_F(TrackActivationTest, SoundTracksByWhatTheyHold) {
  // No file: a MIDI track when asked for one, else a fresh track.
  TrackRecord& a = MakeTrack(1, 0);
  a.Volume = 55;
  ActivateTrack(1, 0, 1);
  EXPECT_EQ(a.Kind, 1);
  EXPECT_EQ(a.Volume, 55);
  TrackRecord& b = MakeTrack(2, 2);
  b.Volume = 55;
  GridRow(0)[2] = 1;
  ActivateTrack(2, 0, 0);
  EXPECT_FALSE(IsTrackUsed(2));
  EXPECT_EQ(b.Volume, 0);
  EXPECT_EQ(b.Steps, 33);
  EXPECT_EQ(GridRow(0)[2], 0);

  // A multisample set leaves the one-key pattern and its bar length for 16 steps, and loses its
  // control events; the play settings return to their new-track values.
  TrackRecord& set = MakeTrack(3, 0, "kit.kit");
  set.MultisampleSet = 1;
  set.Enabled = 0;
  set.Steps = 36;
  set.OnePitch = 1;
  set.NoteLengthInSteps = 4;
  set.StepCut = 0;
  ASSERT_TRUE(ReserveTrackStepEntries(3, 1));
  SetStepEntry(3, 0, 64, 0);
  ASSERT_EQ(set.ControlCount, 1);
  ActivateTrack(3, 0, 0);
  EXPECT_EQ(set.Enabled, 1);
  EXPECT_EQ(set.Steps, 16);
  EXPECT_EQ(set.OnePitch, 0);
  EXPECT_EQ(set.NoteLengthInSteps, 1);
  EXPECT_EQ(set.StepCut, 1);
  EXPECT_EQ(set.ControlCount, 0);
}

TEST_F(TrackActivationTest, WithoutTheBrowserTheSoundDialogRunsAfterTheHoldIsReleased) {
  BrowserDocked = 0;
  TrackRecord& r = MakeTrack(4, 0, "loop.wav");
  r.Enabled = 0;
  r.StepCut = 0;
  ASSERT_TRUE(ReserveTrackStepEntries(4, 1));
  SetStepEntry(4, 0, 64, 0);
  log_.clear();
  ActivateTrack(4, 1, 0);
  // The hold is given back once, before the dialog; the rest waits for the dialog's choice.
  ExpectHeldThroughout(4);
  EXPECT_EQ(BrowserDocked, 1);
  EXPECT_EQ(r.ControlCount, 0);
  EXPECT_EQ(r.Enabled, 0);
  EXPECT_EQ(r.StepCut, 0);
}

TEST_F(TrackActivationTest, SoloSelectionTakesTheActivatedTrack) {
  MakeTrack(0, 0, "loop.wav");
  WornEffect(1, 14);
  SoloSelectedMode = 1;
  ActivateTrack(1, 0, 0);
  EXPECT_EQ(TrackSelectFlags[1], 1);
  EXPECT_EQ(TrackSelectFlags[0], 0);
  SoloSelectedMode = 0;
  ActivateTrack(0, 0, 0);
  EXPECT_EQ(TrackSelectFlags[0], 0);
}

TEST_F(TrackActivationTest, TracksOutsideTheTableAreLeftAlone) {
  log_.clear();
  ActivateTrack(-1, 1, 0);
  ActivateTrack(static_cast<int16_t>(SongHead.TrackCount), 1, 0);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(PressedTrack, -1);
}

}  // namespace
