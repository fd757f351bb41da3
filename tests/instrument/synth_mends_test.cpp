// Faults of the design that the instrument does not have: the chorus is reset, randomising keeps
// derived values in step, every object has its own random numbers, and a MIDI program change
// ends the notes at its event and never later.
#include <gtest/gtest.h>

#include <vector>

#include "tests/instrument/synth_fixture.h"

namespace oriel_test {
namespace {

using SynthMendsTest = SynthFixture;

TEST_F(SynthMendsTest, TheChorusIsResetAtAttachAndAtEveryResume) {
  ASSERT_TRUE(Make());
  ChorusModule& chorus = plugin->engine.chorus;
  EXPECT_EQ(chorus.WriteIndex(), 100);
  EXPECT_NE(chorus.Lfo(0)->GetParamRecords(0), nullptr);
  Resume(plugin.get());
  NoteOn(60);
  Render(8192);
  EXPECT_GT(chorus.WriteIndex(), 8000);
  EXPECT_GT(chorus.Position(0), 1000.0);
  Dispatch(effMainsChanged, 0, 0);
  Dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(chorus.WriteIndex(), 100);
  EXPECT_EQ(chorus.Position(0), 0.0);
  // The chorus LFOs run again as triangles from their start.
  EXPECT_EQ(chorus.Lfo(1)->GetParamValue(0, SimpleLfoModule::kWaveform), SimpleLfoModule::kTriangle);
}

TEST_F(SynthMendsTest, TheChorusDelaysFollowEverySampleRate) {
  auto delayMs = [this](float rate) {
    ChorusModule& chorus = plugin->engine.chorus;
    return chorus.BaseDelay(0) / (rate * 0.001f) / chorus.GetParamRecords(0)[ChorusModule::kTime].GetScaledValue();
  };
  // Before the host names a rate, the delays are those of the starting rate, never behind the
  // write position.
  ASSERT_TRUE(Make());
  EXPECT_NEAR(delayMs(44100.0f), 1.0f, 1e-4f);
  Resume(plugin.get(), 44100.0f);
  EXPECT_NEAR(delayMs(44100.0f), 1.0f, 1e-4f);
  // A new rate between a suspend and a resume, with no program read after it.
  Dispatch(effMainsChanged, 0, 0);
  Dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
  Dispatch(effMainsChanged, 0, 1);
  EXPECT_NEAR(delayMs(96000.0f), 1.0f, 1e-4f);
  EXPECT_NEAR(plugin->engine.chorus.BaseDelay(1) / plugin->engine.chorus.BaseDelay(0), 1.0f + 1.25f * 0.3f, 1e-4f);
}

TEST_F(SynthMendsTest, RandomisingKeepsTheFilterTypeInStep) {
  ASSERT_TRUE(Start());
  plugin->globalSettings.SetParamValue(0, GlobalSettingsModule::kGenerationRange, 10000);
  static const int kTypes[4] = {FilterModule::kLp12, FilterModule::kLp24, FilterModule::kBp12, FilterModule::kHp12};
  int changes = 0;
  int last = plugin->GetVstParamValue(10);
  for (int i = 0; i < 40; ++i) {
    plugin->HandleCommand(SynthPlugin::kRandomizeCommand, -1, 0);
    const int choice = plugin->GetVstParamValue(10);
    changes += choice != last;
    last = choice;
    ASSERT_EQ(plugin->voices[3].filter.GetParamValue(0, FilterModule::kType), kTypes[choice & 3]) << i;
  }
  EXPECT_GT(changes, 3);
}

TEST_F(SynthMendsTest, RandomisingWithNoRangeChangesNothing) {
  ASSERT_TRUE(Start());
  plugin->SetVstParamValue(89, 0);
  std::vector<int32_t> before;
  for (int row = 0; row < 58; ++row) before.push_back(plugin->GetVstParamValue(row));
  plugin->HandleCommand(SynthPlugin::kRandomizeCommand, -1, 0);
  for (int row = 0; row < 58; ++row) EXPECT_EQ(plugin->GetVstParamValue(row), before[row]) << row;
}

TEST(UtilityRandom, EveryObjectDrawsFromItsOwnSequence) {
  Utility a, b;
  a.SeedGenerator(1234);
  b.SeedGenerator(1234);
  std::vector<int32_t> fromA, fromB;
  for (int i = 0; i < 64; ++i) {
    fromA.push_back(a.NextRandom());
    Utility::RandomInt();  // the library's shared generator disturbs neither
    fromB.push_back(b.NextRandom());
  }
  EXPECT_EQ(fromA, fromB);
  Utility c, d;
  std::vector<int32_t> fromC, fromD;
  for (int i = 0; i < 16; ++i) {
    fromC.push_back(c.NextRandom());
    fromD.push_back(d.NextRandom());
  }
  EXPECT_NE(fromC, fromD);  // objects made one after the other start apart
}

TEST_F(SynthMendsTest, AMidiProgramChangeEndsTheNotesAtItsEventAndNoneAfter) {
  ASSERT_TRUE(Start());
  NoteOn(60);
  Render(1024);
  ASSERT_EQ(plugin->engine.heldCount, 1);
  const int32_t reads = Host().updateDisplayCalls;
  // Program 1 and a chord in the same block, as hosts send them at the start of a song.
  Midi(0xC0, 0, 0, 100);
  NoteOn(64, 100, 200);
  NoteOn(67, 100, 200);
  Render(512);
  EXPECT_EQ(plugin->engine.heldCount, 2);  // the old note ended at the change, the chord sounds
  // The host's next calls from its other threads leave the chord alone.
  Dispatch(effEditIdle);
  Dispatch(effIdle);
  void* data = nullptr;
  EXPECT_GT(Dispatch(effGetChunk, 0, 0, &data), 0);
  Render(512);
  EXPECT_EQ(plugin->engine.heldCount, 2);
  EXPECT_GT(Render(2048).Rms(), 0.005);
  EXPECT_EQ(Host().updateDisplayCalls, reads);  // nothing was read later on another thread
  // Programs other than 0 do not exist and end nothing.
  Midi(0xC0, 5, 0);
  Render(512);
  EXPECT_EQ(plugin->engine.heldCount, 2);
}

// Natively the instrument has no editor; on Windows it has one. Either way it is wired whole and
// sounds.
TEST_F(SynthMendsTest, SoundingWithoutAnEditor) {
  ASSERT_TRUE(Start());
#if defined(_WIN32)
  EXPECT_TRUE(plugin->getAeffect()->flags & effFlagsHasEditor);
#else
  EXPECT_FALSE(plugin->getAeffect()->flags & effFlagsHasEditor);
#endif
  EXPECT_EQ(plugin->GroupCount(), 20);
  EXPECT_EQ(plugin->RouteCount(), 4);
  EXPECT_EQ(plugin->LinkCount(), 3);
  NoteOn(60);
  EXPECT_GT(Render(4096).Peak(), 0.01f);
}

}  // namespace
}  // namespace oriel_test
