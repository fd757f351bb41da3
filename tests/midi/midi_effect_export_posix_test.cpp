// The song's MIDI file carries the effect tracks of its MIDI tracks: python3-mido (strict) reads
// the controller values and pitch bend at the ticks their curves give, each track's chunk with its
// own values and its channel's rest values at its start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "song/song_model.h"
#include "midi/midi_file_writer.h"
#include "midi/midi_instruments.h"
#include "samples/effect_curves.h"
#include "songview/track_grouping.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiFixture;
using corvina_test::WriteWholeFile;

std::string RunPython(const std::string& script) {
  return corvina_test::CommandOutput("/usr/bin/python3 '" + script + "' 2>&1");
}

class MidiEffectExportTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
    WriteSound("General Midi/Piano/Acoustic Piano.mdf", "0,-1,-1,-1\r\n");
    UseVariableTempo(8);
    AllocateEffectCurveCache();
  }
  void TearDown() override {
    FreeEffectCurveCache();
    MidiFixture::TearDown();
  }
  static TrackRecord& Effect(int t, int code, std::initializer_list<std::pair<int, int>> values) {
    return MakeEffectCurveTrack(t, code, values);
  }
  TrackRecord& Note(int t, const char* sound, int bars) {
    TrackRecord& r = MakeMidiTrack(t, sound);
    SetNotes(t, {{0, 12}});
    for (int b = 0; b < bars; ++b) SetCell(b, t, 1);
    return r;
  }
  // mido's strict reading: per track the controller values and pitch bends as "track tick kind
  // channel number value"; a Traceback when it refuses the file.
  std::string Listing(const std::string& path) {
    const std::string py = DataPath("effects.py");
    EXPECT_TRUE(WriteWholeFile(py, "import mido\n"
                                   "f = mido.MidiFile('" + path + "', clip=False)\n"
                                   "for i, t in enumerate(f.tracks):\n"
                                   "  now = 0\n"
                                   "  for m in t:\n"
                                   "    now += m.time\n"
                                   "    if m.type == 'control_change': print(i, now, 'cc', m.channel, m.control, m.value)\n"
                                   "    if m.type == 'pitchwheel': print(i, now, 'bend', m.channel, m.pitch)\n"));
    return RunPython(py);
  }
  static bool Has(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
  }
};

TEST_F(MidiEffectExportTest, MidoReadsTheCurvesAsControllerValuesAtTheirTicks) {
  Note(0, "General Midi/Bass/Fingered Bass.mdf", 2);
  Effect(1, 0, {{0, 0}, {1, 96}}).RampSteps = 4;  // "Modulation": controller 1, a four-step ramp
  Effect(2, MidiPitchBendEntry, {{1, 70}});       // bends from the second bar
  UpdateLastUsedTrack();
  const std::string path = DataPath("effects.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 1, 0, 72), 1);
  const std::string out = Listing(path);
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
  for (auto [tick, value] : {std::pair{0, 0}, {96, 24}, {192, 48}, {288, 72}, {384, 96}})
    EXPECT_TRUE(Has(out, "1 " + std::to_string(tick) + " cc 0 1 " + std::to_string(value))) << tick << "\n" << out;
  // Between the steps nothing changes: five values in all.
  int modulation = 0;
  for (size_t at = out.find(" cc 0 1 "); at != std::string::npos; at = out.find(" cc 0 1 ", at + 1)) ++modulation;
  EXPECT_EQ(modulation, 5) << out;
  // Pitch bend: the centre in the first bar, then 70 x 128 - 8192.
  EXPECT_TRUE(Has(out, "1 0 bend 0 0")) << out;
  EXPECT_TRUE(Has(out, "1 384 bend 0 768")) << out;
  // The channel's other entries at their rest values at the start: expression 100, volume as the
  // sound has it.
  EXPECT_TRUE(Has(out, "1 0 cc 0 11 100")) << out;
  EXPECT_TRUE(Has(out, "1 0 cc 0 7 " + std::to_string(GetTrackMidiVolume(0)))) << out;
}

// Two MIDI tracks: each chunk has the values of its own effect tracks on its own channel, and its
// own rest values even where the other track sent the same numbers.
TEST_F(MidiEffectExportTest, EachTracksChunkCarriesItsOwnChannelsValues) {
  Note(0, "General Midi/Bass/Fingered Bass.mdf", 1);
  Effect(1, 1, {{0, 33}});  // "Expression": controller 11
  Note(2, "General Midi/Piano/Acoustic Piano.mdf", 1);
  Effect(3, 1, {{0, 90}});
  UpdateLastUsedTrack();
  ASSERT_NE(Track(0).MidiChannel, Track(2).MidiChannel);
  const std::string a = std::to_string(Track(0).MidiChannel);
  const std::string b = std::to_string(Track(2).MidiChannel);
  const std::string path = DataPath("two.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 0, 0, 72), 1);
  const std::string out = Listing(path);
  EXPECT_TRUE(Has(out, "1 0 cc " + a + " 11 33")) << out;
  EXPECT_TRUE(Has(out, "2 0 cc " + b + " 11 90")) << out;
  EXPECT_EQ(out.find(" cc " + a + " 11 90"), std::string::npos) << out;
  EXPECT_EQ(out.find(" cc " + b + " 11 33"), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "1 0 cc " + a + " 64 0")) << out;
  EXPECT_TRUE(Has(out, "2 0 cc " + b + " 64 0")) << out;
}

// Tracks on the same channel of two devices: each chunk carries its own device's effect tracks,
// not the mean of both.
TEST_F(MidiEffectExportTest, TracksOnOneChannelOfTwoDevicesKeepTheirOwnValues) {
  MakeInstrument(1, "Second Module", 1);
  SetDefaultInstrumentEffects(1);
  WriteSound("Second Module/Lead.mdf", "80,-1,-1,-1\r\n");
  Note(0, "General Midi/Bass/Fingered Bass.mdf", 1);
  Effect(1, 1, {{0, 20}});  // "Expression": controller 11
  Note(2, "Second Module/Lead.mdf", 1);
  Effect(3, 1, {{0, 100}});
  UpdateLastUsedTrack();
  ASSERT_EQ(Track(0).MidiPort, 0);
  ASSERT_EQ(Track(2).MidiPort, 1);
  ASSERT_EQ(Track(0).MidiChannel, Track(2).MidiChannel);
  const std::string c = std::to_string(Track(0).MidiChannel);
  const std::string path = DataPath("devices.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 0, 0, 72), 1);
  const std::string out = Listing(path);
  EXPECT_TRUE(Has(out, "1 0 cc " + c + " 11 20")) << out;
  EXPECT_TRUE(Has(out, "2 0 cc " + c + " 11 100")) << out;
  EXPECT_EQ(out.find(" cc " + c + " 11 60"), std::string::npos) << "the two devices' curves were mixed\n" << out;
}

}  // namespace
