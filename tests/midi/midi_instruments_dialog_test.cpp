// The rules of the Midi Instruments dialog's controls: the effect fields by control type, the
// removal of an effect entry, the additional-devices question and the creation of an instrument.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "midi/midi_instruments.h"
#include "midi/midi_instruments_dialog.h"
#include "midi/midi_output.h"
#include "tests/midi/midi_fixture.h"

namespace {

// Calls the functions behind the dialog's controls directly, with no dialog opened. The tests work
// either on one local effect entry or on the fixture's shared instrument table, which they fill
// first and read back after the call.
class MidiInstrumentsDialogRulesTest : public corvina_test::MidiFixture {};

TEST_F(MidiInstrumentsDialogRulesTest, TheEffectFieldsFollowTheControlType) {
  MidiEffectEntry e{};
  // The on/off field picks the type: -1 gives 0, -2 gives 2 and a controller number such as 64
  // gives 1. The last row keeps the 64 but has no name, and the empty name wins: type 0.
  const struct {
    int onOff, value, level;
    const char* name;
    int type;
  } cases[] = {{-1, 7, 127, "Volume", 0}, {-2, 20, 5, "Init", 2}, {64, 11, -1, "Switch", 1}, {64, 11, -1, "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::snprintf(e.name, sizeof e.name, "%s", c.name);
    e.onOffController = static_cast<int16_t>(c.onOff);
    e.valueController = static_cast<int16_t>(c.value);
    e.defaultLevel = static_cast<int16_t>(c.level);
    EXPECT_EQ(EffectControlType(e), c.type);
  }
  // "Variable" to "Variable+On/Off": the controller stays, the level field holds the on/off one.
  StoreEffectFields(&e, "Volume", 7, 127, 0);
  int controller = 0, number = 0;
  EffectFieldValues(e, 1, &controller, &number);
  EXPECT_EQ(controller, 7);
  // The fourth argument changes meaning with the type: 127 was a level under type 0, while 64 is
  // the on/off controller here, which leaves the entry without a level (-1).
  StoreEffectFields(&e, "Volume", 7, 64, 1);
  EXPECT_EQ(e.onOffController, 64);
  EXPECT_EQ(e.defaultLevel, -1);
  StoreEffectFields(&e, "Init", 9, 300, 2);
  EXPECT_EQ(e.onOffController, -2);
  EXPECT_EQ(e.defaultLevel, -1) << "a number out of range is no number";
}

TEST_F(MidiInstrumentsDialogRulesTest, DeletingAnEffectMovesTheLaterOnesUp) {
  MidiInstrument& r = MakeInstrument(0, "Module", -1);
  // Copied before the call, because the deletion overwrites the name buffers in place.
  const std::string second = r.effects[1].name, third = r.effects[2].name;
  DeleteEffectEntry(0, 1);
  EXPECT_EQ(std::string(r.effects[1].name), third);
  // Fails if both names were equal, which would let the check above pass without any move.
  EXPECT_NE(std::string(r.effects[1].name), second);
  EXPECT_EQ(r.effects[63].name[0], 0);
}

TEST_F(MidiInstrumentsDialogRulesTest, TwoDevicesAreDescribedChannelByChannel) {
  std::snprintf(MidiOutputDeviceNames[2], sizeof MidiOutputDeviceNames[2], "Port C");
  std::snprintf(MidiOutputDeviceNames[3], sizeof MidiOutputDeviceNames[3], "Port D");
  // Each device adds 16 channels: index 2 takes 1 to 16, index 3 takes 17 to 32.
  const std::string text = AdditionalDevicesQuestion(2, 2);
  EXPECT_NE(text.find("Midi Channel 1 to 16   -   Port C\r\n\r\nMidi Channel 17 to 32   -   Port D\r\n\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("If any of the devices listed above produce different sounds"), std::string::npos);
}

TEST_F(MidiInstrumentsDialogRulesTest, ACreatedInstrumentGetsItsFolderAndDefaultEffects) {
  MakeInstrument(0, "Module", -1);
  ASSERT_TRUE(CreateNamedMidiInstrument(1, "Module"));
  EXPECT_STREQ(MidiInstruments[1].name, "Module (2)") << "made unique";
  EXPECT_STREQ(MidiInstruments[1].effects[1].name, "Stereo");
  EXPECT_EQ(MidiInstruments[1].effects[1].valueController, 10);
  EXPECT_STREQ(MidiInstruments[1].effects[MidiPitchBendEntry].name, "Pitch Bend");
  EXPECT_EQ(UsedInstrumentCount(), 2);
  // An empty name marks a free slot, so creation with one must fail and leave slot 2 free.
  EXPECT_FALSE(CreateNamedMidiInstrument(2, ""));
  EXPECT_EQ(MidiInstruments[2].name[0], 0);
}

}  // namespace
