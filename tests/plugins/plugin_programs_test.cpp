// Programs, program names, controller targets and key names of plug-in tracks, against a small
// plug-in of the test's own: the controller-target and name-format tables, program selection and
// the names kept in the track, and the drum names of a track on channel 10.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "song/song_model.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "songview/grid_cells.h"
#include "songview/track_lists.h"
#include "tests/plugins/host_fixture.h"

namespace {

// Checks the mapping in both directions. Numbered controllers keep a fixed distance within a
// range: 75 gives 37 and 94 gives 56, both 38 less. By that offset 84 would be 46, but its named
// slot 12 wins. Targets run from 0 to 74, and -1 means none in either direction.
TEST(ControllerTargets, TheTable) {
  const struct {
    int controller;
    int target;
  } cases[] = {
      {7, 0},    {10, 1},   {128, 2}, {127, 2},  // CC 127 from a plug-in is pitch bend
      {1, 3},    {11, 4},   {64, 5},  {66, 6},   {67, 7},
      {71, 8},   {74, 9},   {73, 10}, {72, 11},  {84, 12},  // the named ones before their numbers
      {91, 13},  {93, 14},  {14, 15}, {31, 32},  {75, 37},  {94, 56},
      {102, 57}, {119, 74}, {100, -1}, {0, -1},  {32, -1},  {120, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.controller);
    EXPECT_EQ(ControllerToTargetIndex(c.controller), c.target);
    // 127 works one way only: it leads to target 2, but target 2 leads back to 128.
    if (c.target >= 0 && c.controller != 127) {
      EXPECT_EQ(TargetIndexToController(c.target), c.controller);
    }
  }
  EXPECT_EQ(TargetIndexToController(-1), -1);
  EXPECT_EQ(TargetIndexToController(75), -1);
}

TEST(ControllerTargets, NamesDefaultsAndMessages) {
  const struct {
    int target;
    const char* shortName;
    const char* longName;
    int defaultValue;
  } cases[] = {
      {0, "Volume", "Midi Volume", 127},         {1, "Pan", "Midi Pan", 64},
      {2, "Pitch Bend", "Midi Pitch Bend", 64},  {4, "Expression", "Midi Expression", 100},
      {8, "Resonance", "Midi Resonance", 64},    {14, "Chorus", "Midi Chorus", 0},
      {15, "CC14", "Midi CC14", -1},             {74, "CC119", "Midi CC119", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    char text[32];
    EXPECT_EQ(GetControllerTargetName(c.target, text, 0), 1);
    EXPECT_STREQ(text, c.shortName);
    GetControllerTargetName(c.target, text, 1);
    EXPECT_STREQ(text, c.longName);
    // The answer is a starting value and not a controller number: Volume gives 127 although its
    // controller is 7. Targets known only by number have none and give -1.
    EXPECT_EQ(NamedTargetController(c.target), c.defaultValue);
  }
  // Filled beforehand, so the check shows that a failed lookup empties the text.
  char text[32] = "x";
  EXPECT_EQ(GetControllerTargetName(75, text, 0), 0);
  EXPECT_STREQ(text, "");
  // A target as a message: control change, or pitch bend with the value as its high byte.
  uint8_t s, d1, d2;
  // A slot number is channel x ControllerTargetCount + target. Channel 3 with target 0 gives
  // status 0xB0 + 3 = 0xB3, controller 7 and the value 90.
  ASSERT_TRUE(ControllerTargetMessage(3 * ControllerTargetCount + 0, 90, &s, &d1, &d2));
  EXPECT_EQ(std::vector<int>({s, d1, d2}), std::vector<int>({0xB3, 7, 90}));
  // Pitch bend carries 14 bits, low byte first. The value 64 in the high byte is 64 x 128 = 8192,
  // the centre position.
  ASSERT_TRUE(ControllerTargetMessage(2, 64, &s, &d1, &d2));
  EXPECT_EQ(std::vector<int>({s, d1, d2}), std::vector<int>({0xE0, 0, 64}));
  // ControllerSlotCount is the first slot past the end, so it gives no message.
  EXPECT_FALSE(ControllerTargetMessage(ControllerSlotCount, 1, &s, &d1, &d2));
}

// ---- Programs against a plug-in -------------------------------------------------------------------

constexpr int kPrograms = 3;

// State of the test's plug-in. Besides the current program and its names, it logs each program
// choice and each name the host sends, so tests can check the calls as well as the outcome.
struct ProgramPlugin {
  AEffect effect;
  int program = 0;
  bool indexed = true;
  int keyNames = 0;  // 1: names keys 24 and 30
  std::vector<std::string> names{"Init", "A program whose name runs past the forty bytes of a slot", ""};
  std::vector<int> setPrograms;
  std::vector<std::string> namesSet;
};
// The dispatcher is a plain function without a way to capture the fixture, so it finds its state
// here. SetUp points it at the running test's plug-in.
ProgramPlugin* g_p = nullptr;

intptr_t ProgramsDispatch(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
  ProgramPlugin& p = *g_p;
  switch (opcode) {
    case effSetProgram:
      // The request is logged before the range check, so even a program number the plug-in refuses
      // leaves a trace.
      p.setPrograms.push_back(static_cast<int>(value));
      if (value >= 0 && value < kPrograms) p.program = static_cast<int>(value);
      return 0;
    case effGetProgram:
      return p.program;
    case effGetProgramName:
      // This opcode names only the current program. A host without indexed names therefore has to
      // choose each program before it can read its name.
      std::snprintf(static_cast<char*>(ptr), 128, "%s", p.names[p.program].c_str());
      return 0;
    case effSetProgramName:
      p.namesSet.push_back(static_cast<const char*>(ptr));
      p.names[p.program] = static_cast<const char*>(ptr);
      return 0;
    case effGetProgramNameIndexed:
      // Answering 0 while indexed is false plays a plug-in without this opcode and sends the host
      // down the slower way.
      if (!p.indexed || index < 0 || index >= kPrograms) return 0;
      std::snprintf(static_cast<char*>(ptr), 128, "%s", p.names[index].c_str());
      return 1;
    case effGetParamName:
      // Parameter 1 has no name and parameter 0 has a tab inside, for the checks of the substitute
      // name and of control characters.
      std::snprintf(static_cast<char*>(ptr), 32, index == 1 ? "" : "Cut\toff");
      return 0;
    case effGetMidiKeyName: {
      MidiKeyName* k = static_cast<MidiKeyName*>(ptr);
      if (!p.keyNames || (k->thisKeyNumber != 24 && k->thisKeyNumber != 30)) return 0;
      // Both names end in spaces, and the first is also longer than the 20 characters a key name
      // may have.
      std::snprintf(k->keyName, sizeof k->keyName, k->thisKeyNumber == 24 ? "Kick Deep And Long Name   " : "Hat   ");
      return 1;
    }
    default:
      return 0;
  }
}

class PluginProgramsTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    plugin_ = ProgramPlugin{};
    g_p = &plugin_;
    AEffect& e = plugin_.effect;
    // Callbacks not set below stay null. A test that reads or sets parameters has to supply
    // getParameter and setParameter itself.
    std::memset(&e, 0, sizeof e);
    e.magic = kEffectMagic;
    e.dispatcher = ProgramsDispatch;
    e.numParams = 2;
    e.numPrograms = kPrograms;
    e.numOutputs = 2;
    in_ = UseMemoryInstance(&e, PluginKindVstInstrument, 1, 0);
    ASSERT_TRUE(GrowTrackTable(6, false));
    // Track 0 is the plug-in's own track, with Kind 2. Tests that need an automation track make
    // track 1 into one, with Kind 3.
    TrackRecord& r = Track(0);
    r.Kind = 2;
    r.Enabled = 1;
    r.PluginIndex = 0;
    r.InstanceIndex = 1;
    ASSERT_TRUE(ResizeBarGrid(8, false));
  }
  void TearDown() override {
    // The effect is a member of this fixture and not part of a loaded library, so the host gives
    // it up before the base class tears the rest down.
    ForgetMemoryInstance(in_);
    HostFixture::TearDown();
  }
  std::string TrackName(int program) {
    char name[64];
    GetProgramName(in_, program, name, 0, 1);
    return name;
  }

  ProgramPlugin plugin_;
  PluginInstance* in_ = nullptr;
};

TEST_F(PluginProgramsTest, AProgramOutsideThePlugInsProgramsIsProgramZero) {
  for (int asked : {-1, 7, 2}) {
    SCOPED_TRACE(asked);
    // Set to 100 in every round, so the -1 afterwards can only come from this call.
    in_->ControllerValues[0][0] = 100;
    SetPluginProgram(in_, asked);
    const int want = asked == 2 ? 2 : 0;
    EXPECT_EQ(plugin_.program, want);
    EXPECT_EQ(in_->CurrentProgram, want);
    EXPECT_EQ(in_->ControllerValues[0][0], -1);  // the controllers are sent anew
  }
  // The last round chose program 2, whose name is empty. The instance keeps that as it is;
  // "<Untitled>" appears only in names read for the track.
  EXPECT_STREQ(in_->CurrentProgramName, "");
}

TEST_F(PluginProgramsTest, TheTrackKeepsTheNamesCutToThirtyNineCharacters) {
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed);
    plugin_.indexed = indexed;
    plugin_.program = 0;
    plugin_.setPrograms.clear();
    FreeTrackProgramNames(0);
    // The instance has a name cache beside the track's block. Both are freed, or the second round
    // could be answered with names from the first.
    HeapFreeNull(GeneralHeap, &in_->ProgramNames);
    StoreProgramNamesInTrack(in_, 0);
    ASSERT_EQ(static_cast<int32_t>(Track(0).PluginExtraLength), kPrograms * ProgramNameSize);
    EXPECT_EQ(TrackName(0), "Init");
    // A slot has 40 bytes, 39 characters and the NUL, so the name ends in "fort".
    EXPECT_EQ(TrackName(1), std::string("A program whose name runs past the forty").substr(0, 39));
    EXPECT_EQ(TrackName(2), "<Untitled>");
    // Without indexed names every program was chosen to read it: the plug-in is left on the last.
    if (!indexed) {
      EXPECT_EQ(plugin_.setPrograms, (std::vector<int>{0, 1, 2}));
      EXPECT_EQ(plugin_.program, 2);
    }
  }
  char name[64] = "x";
  // Three programs make 2 the last valid number, so 3 is answered with 0.
  EXPECT_EQ(GetProgramName(in_, 3, name, 0, 1), 0);
}

TEST_F(PluginProgramsTest, ForcedSyncSendsTheTracksNameAndPlainSyncTakesThePlugInsName) {
  StoreProgramNamesInTrack(in_, 0);
  // Slot 0 is at the start of the block, so writing there renames program 0 in the track without
  // telling the plug-in.
  std::strcpy(static_cast<char*>(BlocksOfTrack(0).PluginExtra), "My Bass");
  // The last argument is the direction: 1 sends the track's name to the plug-in, 0 takes the
  // plug-in's name into the track.
  SyncProgramNames(in_, 0, 0, 1);
  EXPECT_EQ(plugin_.namesSet, (std::vector<std::string>{"My Bass"}));
  // The plug-in renames its program: without force the track follows.
  plugin_.names[0] = "Renamed";
  SyncProgramNames(in_, 0, 0, 0);
  EXPECT_EQ(TrackName(0), "Renamed");
  // An equal name changes nothing.
  SyncProgramNames(in_, 0, 0, 1);
  EXPECT_EQ(plugin_.namesSet.size(), 1u);
}

TEST_F(PluginProgramsTest, KeyNamesFromThePlugInOrTheDrumNamesOfChannelTen) {
  // No key names and channel 10: the drum names from key 35 to key 64.
  Track(0).MidiChannel = 9;
  EXPECT_EQ(GetPluginKeyName(0, 0), 1);
  EXPECT_STREQ(KeyboardKeyNames[35 - KeyNameFirstKey], "Acoustic BD");
  EXPECT_STREQ(KeyboardKeyNames[64 - KeyNameFirstKey], "Low Conga");
  EXPECT_STREQ(KeyboardKeyNames[65 - KeyNameFirstKey], "");
  EXPECT_STREQ(KeyboardKeyNames[34 - KeyNameFirstKey], "");
  Track(0).MidiChannel = 0;
  EXPECT_EQ(GetPluginKeyName(0, 0), 0);
  // A plug-in that names keys: cut to 20 characters, trailing spaces gone.
  plugin_.keyNames = 1;
  // The plug-in's key names are used on any channel: the track is on channel 1 here, which gave no
  // names a moment ago.
  in_->NamesMidiKeys = 1;
  EXPECT_EQ(GetPluginKeyName(2, 0), 1);
  // Entry 0 belongs to key 24, so key 30 is at 6. The name is cut after its 20th character; key
  // 25, at 1, has no name and stays empty.
  EXPECT_STREQ(NoteWindowKeyNameTable[0], "Kick Deep And Long N");
  EXPECT_STREQ(NoteWindowKeyNameTable[30 - KeyNameFirstKey], "Hat");
  EXPECT_STREQ(NoteWindowKeyNameTable[1], "");
}

TEST_F(PluginProgramsTest, NamesFromASongFileAreReadInsideTheirSlots) {
  // A name block as a damaged file may hold it: no terminator anywhere.
  void* block = HeapAllocZero(GeneralHeap, kPrograms * ProgramNameSize);
  std::memset(block, 'x', kPrograms * ProgramNameSize);
  BlocksOfTrack(0).PluginExtra = block;
  Track(0).PluginExtraLength = kPrograms * ProgramNameSize;
  // Slot 1 starts at byte 40 and is read for at most 39 characters, although the block has no NUL
  // to stop at.
  EXPECT_EQ(TrackName(1), std::string(39, 'x'));
  // A block of another shape is replaced by the plug-in's names.
  Track(0).PluginExtraLength = 2 * ProgramNameSize;
  StoreProgramNamesInTrack(in_, 0);
  ASSERT_EQ(static_cast<int32_t>(Track(0).PluginExtraLength), kPrograms * ProgramNameSize);
  EXPECT_EQ(TrackName(0), "Init");
  // A program automation track names the program in force at a bar.
  TrackRecord& a = Track(1);
  a.Kind = 3;
  a.SubKind = 98;
  a.AutomationTarget = 2;
  a.PluginItem = 3;
  // A cell holds the program number plus 1, so 2 means program 1; -1 switches off. Bar 4 has no
  // entry and looks back to bar 2, while bar 1 has nothing before it and is "Off".
  SetGridCell(2, 1, 2);
  SetGridCell(5, 1, -1);
  char text[64];
  const struct {
    int bar;
    const char* text;
  } cases[] = {{1, "Off"}, {2, "A program whose name runs past the forty"}, {4, "A program whose name runs past the forty"},
               {5, "Off"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bar);
    GetProgramNameAtBar(1, c.bar, text);
    EXPECT_EQ(std::string(text), std::string(c.text).substr(0, 39));
  }
}

TEST_F(PluginProgramsTest, TheMixersSlidersSetAndShowAParameter) {
  // The value arrays have one entry per parameter and program, 2 x 3 = 6. Parameter 1 of program 0
  // is entry 1, which is read below.
  std::vector<float> values(2 * kPrograms, 0.5f), sent(2 * kPrograms, 0.5f);
  std::vector<uint8_t> flags(2 * kPrograms, 0);
  in_->ValueCount = 2 * kPrograms;
  in_->Values = values.data();
  in_->SentValues = sent.data();
  in_->ValueFlags = flags.data();
  plugin_.effect.getParameter = [](AEffect*, int32_t) { return g_p->program == 0 ? 0.25f : 0.0f; };
  // Writes the received value into an unused program name, where the test can read what reached
  // the plug-in.
  plugin_.effect.setParameter = [](AEffect*, int32_t, float v) { g_p->names[2] = std::to_string(v); };
  MixerPluginInstance = in_;
  EXPECT_EQ(MixerPluginParamCount(), 2);
  // The slider runs from 0 to 127 and the parameter from 0 to 1, so 127 has to arrive as exactly
  // 1.
  SetParameterFromMixer(1, 127, 0);
  EXPECT_FLOAT_EQ(sent[1], 1.0f);
  EXPECT_EQ(plugin_.names[2], std::to_string(1.0f));
  EXPECT_EQ(static_cast<int16_t>(Track(0).PluginStateChanged), 1);
  char name[64], display[64];
  int minimum = -1, maximum = -1, value = -1;
  // The value shown is asked from the plug-in, which answers 0.25, and not taken from the 1.0 just
  // sent. The empty parameter name is replaced by one counted from 1.
  ASSERT_EQ(GetMixerParameterInfo(1, name, &minimum, &maximum, &value, display), 1);
  EXPECT_STREQ(name, "Parameter 2");
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 127);
  EXPECT_EQ(value, 31);  // 0.25 x 127, truncated
  EXPECT_EQ(GetMixerParameterInfo(2, name, &minimum, &maximum, &value, display), 0);
  MixerPluginInstance = nullptr;
  // The arrays are locals of this test, so the instance must let go of them before TearDown runs.
  in_->Values = in_->SentValues = nullptr;
  in_->ValueFlags = nullptr;
}

TEST_F(PluginProgramsTest, AutomationTargetTexts) {
  StoreProgramNamesInTrack(in_, 0);
  // Numbering differs by kind. The long form of kind 3 counts from 1, so target 0 reads "1. Init",
  // and its short form leaves the number out. Kind 7 shows its target unchanged: 5 gives "VST
  // Program 5".
  const struct {
    int kind, target, longForm;
    int answer;
    const char* text;
  } cases[] = {
      {0, 0, 0, 1, "Cut off"},       // control characters become spaces
      {0, 1, 0, 1, "Parameter 2"},   // no name
      {0, 2, 0, 0, "??"},            // past the parameters
      {1, 4, 0, 1, "Expression"},    {1, 4, 1, 1, "Midi Expression"},
      {3, 0, 1, 1, "1. Init"},       {3, 2, 1, 1, "3. <Untitled>"},
      {3, 1, 0, 1, "VST Program"},   {7, 5, 0, 1, "VST Program 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char text[64];
    EXPECT_EQ(GetAutomationTargetText(0, c.target, text, c.kind, c.longForm), c.answer);
    EXPECT_STREQ(text, c.text);
  }
  // A controller automation track describes its channel and controller.
  TrackRecord& a = Track(1);
  a.Kind = 3;
  a.SubKind = 98;
  a.AutomationTarget = 2;
  a.PluginItem = 1;
  a.TrackParameter = 2;
  // Stored from 0 and shown from 1: channel 3 reads "Midi Channel 4".
  Track(0).MidiChannel = 3;
  char text[64];
  ASSERT_EQ(DescribeControllerTarget(1, text), 1);
  EXPECT_STREQ(text, "Midi Channel 4 Pitch Bend");
  // Target 15 is CC14, so target 20 is CC19.
  a.TrackParameter = 20;
  DescribeControllerTarget(1, text);
  EXPECT_STREQ(text, "Midi Channel 4 CC19");
  // The song window names a parameter automation track's targets by the plug-in's own names.
  a.PluginItem = 0;
  char shown[300];
  EXPECT_EQ(AutomationTargetName(1, shown, 0, 0), 1);
  EXPECT_STREQ(shown, "Cut off");
  EXPECT_EQ(AutomationTargetName(1, shown, 1, 0), 1);
  EXPECT_STREQ(shown, "Parameter 2");
}

}  // namespace

TEST_F(PluginProgramsTest, AnAssignedFileNamesTheProgramWithoutFolderAndExtension) {
  struct Case {
    const char* file;
    const char* want;
  };
  // Only the last dot after the last backslash starts an extension: "v1.2 Bass.fxp" keeps its
  // first dot, and the dot in "Pre.sets" belongs to the folder. The name taken from a file is cut
  // to 28 characters, shorter than the 39 a slot could hold.
  const Case cases[] = {
      {"C:\\Presets\\Warm Pad.qxs", "Warm Pad"},
      {"C:\\Presets\\a.b long name for a pad preset of mine.qxs", "a.b long name for a pad pres"},
      {"C:\\Pre.sets\\Lead", "Lead"},
      {"v1.2 Bass.fxp", "v1.2 Bass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The plug-in's name and the track's block are both set back, so each case starts from "Init"
    // and cannot pass on the name of the case before.
    plugin_.names[0] = "Init";
    FreeTrackProgramNames(0);
    StoreProgramNamesInTrack(in_, 0);
    Track(0).PluginProgram = 0;
    RefreshTrackProgramName(0, c.file);
    EXPECT_EQ(TrackName(0), c.want);
  }
}
