// The plug-in object as a host sees it: the entry point, the AEffect, parameters, and the sound
// of notes and chords.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "tests/instrument/spectrum_fixture.h"
#include "tests/instrument/synth_fixture.h"

namespace oriel_test {
namespace {

intptr_t RefusingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 0 : 0;
}

using SynthPluginTest = SynthFixture;

// TestHostCallback answers the version query with 2400, RefusingHost with 0, and a null callback
// cannot be asked at all. The entry point must return null for both of the latter.
TEST_F(SynthPluginTest, EntryRefusesAHostThatAnswersNoVersion) {
  EXPECT_EQ(CreateSynthPlugin(RefusingHost), nullptr);
  EXPECT_EQ(CreateSynthPlugin(nullptr), nullptr);
}

TEST_F(SynthPluginTest, EffectRecordSaysWhatTheInstrumentIs) {
  ASSERT_TRUE(Make());
  const AEffect* e = plugin->getAeffect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->uniqueID, FourCharCode('F', 'N', 'K', 'Q'));
  EXPECT_EQ(e->numParams, 58);
  EXPECT_EQ(e->numPrograms, 1);
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->version, 1);
  EXPECT_TRUE(e->flags & effFlagsProgramChunks);
  EXPECT_TRUE(e->flags & effFlagsIsSynth);
  EXPECT_TRUE(e->flags & effFlagsCanReplacing);
  // Make casts this field back to SynthPlugin and takes ownership through it, so the fixture rests
  // on it.
  EXPECT_EQ(e->object, plugin.get());
}

TEST_F(SynthPluginTest, ParameterNamesComeFromTheTable) {
  ASSERT_TRUE(Make());
  char text[64];
  struct {
    int row;
    const char* name;
  } cases[] = {{0, "Osc 1 Wave 1"}, {11, "Filter Cutoff"}, {26, "reserved"}, {57, "Drive"}, {60, "-"}};
  // Row 57 is the last of the 58 parameters the record reports; row 60 lies beyond them and is
  // answered with a dash.
  for (const auto& c : cases) {
    plugin->getParameterName(c.row, text);
    EXPECT_STREQ(text, c.name) << c.row;
  }
  plugin->getParameterDisplay(60, text);
  EXPECT_STREQ(text, "-");
  plugin->getParameterLabel(60, text);
  EXPECT_STREQ(text, "-");
  plugin->getParameterLabel(55, text);
  EXPECT_STREQ(text, "ms");
}

TEST_F(SynthPluginTest, ParameterIndexesOutsideTheTableAreIgnored) {
  ASSERT_TRUE(Make());
  const float before = plugin->getParameter(5);
  // Writes the end of the range farther from the present value, so that a write wrapped round to
  // row 5 would show.
  plugin->setParameter(1024 + 5, before < 0.5f ? 1.0f : 0.0f);
  EXPECT_EQ(plugin->getParameter(5), before);
  plugin->setParameter(94, 1.0f);
  EXPECT_EQ(plugin->getParameter(94), 0.0f);
  plugin->setParameter(-1, 1.0f);
  // A host writing past the 58 parameters through the record's entry reaches nothing either: not
  // the row of that number, nor the row an instance offset or a clamp would make of it.
  AEffect* e = plugin->getAeffect();
  for (int32_t index : {58, 66, 72, 76, 91, 1024 + 5, 2000, 2048 + 10}) {
    // Taken anew for each index, so that a stray write is blamed on the index that made it.
    std::vector<int32_t> before;
    for (int row = 0; row < SynthPlugin::kRows; ++row) before.push_back(plugin->GetVstParamValue(row));
    e->setParameter(e, index, 0.77f);
    for (int row = 0; row < SynthPlugin::kRows; ++row)
      EXPECT_EQ(plugin->GetVstParamValue(row), before[static_cast<size_t>(row)]) << index << " reached row " << row;
  }
}

TEST_F(SynthPluginTest, OneRowSetsTheValueForEveryVoice) {
  ASSERT_TRUE(Make());
  plugin->setParameter(15, 0.7f);
  for (Voice& v : plugin->voices)
    EXPECT_EQ(v.ampEnvelope.GetParamValue(0, EnvelopeModule::kAttack),
              plugin->voices[0].ampEnvelope.GetParamValue(0, EnvelopeModule::kAttack));
  // The voices would also equal each other if the write had reached none of them, so one is
  // checked for a value above 1.
  EXPECT_GT(plugin->voices[23].ampEnvelope.GetParamValue(0, EnvelopeModule::kAttack), 1);
}

TEST_F(SynthPluginTest, FilterTypeRowSelectsTheFilterResponse) {
  ASSERT_TRUE(Make());
  struct {
    int choice;
    int type;
  } cases[] = {{0, FilterModule::kLp12}, {1, FilterModule::kLp24}, {2, FilterModule::kBp12}, {3, FilterModule::kHp12}};
  AEffect* e = plugin->getAeffect();
  for (const auto& c : cases) {
    // Through the host's own entry, as automation reaches it.
    e->setParameter(e, 10, static_cast<float>(c.choice) / 3.0f);
    // The host's value runs from 0 to 1 with the four choices at thirds: choice 2 is sent as about
    // 0.667 and must read back as 2 before the type derived from it is compared.
    ASSERT_EQ(plugin->GetVstParamValue(10), c.choice);
    EXPECT_EQ(plugin->voices[5].filter.GetParamValue(0, FilterModule::kType), c.type) << c.choice;
  }
}

// Saves a program in which row 10 says HP12 while voice 0 holds another type, then loads it into a
// fresh plug-in. For the four types the row can offer, the row wins: kLp24 comes back as kHp12. A
// type the row cannot express, such as kBr24, comes back as itself. Voice 7 is read although only
// voice 0 was altered, so the load must also spread the type over the voices.
TEST_F(SynthPluginTest, EveryFilterResponseAProgramHoldsSurvivesItsLoad) {
  static const int kFour[4] = {FilterModule::kLp12, FilterModule::kLp24, FilterModule::kBp12, FilterModule::kHp12};
  for (int type = FilterModule::kLp12; type <= FilterModule::kBr24; ++type) {
    ASSERT_TRUE(Start());
    plugin->SetVstParamValue(10, 3);  // HP12
    plugin->HandleParamChange(0, &plugin->patch, PatchModule::kFilterType);
    plugin->voices[0].filter.SetParamValue(0, FilterModule::kType, type);
    void* data = nullptr;
    const int32_t size = plugin->getChunk(&data, true);
    // Copied out because the next Start destroys the plug-in that handed out the pointer.
    const std::vector<uint8_t> program(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    ASSERT_TRUE(Start());
    std::vector<uint8_t> copy = program;
    ASSERT_GT(plugin->setChunk(copy.data(), size, true), 0);
    const bool common = std::find(std::begin(kFour), std::end(kFour), type) != std::end(kFour);
    // The four "Fil Type" offers follow it; the others are kept as the program holds them.
    EXPECT_EQ(plugin->voices[7].filter.GetParamValue(0, FilterModule::kType), common ? FilterModule::kHp12 : type)
        << type;
    // Choosing with "Fil Type" afterwards still chooses.
    plugin->setParameter(10, 0.0f);
    EXPECT_EQ(plugin->voices[7].filter.GetParamValue(0, FilterModule::kType), FilterModule::kLp12) << type;
  }
}

// The whole text has to match, so one extra letter is refused. The answer -1 is a definite no,
// where 0 would mean that the plug-in does not know.
TEST_F(SynthPluginTest, CanDoAnswersTheEventTexts) {
  ASSERT_TRUE(Make());
  char a[] = "receiveVstEvents", b[] = "receiveVstEventsX", c[] = "sendVstTimeInfo";
  EXPECT_EQ(Dispatch(effCanDo, 0, 0, a), 1);
  EXPECT_EQ(Dispatch(effCanDo, 0, 0, b), -1);
  EXPECT_EQ(Dispatch(effCanDo, 0, 0, c), -1);
}

TEST_F(SynthPluginTest, PluginIdAcceptsBothCodesInEitherOrder) {
  ASSERT_TRUE(Make());
  EXPECT_TRUE(plugin->CheckPluginId(FourCharCode('F', 'N', 'K', 'Q')));
  // The same four letters reversed, as the id reads in the other byte order.
  EXPECT_TRUE(plugin->CheckPluginId(FourCharCode('Q', 'K', 'N', 'F')));
  // A second accepted code, different from the uniqueID in the record; the X below shows that the
  // last letter still counts.
  EXPECT_TRUE(plugin->CheckPluginId(FourCharCode('F', 'N', 'K', 'L')));
  EXPECT_FALSE(plugin->CheckPluginId(FourCharCode('F', 'N', 'K', 'X')));
}

TEST_F(SynthPluginTest, OutputPinsAreNamedByPairAndSide) {
  ASSERT_TRUE(Make());
  VstPinProperties pin{};
  ASSERT_TRUE(plugin->getOutputProperties(1, &pin));
  EXPECT_STREQ(pin.label, "OriR1");
  EXPECT_TRUE(pin.flags & kVstPinIsStereo);
  // One stereo pair and one mono output: pins 0 and 1 are the pair, which makes pin 2 the first
  // mono one.
  plugin->SetOutputConfiguration(1, 1);
  ASSERT_TRUE(plugin->getOutputProperties(2, &pin));
  EXPECT_STREQ(pin.label, "OriM1");
  EXPECT_FALSE(pin.flags & kVstPinIsStereo);
}

TEST_F(SynthPluginTest, SilentUntilANoteThenSoundsAndStopsAfterTheRelease) {
  ASSERT_TRUE(Start());
  Stereo quiet = Render(4096);
  EXPECT_LT(quiet.Peak(), 1e-5f);
  NoteOn(60);
  NoteOn(64);
  NoteOn(67);
  Stereo held = Render(22050);
  // Skips the first 0.1 s, the onset. An infinite sample would pass this comparison, hence the
  // check of single samples below.
  EXPECT_GT(held.Rms(4410), 0.01);
  for (float x : held.left) ASSERT_TRUE(std::isfinite(x));
  NoteOff(60);
  NoteOff(64);
  NoteOff(67);
  // The default release is 4 ms; the chorus tail 0.1 s.
  Render(44100 / 4);
  // The quarter second just rendered is 11025 frames, while release and tail together take about
  // 4586, so silence is due from here on.
  Stereo after = Render(4096);
  EXPECT_LT(after.Peak(), 1e-4f);
  // Silence alone does not show that the voices were given back; the engine's own count does.
  EXPECT_EQ(Sounding(), 0);
}

TEST_F(SynthPluginTest, ASingleNoteSoundsAtItsPitch) {
  struct {
    int note;
    double hz;
  } cases[] = {{57, 220.0}, {69, 440.0}, {76, 659.255}};
  for (const auto& c : cases) {
    // A new plug-in for each case, so that the previous note, which is never released, does not
    // sound into this one.
    ASSERT_TRUE(Start());
    plugin->setParameter(54, 0.0f);  // chorus dry, so that the taps do not move the pitch
    NoteOn(c.note);
    Stereo s = Render(32768);
    std::vector<float> tail(s.left.begin() + 8192, s.left.end());
    // For 440 Hz the search runs from 308 to 616 Hz, which leaves out the octaves at 220 and 880,
    // so a strong overtone is not taken for the pitch. The tolerance is 1.76 Hz there, far less
    // than the 26 Hz to the next semitone.
    EXPECT_NEAR(PeakFrequency(tail, 44100.0, c.hz * 0.7, c.hz * 1.4), c.hz, c.hz * 0.004) << c.note;
  }
}

}  // namespace
}  // namespace oriel_test
