/*
 * Pins down the text a mixer row shows and several rules for its settings: routing checks, fader
 * scaling, effect defaults and the bar selection. Tests build rows in the song's shared track
 * table and then call the mixer functions with row numbers. Row order matters, because an effect
 * row takes its name and some of its defaults from the row above it. Globals such as
 * OutputDeviceCount steer results too, so they are set in the order the expectations need.
 */
#include <gtest/gtest.h>

#include <string>

#include "song/song_model.h"
#include "app/transport.h"
#include "engine/device_config.h"
#include "mixer/note_settings.h"
#include "mixer/track_labels.h"
#include "tests/support/song_fixture.h"

namespace {

class TrackLabelsTest : public corvina_test::SongFixture {
 protected:
  // Two tests raise the global device count to 2; left there, a later test could read "Audio 2"
  // where it expects "Audio Out".
  void TearDown() override {
    OutputDeviceCount = 1;
    SongFixture::TearDown();
  }
  // GetTrackDisplayName gets no buffer size, so the array must hold TrackLabelSize characters.
  static std::string Display(int t, int bracketed = 0) {
    char text[TrackLabelSize];
    GetTrackDisplayName(t, text, bracketed);
    return text;
  }
  static std::string Strip(int t) {
    char text[TrackLabelSize];
    GetTrackStripLabel(t, text);
    return text;
  }
  // Returns a reference into the song, so a test can go on editing the row between label checks.
  static TrackRecord& Effect(int t, int code) {
    TrackRecord& r = MakeTrack(t, 3);
    r.SubKind = static_cast<uint8_t>(code);
    return r;
  }
};

// A typed name wins over the file name. Otherwise folder and extension go, "03 - " is cut, but "00
// - " and "12-" stay, and a name all in capitals is recased.
TEST_F(TrackLabelsTest, DisplayNamesComeFromTheSound) {
  struct Case {
    const char* file;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"C:\\Loops\\03 - Bass Loop.wav", "", "Bass Loop"},
      {"C:\\Loops\\BASSLOOP.WAV", "", "Bassloop"},
      {"C:\\Loops\\00 - Intro.wav", "", "00 - Intro"},
      {"C:\\Loops\\12-Beat.wav", "", "12-Beat"},
      {"C:\\Loops\\03 - Bass Loop.wav", "Low End", "Low End"},
  };
  for (const Case& c : cases) {
    TrackRecord& r = MakeTrack(0, 0, c.file);
    std::snprintf(r.Name, sizeof r.Name, "%s", c.name);
    Effect(1, 14);
    EXPECT_EQ(Display(0), c.shown) << c.file;
    EXPECT_EQ(Display(1), c.shown) << c.file;  // its effect track too
  }
}

TEST_F(TrackLabelsTest, SectionsAndAudioOutputs) {
  MakeTrack(0, 4, "Verse");
  Effect(1, 14);
  EXPECT_EQ(Display(1), "Verse");
  EXPECT_EQ(Display(1, 1), "[ Verse ]");
  // With its text emptied, the section still labels the effect row, now by a fixed word.
  Track(0).FileName[0] = 0;
  Track(0).Kind = 4;
  EXPECT_EQ(Display(1), "Section");

  // After the reset the effect sits in row 0 with no owner above it, so its label comes from
  // OutputDevice and the device count.
  ResetSongToDefaults(0);
  TrackRecord& fx = Effect(0, 14);
  EXPECT_EQ(Display(0), "Audio Out");
  fx.OutputDevice = -1;
  EXPECT_EQ(Display(0), "Audio In");
  fx.OutputDevice = 2;
  EXPECT_EQ(Display(0), "Audio Out");
  OutputDeviceCount = 2;
  EXPECT_EQ(Display(0), "Audio 2");
  // The helper's array starts uninitialised, so even an invalid row number must get a terminated
  // empty string.
  EXPECT_EQ(Display(-1), "");
}

TEST_F(TrackLabelsTest, AutomationWithoutTargetShowsQuestionMarks) {
  TrackRecord& link = Effect(1, 98);
  link.AutomationTarget = 3;
  EXPECT_EQ(Display(1), "??");
}

TEST_F(TrackLabelsTest, StripLabels) {
  MakeTrack(0, 0, "C:\\Loops\\03 - Bass Loop.wav");
  // Unlike the display name, the strip label keeps the leading number.
  EXPECT_EQ(Strip(0), "03 - Bass Loop");
  MakeTrack(1, 1);
  // Below a MIDI row, 7 is shown as a controller number; EffectDefaultsByKind uses the same 7 as
  // an effect type on a sample row.
  Effect(2, 7);
  EXPECT_EQ(Strip(2), "<Controller 7>");
  TrackRecord& cutoff = MakeTrack(3, 6);
  cutoff.SubKind = 126;
  EXPECT_EQ(Strip(3), "Note Cutoff");
  cutoff.SubKind = 5;
  EXPECT_EQ(Strip(3), "??");
  MakeTrack(4, 5);
  EXPECT_EQ(Strip(4), "??");  // an audio device below a MIDI track
  Effect(5, 255);             // an effect row without an effect
  EXPECT_EQ(Strip(5), "??");
  ResetSongToDefaults(0);
  MakeTrack(0, 5);
  EXPECT_EQ(Strip(0), "Audio Device");
}

TEST_F(TrackLabelsTest, RoutingTests) {
  TrackRecord& fx = Effect(0, 14);
  EXPECT_FALSE(HasEffectTrackRouting(0));
  fx.AudioRouting = 99;
  EXPECT_TRUE(HasEffectTrackRouting(0));
  fx.AudioRouting = 0;
  EXPECT_FALSE(IsUnroutedEffectTrack(0));
  // With one device there is nothing to choose, so routing 0 counts as unrouted only from the
  // second device on.
  OutputDeviceCount = 2;
  EXPECT_TRUE(IsUnroutedEffectTrack(0));
  MakeTrack(1, 2, "C:\\p\\synth.qxs").PluginOutputs = 1;
  Effect(2, 14);
  // An effect that belongs to an instrument row is not unrouted, even with two devices.
  EXPECT_TRUE(IsEffectOfInstrumentTrack(2));
  EXPECT_FALSE(IsUnroutedEffectTrack(2));
  EXPECT_FALSE(HasEffectTrackRouting(5));
}

TEST_F(TrackLabelsTest, FaderPositionsBecomeLengths) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\kit.wav");
  r.OnePitch = 1;
  r.Steps = 1;  // lengths counted in bars
  EXPECT_EQ(SliderToNoteLength(0, 1, 127), 1920);
  // 1920 * 64 / 127 is 967.6, rounded to 968; below, 16 steps make the full length 1920 / 16 =
  // 120, and 60.5 less a little (60.47) rounds down to 60.
  EXPECT_EQ(SliderToNoteLength(0, 1, 64), 968);
  EXPECT_EQ(SliderToNoteLength(0, 0, 64), 64);
  r.OnePitch = 0;
  r.Steps = 16;
  r.NoteLengthInSteps = 1;
  EXPECT_EQ(SliderToNoteLength(0, 1, 127), 120);
  EXPECT_EQ(SliderToNoteLength(0, 1, 64), 60);
  EXPECT_EQ(SliderToNoteLength(0, 3, -5), -5);
}

TEST_F(TrackLabelsTest, EffectDefaultsByKind) {
  MakeTrack(0, 0, "C:\\loop.wav").TimeStretch = 1;
  TrackRecord& fx = Effect(1, 21);
  struct Case {
    int from, to, time;
    int time0;  // the time before the change
  };
  const Case cases[] = {
      {21, 125, 300, 300},  // Echo to Delay keeps its time
      {13, 125, 250, 10},   // Flanger to Delay: 250
      {125, 13, 10, 250},   // to Flanger: 10
      {7, 14, 10, 77},      // to Compressor: 10
      {7, 122, 50, 77},     // to Expander: 50
      {2, 20, 250, 0},      // to Reverb from a filter: 250
      {21, 20, 5, 5},       // Echo in milliseconds to Reverb keeps a time up to 999
      {21, 125, 250, 1200}, // a time above 999 becomes 250
  };
  for (const Case& c : cases) {
    fx.TimingOffset = static_cast<int16_t>(c.time0);
    fx.TrackParameter = 1;
    // The new type comes before the old one, the reverse of the table's order.
    ApplyEffectTypeDefaults(1, c.to, c.from);
    EXPECT_EQ(fx.TimingOffset, c.time) << c.from << " -> " << c.to;
  }
  // From here each call starts from the state the previous one left, so the order of these calls
  // matters.
  ApplyEffectTypeDefaults(1, 127, 7);
  EXPECT_EQ(fx.Pitch, 12);
  EXPECT_EQ(fx.TrackParameter, 1);  // Pitch Shift on a sample track works on audio
  EXPECT_EQ(fx.TimeStretch, 1);     // copied from the owner
  ApplyEffectTypeDefaults(1, 8, 127);
  EXPECT_EQ(fx.Pitch, 24);
  EXPECT_EQ(fx.TrackParameter, 0);
  EXPECT_EQ(fx.TimeStretch, 0);
  ApplyEffectTypeDefaults(1, 4, 8);
  EXPECT_EQ(fx.Delay, 32);
  fx.TripletDelay = 1;
  ApplyEffectTypeDefaults(1, 21, 4);
  EXPECT_EQ(fx.Delay, 12);
}

TEST_F(TrackLabelsTest, EchoInBarsBecomesReverbInMilliseconds) {
  Effect(0, 21).Delay = 32;  // a quarter bar at 120 BPM: 500 ms
  // With 0 here the echo time is read from Delay in parts of a bar: 32 of 128 parts of a 2000 ms
  // bar.
  Track(0).TrackParameter = 0;
  ApplyEffectTypeDefaults(0, 20, 21);
  EXPECT_EQ(Track(0).TimingOffset, 500);
}

TEST_F(TrackLabelsTest, BarSelectionShiftsByItsLength) {
  SelectionFirstBar = 4;
  SelectionLastBar = 7;
  // Both ends are inclusive, so 4 to 7 is four bars long and one step moves it by four; three
  // steps back from 8 would give -4.
  ShiftBarSelection(1);
  EXPECT_EQ(SelectionFirstBar, 8);
  EXPECT_EQ(SelectionLastBar, 11);
  ShiftBarSelection(-3);  // it would start before bar 0
  EXPECT_EQ(SelectionFirstBar, 8);
  // With no selection the shift moves CurrentBar by single bars and stops at 0 instead of
  // refusing.
  SelectionFirstBar = -1;
  SelectionLastBar = -1;
  CurrentBar = 2;
  ShiftBarSelection(-5);
  EXPECT_EQ(CurrentBar, 0);
  ShiftBarSelection(3);
  EXPECT_EQ(CurrentBar, 3);
}

}  // namespace
