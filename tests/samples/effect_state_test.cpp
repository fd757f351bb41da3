// Effect state at a step: which effect tracks answer, the Volume halving and multiplying rule,
// the cutoff gate, the step classes, and the step-wise level and pan renderer.
#include "samples/effect_state.h"

#include <gtest/gtest.h>

#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/device_config.h"
#include "engine/worker_threads.h"
#include "samples/effect_chain.h"
#include "tests/samples/effect_fixture.h"

namespace effect_test {
namespace {

class EffectStateTest : public EffectFixture {
 protected:
  static EffectStepState StateAt(int track, int bar, int step, int request = -1) {
    BuildEffectPresenceMap(static_cast<int16_t>(track));
    EffectStepState st;
    GetEffectStateAtStep(static_cast<int16_t>(track), bar, step, request, &st, 0, -1, -1, false);
    return st;
  }
};

TEST_F(EffectStateTest, FurtherVolumeMultipliesTheHalvedLevel) {
  SoundTrack(0);
  EffectTrack(1, "Volume", EffectVolume);
  EffectTrack(2, "Volume", EffectVolume);
  SetValue(1, 0, 127);
  SetValue(2, 0, 64);
  // Each is halved first (127 becomes 64, unity); the second scales the first: 64 x 32 / 64.
  EXPECT_EQ(StateAt(0, 0, 10).Values[EffectVolume], 32);
  EXPECT_EQ(StateAt(0, 0, 10, EffectVolume).Value, 32);
  // One alone is its halved value; other codes have none.
  Track(2).Enabled = 0;
  EffectStepState st = StateAt(0, 0, 10);
  EXPECT_EQ(st.Values[EffectVolume], 64);
  EXPECT_EQ(st.Values[EffectFilter], EffectStateNoValue);
  EXPECT_EQ(st.TrackOut, 1);
}

TEST_F(EffectStateTest, OnlyPerStepKindsAnswerAndPresenceStopsEarly) {
  SoundTrack(0);
  EffectTrack(1, "Reverse", EffectReverse);  // option 0: the chain's, not a step effect
  SetValue(1, 0, 100);
  EXPECT_EQ(StateAt(0, 0, 0).Values[EffectReverse], EffectStateNoValue);
  Track(1).TrackParameter = 1;
  EXPECT_EQ(StateAt(0, 0, 0).Values[EffectReverse], 100);
  // Asking for a code the presence map does not show gives nothing at once.
  EXPECT_EQ(StateAt(0, 0, 0, EffectDelay).Value, EffectStateNoValue);
  // Effect tracks of the next sound track do not act on this one.
  SoundTrack(2);
  EffectTrack(3, "Volume", EffectVolume);
  SetValue(3, 0, 100);
  EXPECT_EQ(StateAt(0, 0, 0).Values[EffectVolume], EffectStateNoValue);
  EXPECT_EQ(StateAt(2, 0, 0).Values[EffectVolume], 50);
}

TEST_F(EffectStateTest, NegativeStepIsTheEndOfThePreviousBar) {
  SoundTrack(0);
  EffectTrack(1, "Volume", EffectVolume);
  SetValue(1, 1, 100);
  SetValue(1, 2, 20);
  EXPECT_EQ(StateAt(0, 2, -1).Values[EffectVolume], 50);
  EXPECT_EQ(StateAt(0, 1, 96).Values[EffectVolume], 10);
}

TEST_F(EffectStateTest, CutoffGateCutsAndCodeZeroOpensIt) {
  SoundTrack(0);
  TrackRecord& level = CutoffTrack(1, EffectVolume);
  level.Volume = 64;
  GridRow(0)[1] = 1;
  EffectStepState st = StateAt(0, 0, 0);
  EXPECT_EQ(st.Values[EffectCutoffGate], 0);
  EXPECT_EQ(st.Values[EffectVolume], 64 * 64 / 127);
  // A level cutoff lowers the level; only a gate (code 126) keeps notes from sounding.
  EXPECT_FALSE(FindNoteStateAtPosition(0, 0, 0, -1));
  CutoffTrack(3, EffectCutoffGate);
  GridRow(0)[3] = 1;
  BuildEffectPresenceMap(0);
  EXPECT_TRUE(FindNoteStateAtPosition(0, 0, 0, -1));
  EXPECT_FALSE(FindNoteStateAtPosition(0, 1, 0, -1));  // no cell in bar 1
  // A code 0 cutoff in force opens the gate, level cutoff or not.
  CutoffTrack(2, 0);
  GridRow(0)[2] = 1;
  st = StateAt(0, 0, 0);
  EXPECT_EQ(st.Values[EffectCutoffGate], EffectStateNoValue);
  EXPECT_EQ(st.Values[EffectVolume], EffectStateNoValue);
  EXPECT_FALSE(FindNoteStateAtPosition(0, 0, 0, -1));
}

// With the song's cutoff option set, a note cutoff whose step-cut flag is set is left out; one
// without the flag, and level cutoffs, still count.
// The song's effects answer for the device asked: a track whose device byte names another device
// is left out, byte 0 answers every device and device 0 takes every track; `which` takes only the
// n-th track that answers.
TEST_F(EffectStateTest, SongEffectsAnswerForTheirDeviceAndWhichPicksOne) {
  TrackRecord& first = EffectTrack(0, "Volume", EffectVolume);
  TrackRecord& second = EffectTrack(1, "Volume", EffectVolume);
  SoundTrack(2);
  SetValue(0, 0, 100);  // halved: 50
  SetValue(1, 0, 64);   // halved: 32
  first.OutputDevice = 1;
  second.OutputDevice = 2;
  ASSERT_TRUE(BuildEffectPresenceMap(-1));
  auto level = [](int device, int which) {
    EffectStepState st;
    GetEffectStateAtStep(-1, 0, 10, EffectVolume, &st, device, which, -1, false);
    return static_cast<int>(st.Value);
  };
  struct Case {
    int firstDevice, device, which, level;
  } cases[] = {
      {1, 1, -1, 50}, {1, 2, -1, 32}, {1, 0, -1, 25},   // 50 x 32 / 64 for both
      {0, 2, -1, 25}, {1, 3, -1, EffectStateNoValue},   // byte 0 answers every device
      {1, 0, 0, 50},  {1, 0, 1, 32},  {1, 0, 2, EffectStateNoValue},
  };
  for (const Case& c : cases) {
    first.OutputDevice = static_cast<int8_t>(c.firstDevice);
    EXPECT_EQ(level(c.device, c.which), c.level)
        << "first's byte " << c.firstDevice << " device " << c.device << " which " << c.which;
  }
}

TEST_F(EffectStateTest, SongCutoffOptionLeavesOutStepCutNoteCutoffs) {
  SoundTrack(0);
  TrackRecord& gate = CutoffTrack(1, EffectCutoffGate);
  GridRow(0)[1] = 1;
  BuildEffectPresenceMap(0);
  struct Case {
    int option, stepCut;
    bool cut;
  } cases[] = {{0, 1, true}, {1, 1, false}, {1, 0, true}, {0, 0, true}};
  for (const Case& c : cases) {
    SongCutoffOption = static_cast<int16_t>(c.option);
    gate.StepCut = static_cast<uint8_t>(c.stepCut);
    EXPECT_EQ(FindNoteStateAtPosition(0, 0, 0, -1), c.cut) << "option " << c.option << " step cut " << c.stepCut;
  }
  // A level cutoff is no note cutoff: the option leaves it alone.
  gate.SubKind = EffectVolume;
  gate.StepCut = 1;
  gate.Volume = 64;
  SongCutoffOption = 1;
  EXPECT_EQ(StateAt(0, 0, 0).Values[EffectVolume], 64 * 64 / 127);
  SongCutoffOption = 0;
}

// "Note Settings" adjust a note: centred settings add the value's distance from 64, level
// settings scale a value the notes use or, where no note uses it, become the value, the length
// through the fader's scale of the track (a 16-step track: 127 is one step, 1920 / 16).
TEST_F(EffectStateTest, NoteSettingsAdjustANote) {
  TrackRecord& s = SoundTrack(0);
  s.Steps = 16;
  s.NoteLengthInSteps = 1;
  ASSERT_GE(InsertNoteEvent(0, 0, 36, 1), 0);
  struct Case {
    int setting, value;
    int16_t NoteEvent::*field;
    int16_t before, after;
  } cases[] = {
      {1, 127, &NoteEvent::length, 0, 120},   // no note has a length: the fader's scale
      {1, 64, &NoteEvent::length, 0, 60},     // round(64 x 120 / 127)
      {2, 80, &NoteEvent::velocity, 10, 26},  // centred: 10 + (80 - 64)
      {2, 0, &NoteEvent::velocity, -10, -64}, // held at -64
      {4, 50, &NoteEvent::attack, 0, 50},     // no note has an attack: the value itself
  };
  for (const Case& c : cases) {
    TrackRecord& e = EffectTrack(1, "Note Settings", EffectNoteSettings);
    e.TrackParameter = static_cast<int16_t>(c.setting);
    SetValue(1, 0, c.value);
    BuildEffectPresenceMap(0);
    MarkTrackCurvesDirty();
    NoteEvent n{};
    n.key = 36;
    n.*c.field = c.before;
    FindNoteSettingsAtPosition(0, 0, 0, &n, 1);
    EXPECT_EQ(n.*c.field, c.after) << "setting " << c.setting << " value " << c.value;
  }
}

TEST_F(EffectStateTest, NoteEffectsListTheirEntries) {
  SoundTrack(0);
  TrackRecord& d = EffectTrack(1, "Delay", EffectDelay);
  d.Delay = 32;
  d.EffectSetting = 3;
  SetValue(1, 0, 127);
  EffectTrack(2, "Harmoniser", EffectHarmoniser);
  SetValue(2, 0, 40);
  BuildEffectPresenceMap(0);
  NoteRepeatEntries e;
  int total = CollectSoundingNotes(0, 0, 0, &e, 1);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(e.tracks[0], 1);
  EXPECT_EQ(e.levels[0], 128);
  EXPECT_EQ(e.counts[0], 3);
  EXPECT_EQ(e.delays[0], static_cast<int32_t>(SamplesPerBar(0) * 32 / 128));
  EXPECT_EQ(e.tracks[1], -1);  // with a Delay in force the Harmoniser waits
  Track(1).Enabled = 0;
  BuildEffectPresenceMap(0);
  total = CollectSoundingNotes(0, 0, 0, &e, 1);
  EXPECT_EQ(total, 1);
  EXPECT_EQ(e.tracks[0], 2);
  EXPECT_EQ(e.harmoniser[0], 1);
  EXPECT_EQ(e.levels[0], 40);
}

// For the MIDI output (any mode but 1) a "Delay" entry's delay is z = 1000 / b + 0.01, truncated,
// b its length in beats: bar-locked, its steps of the grid (32 a bar, 24 with the triplet flag);
// otherwise its milliseconds at the rate against the bar. A bar is four beats.
TEST_F(EffectStateTest, NoteEffectDelaysForTheMidiOutputAreInBeats) {
  SoundTrack(0);
  ASSERT_EQ(SamplesPerBar(0) * 1000 / GetPlaybackRate(), 2000);  // 500 ms a beat
  struct Case {
    int option, length, ms;
    bool triplet;
    int32_t z;
  } cases[] = {
      {0, 16, 0, false, 2000},  // half a beat
      {0, 48, 0, false, 666},   // a beat and a half
      {0, 16, 0, true, 1500},   // two thirds of a beat
      {1, 0, 125, false, 4000},  // a quarter of a beat
      {1, 0, 750, true, 666},    // the triplet flag does not count
  };
  for (const Case& c : cases) {
    TrackRecord& d = EffectTrack(1, "Delay", EffectDelay);
    d.TrackParameter = static_cast<int16_t>(c.option);
    d.Delay = static_cast<int16_t>(c.length);
    d.TimingOffset = static_cast<int16_t>(c.ms);
    d.Triplet = c.triplet;
    d.EffectSetting = 2;
    SetValue(1, 0, 100);
    BuildEffectPresenceMap(0);
    MarkTrackCurvesDirty();
    NoteRepeatEntries e;
    EXPECT_EQ(CollectSoundingNotes(0, 0, 0, &e, 0), 2);
    EXPECT_EQ(e.delays[0], c.z) << "option " << c.option << " length " << c.length << " ms " << c.ms;
  }
}

TEST_F(EffectStateTest, StepClasses) {
  SoundTrack(0);
  struct Case {
    bool triplet;
    int step, cls;
  } cases[] = {{false, 0, 0}, {false, 16, 1}, {false, 8, 2}, {false, 4, 3}, {false, 2, 4},
               {false, 3, 5}, {true, 24, 0}, {true, 8, 1},  {true, 16, 2}, {true, 4, 3}};
  for (const Case& c : cases) {
    Track(0).Triplet = c.triplet;
    EXPECT_EQ(GetStepClass(0, c.step), c.cls) << "step " << c.step << (c.triplet ? " of 24" : " of 32");
  }
}

// ---- Level and pan --------------------------------------------------------------------------

class LevelPanTest : public EffectStateTest {
 protected:
  static constexpr int kBar = 96 * 400;  // 400 frames a step
  std::vector<float> source_ = std::vector<float>(kBar * 2, 1000.0f);
  std::vector<float> out_ = std::vector<float>(kBar * 2, 0.0f);

  TrackLevelPanRequest Span() {
    TrackLevelPanRequest s{};
    s.track = 0;
    s.source = source_.data();
    s.destination = out_.data();
    s.frames = kBar;
    s.songBar = 0;
    s.meterPosition = 0;
    s.devices = 1;
    s.bufferFrames = kBar;
    s.evaluate = 1;
    s.gainReference = 256;
    s.level = 64;
    return s;
  }
  void SetUp() override {
    EffectStateTest::SetUp();
    // 400 frames a step: a bar of 38400 frames at the playback rate.
    SongSettings.SongTempo = static_cast<uint16_t>(GetPlaybackRate() * 24000LL / kBar);
    SetBarLoopMapping(1, SamplesPerBar(0), 0, 0, 0);
    ASSERT_EQ(SamplesPerBar(0), kBar);
  }
};

TEST_F(LevelPanTest, LevelChangesRampOver200Frames) {
  SoundTrack(0);
  TrackRecord& v = EffectTrack(1, "Volume", EffectVolume);
  StepPattern(v);
  SetStepEntry(1, 0, 127, 0);
  SetStepEntry(1, 192, 64, 0);  // from step 48 (of 96): half
  SetValue(1, 0, 127);
  BuildEffectPresenceMap(0);
  ASSERT_TRUE(ApplyTrackLevelAndPan(Span()));
  const int change = 48 * 400;
  EXPECT_NEAR(out_[2 * 250], 1000, 0.01);  // 127 halved is 64: unity
  EXPECT_NEAR(out_[2 * (change - 1)], 1000, 0.01);
  EXPECT_GT(out_[2 * (change + 99)], 500.5);  // inside the ramp
  EXPECT_LT(out_[2 * (change + 99)], 999.5);
  EXPECT_GT(out_[2 * (change + 180)], 500.5);  // still ramping: the ramp is 200 frames long
  EXPECT_NEAR(out_[2 * (change + 199)], 500, 0.01);  // the ramp's end
  EXPECT_NEAR(out_[2 * (kBar - 1) + 1], 500, 0.01);
}

TEST_F(LevelPanTest, PanSendsEverythingToOneSideAndAddModeAdds) {
  SoundTrack(0);
  EffectTrack(1, "Stereo", EffectStereo);  // option 0: the track's pan
  SetValue(1, 0, 0);
  BuildEffectPresenceMap(0);
  ASSERT_TRUE(ApplyTrackLevelAndPan(Span()));
  EXPECT_NEAR(out_[1000], 2000, 0.01);  // 256 x G of the level's unity 128 x 128
  EXPECT_NEAR(out_[1001], 0, 0.01);
  SetValue(1, 0, 127);
  TrackLevelPanRequest s = Span();
  s.addMode = 1;
  ASSERT_TRUE(ApplyTrackLevelAndPan(s));
  EXPECT_NEAR(out_[1000], 2000, 0.01);
  EXPECT_NEAR(out_[1001], 2000, 0.01);
}

TEST_F(LevelPanTest, NoEffectsCopyAtTheCallersGainAndNoteLevels) {
  SoundTrack(0);
  int16_t level = -1, pan = -1;
  TrackLevelPanRequest s = Span();
  s.evaluate = 0;
  s.gainReference = 128;
  s.rememberedLevel = &level;
  s.rememberedPan = &pan;
  ASSERT_TRUE(ApplyTrackLevelAndPan(s));
  EXPECT_NEAR(out_[2 * 300], 500, 0.01);
  EXPECT_NEAR(out_[2 * kBar - 1], 500, 0.01);
  EXPECT_EQ(level, -1);
  EXPECT_EQ(pan, -1);
  // A note's own level: 32 of 64 halves it.
  s.gainReference = 256;
  s.level = 32;
  ASSERT_TRUE(ApplyTrackLevelAndPan(s));
  EXPECT_NEAR(out_[2 * 300], 500, 0.01);
}

TEST_F(LevelPanTest, NoteLengthEndsTheSpan) {
  SoundTrack(0).Steps = 40;  // a sound of 8 bars
  TrackLevelPanRequest s = Span();
  s.evaluate = 0;
  s.noteLength = 960;  // half a bar
  s.soundBar = 1;      // already past its end
  EXPECT_FALSE(ApplyTrackLevelAndPan(s));
  s.addMode = 1;
  s.soundBar = 0;
  ASSERT_TRUE(ApplyTrackLevelAndPan(s));
  EXPECT_NEAR(out_[2 * 1000], 1000, 0.01);
  EXPECT_NEAR(out_[2 * (kBar / 2 + 100)], 0, 0.01);
  EXPECT_LT(out_[2 * (kBar / 2 - 10)], 1000);  // the end fades out
}

TEST_F(LevelPanTest, AbortGivesUp) {
  SoundTrack(0);
  MixAbortRequested.store(1);
  TrackLevelPanRequest s = Span();
  s.evaluate = 0;
  EXPECT_FALSE(ApplyTrackLevelAndPan(s));
  MixAbortRequested.store(0);
}

// ---- Output devices ---------------------------------------------------------------------------

// Two output devices: slot 2 holds one, and the song's sections route their tracks by their cells.
class DeviceRoutingTest : public LevelPanTest {
 protected:
  int32_t keptDevice_ = 0;
  void SetUp() override {
    LevelPanTest::SetUp();
    keptDevice_ = AudioDevices.DeviceOut[1];
    AudioDevices.DeviceOut[1] = 1;
    OutputSlotsInUse = 2;
    OutputDeviceCount = 2;
  }
  void TearDown() override {
    OutputSlotsInUse = 1;
    OutputDeviceCount = 1;
    AudioDevices.DeviceOut[1] = keptDevice_;
    ComputeOutputSlotUse();
    LevelPanTest::TearDown();
  }
  static TrackRecord& Section(int t) { return MakeTrack(t, TrackKindSection); }
};

// The device is the one the song's first section track at or above plays to at the bar, from
// its cells, whatever its device byte says; the nearest section above does not count.
TEST_F(DeviceRoutingTest, SectionDeviceFollowsTheFirstSectionsCellsBarByBar) {
  Section(0).OutputDevice = 2;
  SoundTrack(1);
  Section(2);
  SoundTrack(3);
  UpdateLastUsedTrack();
  GridRow(0)[0] = 1;
  GridRow(2)[0] = 2;
  GridRow(0)[2] = 2;
  ComputeOutputSlotUse();
  struct Case {
    int track, bar, device;
  } cases[] = {{1, 0, 1}, {1, 1, 1}, {1, 2, 2}, {1, 5, 2}, {3, 0, 1}, {3, 2, 2}, {0, 3, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(GetSectionDeviceNumber(static_cast<int16_t>(c.track), c.bar), c.device)
        << "track " << c.track << " bar " << c.bar;
  // One device set up: always the first.
  OutputDeviceCount = 1;
  EXPECT_EQ(GetSectionDeviceNumber(1, 2), 1);
}

// A section whose device byte names the unused second device, while its cells keep it on the
// first: its tracks' level and pan are rendered for the first device, not skipped.
TEST_F(DeviceRoutingTest, LevelAndPanRenderForTheDeviceTheSectionPlaysTo) {
  Section(0).OutputDevice = 2;
  SoundTrack(1);
  UpdateLastUsedTrack();
  GridRow(0)[0] = 1;
  ComputeOutputSlotUse();
  ASSERT_FALSE(IsOutputDeviceEnabled(1));
  TrackLevelPanRequest s = Span();
  s.track = 1;
  s.evaluate = 0;
  ASSERT_TRUE(ApplyTrackLevelAndPan(s));
  EXPECT_NEAR(out_[2 * 300], 1000, 0.01);
  EXPECT_NEAR(out_[2 * kBar - 1], 1000, 0.01);
}

// A track given every device renders each, the unused one too (a destination apart from the
// source keeps nothing stale), with the level in force from the first frame.
TEST_F(DeviceRoutingTest, EveryDeviceGivenIsRenderedAndEvaluated) {
  SoundTrack(0);
  EffectTrack(1, "Volume", EffectVolume);
  SetValue(1, 0, 32);  // halved: 16 of 64, a quarter
  BuildEffectPresenceMap(0);
  ComputeOutputSlotUse();
  ASSERT_FALSE(IsOutputDeviceEnabled(1));
  std::vector<float> source(kBar * 4, 1000.0f), out(kBar * 4, -5.0f);
  int16_t level = -1, pan = -1;
  TrackLevelPanRequest s = Span();
  s.source = source.data();
  s.destination = out.data();
  s.evaluate = 0;
  s.rememberedLevel = &level;
  s.rememberedPan = &pan;
  s.devices = 2;
  ASSERT_TRUE(ApplyTrackLevelAndPan(s));
  for (int device = 0; device < 2; ++device) {
    const float* d = out.data() + static_cast<ptrdiff_t>(device) * kBar * 2;
    EXPECT_NEAR(d[0], 250, 0.01) << "device " << device + 1;
    EXPECT_NEAR(d[2 * 300 + 1], 250, 0.01) << "device " << device + 1;
    EXPECT_NEAR(d[2 * kBar - 1], 250, 0.01) << "device " << device + 1;
  }
  EXPECT_EQ(level, 16);
}

}  // namespace
}  // namespace effect_test
