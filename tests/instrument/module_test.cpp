/*
 * Exercises Module and ModuleGroup through a small module that logs what reaches it and, for notes
 * and rates, passes the call on to the base class. Parameters live in a set held by a
 * ParamSetSlot; modules given the same slot work on the same values. A note needs an owner that
 * can supply an engine, so tests attach parameters and owner before starting one. Group tests then
 * send notes, rates, tempo and parameter changes to several modules at once and read the logs.
 */
#include "instrument/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/instrument/module_fixture.h"

using oriel_test::FakeOwner;

namespace {

// A module with two parameters that records its notifications.
class ProbeModule : public Module {
 public:
  uint32_t GetTypeCode() override { return FourCharCode("PRB1"); }
  // AttachParamSet gives back parameters only to the first module on a slot. A later one is still
  // attached but gets null, so it must not define them again; the definitions counter shows this.
  void DefineParameters(ParamSetSlot* shared) override {
    if (Parameter* p = AttachParamSet(shared, 2)) {
      // The tests count on Version running from 200 to 9900 and starting at 200.
      p[0].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
      // Values are stored in fifths of a decibel: 30 reads as 6.0 dB and the top, 9 dB, is 45. The
      // minimum is -91, one step below -18 x 5 = -90.
      p[1].DefineLevelParam("Level", -18, 9, 0);
      paramSet_->ReplicateFirstInstance();
      ++definitions;
    }
  }
  // An index of -1 means that the whole set may have changed.
  void ParamChanged(int32_t channel, int32_t index) override {
    changes.push_back({channel, index});
  }
  void StartModuleNote(int32_t channel, int32_t note, int32_t velocity, int32_t a, int32_t b) override {
    ++notesOn;
    Module::StartModuleNote(channel, note, velocity, a, b);
  }
  void ReleaseModuleNote(int32_t channel, int32_t note, int32_t velocity) override {
    ++notesOff;
    Module::ReleaseModuleNote(channel, note, velocity);
  }
  void SetModuleSampleRate(float rate) override {
    ++rates;
    Module::SetModuleSampleRate(rate);
  }

  struct Change {
    int32_t channel, index;
  };
  std::vector<Change> changes;
  int definitions = 0;
  int notesOn = 0;
  int notesOff = 0;
  int rates = 0;
};

}  // namespace

TEST(Module, TypeCodesPutTheFirstCharacterHighest) {
  // 'M' is 0x4D, 'T' 0x54, '0' 0x30 and '1' 0x31, so the code reads in text order as a hexadecimal
  // number.
  EXPECT_EQ(FourCharCode("MT01"), 0x4D543031u);
  EXPECT_EQ(FourCharCode("GOD2"), 0x474F4432u);
  ProbeModule m;
  EXPECT_EQ(m.GetTypeCode(), 0x50524231u);
}

TEST(Module, StartsEmpty) {
  ProbeModule m;
  // Only channel 0 starts enabled. Channel, note, rate and tempo use -1 for "not set yet", and
  // parameter calls on a module with no set return null or 0.
  EXPECT_TRUE(m.IsChannelEnabled(0));
  EXPECT_FALSE(m.IsChannelEnabled(1));
  EXPECT_EQ(m.CurrentChannel(), -1);
  EXPECT_EQ(m.Note(), -1);
  EXPECT_EQ(m.SampleRate(), -1.0f);
  EXPECT_EQ(m.Tempo(), -1.0f);
  EXPECT_EQ(m.CentreKey(), 60);
  EXPECT_TRUE(m.MonoInput());
  EXPECT_TRUE(m.SameOutputs());
  EXPECT_EQ(m.GetParamRecords(0), nullptr);
  EXPECT_EQ(m.GetParamValue(0, 0), 0);
  m.SetParamValue(0, 0, 5);  // no set: nothing, no notification
  EXPECT_TRUE(m.changes.empty());
}

TEST(Module, ModulesOfOneGroupShareOneSet) {
  ParamSetSlot slot;
  ProbeModule a, b;
  a.DefineParameters(&slot);
  b.DefineParameters(&slot);
  ASSERT_TRUE(slot);
  EXPECT_EQ(a.GetParamSet(), slot.get());
  EXPECT_EQ(b.GetParamSet(), slot.get());
  EXPECT_EQ(a.definitions + b.definitions, 1);
  EXPECT_EQ(slot->TypeCode(), FourCharCode("PRB1"));

  a.SetParamValue(0, 1, 30);
  EXPECT_EQ(b.GetParamValue(0, 1), 30);
  // A rise of 6 dB is exactly a doubling here. The usual 10^(6/20) gives 1.9953, which this
  // tolerance would refuse.
  EXPECT_NEAR(b.GetParamGain(0, 1), 2.0f, 1e-5);
  ASSERT_EQ(a.changes.size(), 1u);
  EXPECT_EQ(a.changes[0].index, 1);
  char text[kParamDisplaySize];
  b.GetParamDisplay(0, 1, text);
  EXPECT_STREQ(text, "6.0");
  b.GetParamName(0, 0, text);
  EXPECT_STREQ(text, "Version");
  b.GetParamUnit(0, 1, text);
  EXPECT_STREQ(text, "dB");
  ParamInfo info;
  ASSERT_TRUE(b.GetParamInfo(0, 1, &info));
  EXPECT_EQ(info.minimum, -91);

  a.SetParamNormalized(0, 0, 1.0f);
  EXPECT_EQ(a.GetParamValue(0, 0), 9900);
  EXPECT_EQ(a.GetParamNormalized(0, 0), 1.0f);
  EXPECT_EQ(a.GetParamDefaultNormalized(0), 0.0f);

  a.ResetModuleParams();
  EXPECT_EQ(b.GetParamValue(0, 0), 200);
  EXPECT_EQ(a.changes.back().index, -1);
}

TEST(Module, HostIndicesAreClampedAndNegativeOnesRejected) {
  ParamSetSlot slot;
  ProbeModule m;
  m.DefineParameters(&slot);
  m.changes.clear();
  // The value 9000 lies within Version's range, so only the negative index can be the reason that
  // nothing changes. Negative is refused, not moved to 0.
  m.SetParamValue(0, -1, 9000);
  m.SetParamNormalized(0, -7, 1.0f);
  m.SetParamText(0, -1, "x");
  EXPECT_TRUE(m.changes.empty());
  EXPECT_EQ(m.GetParamValue(0, -1), 0);
  EXPECT_EQ(m.GetParamValue(0, 0), 200);
  m.SetParamValue(0, 99, 10);  // beyond the last: the last parameter
  EXPECT_EQ(m.GetParamValue(0, 1), 10);
  m.SetParamValue(5, 0, 300);  // channels select the one instance
  EXPECT_EQ(m.GetParamValue(-3, 0), 300);
  char name[kParamDisplaySize] = "keep";
  m.GetParamName(0, -1, name);
  EXPECT_STREQ(name, "keep");
}

TEST(Module, NoteStartTracksKeyAndVelocity) {
  ParamSetSlot slot;
  FakeOwner owner;
  ProbeModule m;
  m.DefineParameters(&slot);
  float left[4], right[4];
  m.SetModuleOutput(0, 0, left);
  m.SetModuleOutput(0, 1, right);

  // Without an owner nothing starts.
  m.TrackKeyVelocity(0, 72, 100, 0);
  EXPECT_FALSE(m.Gate());
  EXPECT_EQ(m.Records(), nullptr);

  // Without an engine the channel is taken but nothing more.
  m.SetOwner(&owner);
  owner.hasEngine = false;
  // The module asks the owner for the engine after storing the channel, so the channel changes
  // while note and gate stay as they were.
  m.TrackKeyVelocity(0, 72, 100, 0);
  EXPECT_FALSE(m.Gate());
  EXPECT_EQ(m.CurrentChannel(), 0);
  EXPECT_EQ(m.Note(), -1);

  owner.hasEngine = true;
  struct Case {
    int32_t note, velocity;
    int32_t storedNote, storedVelocity;
    float keyFactor, velocityFactor;
  };
  // Notes and velocities are held within 0..127. The key factor is (note - 60) / 96 with the
  // default centre key: 156 is held at 127 and gives 67/96, while -5 becomes 0 and gives -60/96.
  const std::vector<Case> cases = {
      {60, 64, 60, 64, 0.0f, 1.0110f},  // the polynomial approximates 2^x: about 1, 4, 0.25
      {156, 127, 127, 127, 67.0f / 96, 4.1007f},
      {-5, 0, 0, 0, -60.0f / 96, 0.2806f},
      {84, -20, 84, 0, 24.0f / 96, 0.2806f},
  };
  for (const Case& c : cases) {
    // FakeOwner has an engine for channel 0 alone, so starting on channel 3 works only because the
    // module falls back to channel 0, where the records and outputs are also found.
    m.StartModuleNote(3, c.note, c.velocity, 0, 0);
    EXPECT_TRUE(m.Gate());
    EXPECT_EQ(m.Note(), c.storedNote);
    EXPECT_EQ(m.Velocity(), c.storedVelocity);
    EXPECT_NEAR(m.KeyFactor(), c.keyFactor, 1e-5);
    EXPECT_NEAR(m.VelocityFactor(), c.velocityFactor, 1e-4) << c.velocity;
    EXPECT_EQ(m.Engine(), &owner.engine);
    EXPECT_EQ(m.Records(), slot->GetInstanceRecords(0));
    EXPECT_EQ(m.CurrentOutput(0), left);
    EXPECT_EQ(m.CurrentOutput(1), right);
    EXPECT_FALSE(m.SameOutputs());
  }
  m.ReleaseModuleNote(0, 60, 0);
  EXPECT_FALSE(m.Gate());
  // Once a note has started, outputs set for the current channel take effect at once.
  m.SetModuleOutput(0, 1, left);
  EXPECT_EQ(m.CurrentOutput(1), left);
  // Both outputs now point to the same buffer, which is what SameOutputs reports.
  EXPECT_TRUE(m.SameOutputs());
}

TEST(Module, ScalingHelpers) {
  ParamSetSlot slot;
  FakeOwner owner;
  ProbeModule m;
  m.DefineParameters(&slot);
  m.SetOwner(&owner);
  // The centre key is held within 24..96. It goes back to 60 before the note starts, since the
  // factors below are worked out from that centre.
  m.SetCentreKey(10);
  EXPECT_EQ(m.CentreKey(), 24);
  m.SetCentreKey(200);
  EXPECT_EQ(m.CentreKey(), 96);
  m.SetCentreKey(60);

  m.StartModuleNote(0, 72, 127, 0, 0);  // keyFactor 1/8, velocityFactor 4.1007
  float v = 1.0f;
  // Note 72 is an octave above the centre, and at full amount an octave doubles the value.
  m.ApplyKeyScaling(&v, 1.0f);
  EXPECT_NEAR(v, 2.0f, 1e-5);
  v = 0.5f;
  // The d in these notes is 0.5 x (4.1007 - 1) = 1.55. A positive amount multiplies by 1 + d and a
  // negative one divides by it, so the result cannot change sign.
  m.ApplyVelocitySens(&v, 0.5f);  // d = 1.55: 0.5 x 2.55
  EXPECT_NEAR(v, 1.2752f, 1e-4f);
  v = 0.5f;
  m.ApplyVelocitySens(&v, -0.5f);  // d = -1.55: 0.5 / 2.55
  EXPECT_NEAR(v, 0.19607f, 1e-4f);
  v = -3.0f;
  m.ApplyVelocitySens(&v, 0.1f);
  EXPECT_EQ(v, 0.0f);  // held within 0..1e9

  m.SetModuleSampleRate(0.0f);
  // A zero rate gives this ceiling instead of a division by zero.
  EXPECT_EQ(m.InverseRate(), 1e9f);
  m.SetModuleSampleRate(48000.0f);
  EXPECT_FLOAT_EQ(m.InverseRate(), 1.0f / 48000);
}

TEST(Module, NoteFrequencyComesFromTheOwnersTuning) {
  ProbeModule m;
  EXPECT_EQ(m.GetNoteFrequency(60.0f), 440.0f);  // no owner
  FakeOwner owner;
  m.SetOwner(&owner);
  EXPECT_NEAR(m.GetNoteFrequency(69.0f), 440.0f, 1e-3);
  // Between keys the frequency follows a straight line: halfway from 261.63 to 277.18 is 269.40.
  // Halfway in pitch would be 269.29, outside the tolerance.
  EXPECT_NEAR(m.GetNoteFrequency(60.5f), 269.4f, 0.05);
}

TEST(Module, TempoSync) {
  ProbeModule m;
  struct Case {
    int32_t index;
    float beats;
  };
  // Indices run from -12 to 17. The last two cases lie just outside and count as one beat.
  const std::vector<Case> cases = {{-12, 96.0f}, {-9, 48.0f}, {7, 1.0f}, {8, 0.6666f}, {17, 0.0833f},
                                   {18, 1.0f},   {-13, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GetSyncBeats(c.index), c.beats) << c.index;
  // No tempo yet, or 10 BPM and below: 120 BPM.
  EXPECT_FLOAT_EQ(m.SyncIndexToHz(7), 2.0f);
  // At 120 BPM a beat lasts half a second, so 48 beats take 24 seconds.
  EXPECT_FLOAT_EQ(m.SyncIndexToSeconds(-9), 24.0f);
  m.SetTempo(10.0f);
  EXPECT_FLOAT_EQ(m.SyncIndexToHz(7), 2.0f);
  m.SetTempo(90.0f);
  EXPECT_FLOAT_EQ(m.SyncIndexToHz(7), 1.5f);
  EXPECT_FLOAT_EQ(m.SyncIndexToSeconds(3), 2.0f);  // three quarter notes at 90 BPM
}

TEST(Module, ValueLinksCopyTheNormalisedPosition) {
  ParamSetSlot one, two;
  ProbeModule source, target;
  source.DefineParameters(&one);
  target.DefineParameters(&two);
  source.SetParamValue(0, 1, 45);  // the top: normalised 1
  target.changes.clear();
  // The second argument says which parameter changed and the third which one the link follows. The
  // copy happens when they are equal or when the change is -1, for the whole set.
  source.CopyParamValueLink(0, 0, 1, &target, 1);  // another parameter changed: nothing
  EXPECT_TRUE(target.changes.empty());
  source.CopyParamValueLink(0, 1, 1, &target, 1);
  EXPECT_EQ(target.GetParamValue(0, 1), 45);
  source.SetParamValue(0, 1, -91);
  source.CopyParamValueLink(0, -1, 1, &target, 1);
  EXPECT_EQ(target.GetParamValue(0, 1), -91);
}

TEST(Module, SampleBuffersAreZeroed) {
  float* line = Module::AllocSampleBuffer(4096);
  ASSERT_NE(line, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(line[i], 0.0f);
  line[4095] = 1.0f;
  Module::FreeSampleBuffer(line);
  EXPECT_EQ(Module::AllocSampleBuffer(-1), nullptr);
}

TEST(ModuleGroup, BroadcastsReachEnabledMembersInSlotOrder) {
  ParamSetSlot slot;
  FakeOwner owner;
  ProbeModule a, b, c;
  for (ProbeModule* m : {&a, &b, &c}) {
    m->DefineParameters(&slot);
    m->SetOwner(&owner);
  }
  ModuleGroup group;
  // Slots are held within 0..63, so an index out of range lands on an end slot and would replace a
  // module already there.
  group.SetGroupMember(-4, &a);  // negative: slot 0
  group.SetGroupMember(100, &b);  // beyond: slot 63
  group.SetGroupMember(5, &c);
  EXPECT_EQ(group.GroupMember(0), &a);
  EXPECT_EQ(group.GroupMember(63), &b);
  c.SetChannelEnabled(0, false);

  // Notes for channel 7 arrive on channel 0. The disabled flag of c is for channel 0 too, which is
  // why c gets neither the start nor the release.
  group.BroadcastNoteOn(7, 60, 100, 0, 0);
  EXPECT_EQ(a.notesOn, 1);
  EXPECT_EQ(b.notesOn, 1);
  EXPECT_EQ(c.notesOn, 0);
  EXPECT_EQ(a.CurrentChannel(), 0);
  EXPECT_EQ(group.BroadcastNoteOff(0, 60, 0), 0);
  EXPECT_EQ(b.notesOff, 1);
  EXPECT_EQ(c.notesOff, 0);

  // Rates of zero and below stop at the group and reach no member.
  group.BroadcastSampleRate(0.0f);
  group.BroadcastSampleRate(-1.0f);
  EXPECT_EQ(a.rates, 0);
  group.BroadcastSampleRate(44100.0f);
  EXPECT_EQ(c.rates, 1);  // not a note operation: every member
  group.BroadcastTempo(128.0f);
  EXPECT_EQ(b.Tempo(), 128.0f);
  a.changes.clear();
  group.BroadcastParamsChanged(3);
  ASSERT_EQ(a.changes.size(), 1u);
  EXPECT_EQ(a.changes[0].channel, 0);
  EXPECT_EQ(a.changes[0].index, -1);
}
