// Effect tracks below a MIDI track while the song plays: their curves go out on the track's
// channel as controller values and pitch bend at the times the curves give, the instrument's other
// effects at their rest values once, a value already sent is not sent again, and a "Delay" track
// never becomes a controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/song_model.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "samples/effect_curves.h"
#include "songview/track_grouping.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;
using corvina_test::SetMidiTestClock;
using corvina_test::TickMidiUntil;

constexpr uint32_t kEffectStart = 30000;
using Points = std::vector<std::pair<int, int>>;

class EffectControllerTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
    UseVariableTempo(8);  // 120 BPM: bars of 2,000 ms
    AllocateEffectCurveCache();
    TrackRecord& bass = MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
    SetNotes(0, {{0, 12}});
    SetCell(0, 0, 1);
    SetCell(1, 0, 1);
    ASSERT_EQ(bass.MidiChannel, 0);
  }
  void TearDown() override {
    FreeEffectCurveCache();
    MidiFixture::TearDown();
  }
  // An effect track below the bass that drives the instrument's effect entry `code`.
  static TrackRecord& Effect(int t, int code, std::initializer_list<std::pair<int, int>> values) {
    return MakeEffectCurveTrack(t, code, values);
  }
  void PlayAndSend(uint32_t ms) {
    UpdateLastUsedTrack();
    ASSERT_TRUE(Play());
    MidiPortStartTimes[0] = kEffectStart;
    SetMidiTestClock(kEffectStart);
    TickMidiUntil(kEffectStart + ms);
  }
  // (ms from the start, value) of every control change of one controller on channel 1 sent from
  // the start of the song on; withOpen adds those sent when the port opened, as (-1, value).
  static Points Controller(int controller, bool withOpen = false) {
    Points out;
    for (const MidiEvent& e : RecordingMidiPort::Events(0, 0xB0, 0xB0)) {
      if (e.data1() != controller) continue;
      if (e.time >= kEffectStart)
        out.push_back({static_cast<int>(e.time - kEffectStart), e.data2()});
      else if (withOpen)
        out.push_back({-1, e.data2()});
    }
    return out;
  }
};

// A ramp of four steps from 0 in bar 1 to 96 in bar 2: the modulation wheel moves at each step,
// at the millisecond of its tick. Its first value, 0, is the one the port sent when it opened: it
// is not sent again.
TEST_F(EffectControllerTest, ACurveGoesOutAsControllerValuesAtTheTimesOfItsTicks) {
  Effect(1, 0, {{0, 0}, {1, 96}}).RampSteps = 4;  // entry 0 "Modulation": controller 1
  PlayAndSend(4500);
  const Points expected = {{500, 24}, {1000, 48}, {1500, 72}, {2000, 96}};
  EXPECT_EQ(Controller(1), expected);
  EXPECT_EQ(Controller(1, true).size(), expected.size() + 1);
}

// Pitch bend, and volume scaled by the track's MIDI volume. The entries without a track keep the
// rest values the port sent when it opened: nothing is repeated at the bar starts.
TEST_F(EffectControllerTest, PitchBendVolumeAndTheRestValuesOfTheOtherEntries) {
  Track(0).Volume = 100;
  Effect(1, MidiPitchBendEntry, {{1, 70}});
  Effect(2, 6, {{0, 127}, {1, 64}});  // entry 6 "Volume": controller 7
  PlayAndSend(4500);
  Points bends;
  for (const MidiEvent& e : RecordingMidiPort::Events(0, 0xE0, 0xE0))
    if (e.time >= kEffectStart) bends.push_back({static_cast<int>(e.time - kEffectStart), e.data2()});
  // Bar 1 has no value: the centre stays; bar 2 bends by the track's value.
  EXPECT_EQ(bends, Points({{2000, 70}}));
  const int volume = GetTrackMidiVolume(0);
  ASSERT_GT(volume, 0);
  ASSERT_LT(volume, 127);
  // The curve at full scaled by the track's volume, then the second bar's value scaled.
  EXPECT_EQ(Controller(7), Points({{0, volume}, {2000, 64 * volume / 127}}));
  EXPECT_TRUE(Controller(11).empty());
  EXPECT_TRUE(Controller(64).empty());
  EXPECT_EQ(Controller(11, true), Points({{-1, 100}}));
}

// A "Delay" track repeats notes; it is no controller even when the instrument gives its entry one.
TEST_F(EffectControllerTest, ADelayTrackNeverBecomesAController) {
  MidiInstruments[0].effects[MidiDelayEntry].valueController = 20;
  MidiInstruments[0].effects[3].valueController = 21;  // "Soft Pedal" moved to 21 for the check
  Effect(1, MidiDelayEntry, {{0, 90}});
  Effect(2, 3, {{0, 90}});
  PlayAndSend(2500);
  EXPECT_TRUE(Controller(20).empty());
  EXPECT_EQ(Controller(21), Points({{0, 90}}));
}

// Two effect tracks of one entry on one channel share it: their average goes out.
TEST_F(EffectControllerTest, TwoTracksOfOneEntryGiveTheirAverage) {
  Effect(1, 0, {{0, 20}});
  Effect(2, 0, {{0, 61}});
  PlayAndSend(2500);
  EXPECT_EQ(Controller(1), Points({{0, 40}}));
}

}  // namespace

namespace {

// A level-cutoff track silences the channel through its volume in the bars where its cell is set;
// after them the volume goes back to the track's own.
TEST_F(EffectControllerTest, ALevelCutoffTrackTakesTheVolumeToZeroInItsBars) {
  SetCell(2, 0, 1);  // the bass plays a third bar
  TrackRecord& cut = MakeTrack(1, TrackKindCutoff);
  cut.SubKind = EffectVolume;
  cut.Steps = 33;
  cut.Volume = 100;  // the level a cut brings a sample track to; MIDI is cut to 0
  SetCell(1, 1, 1);
  PlayAndSend(6500);
  const int volume = GetTrackMidiVolume(0);
  ASSERT_GT(volume, 0);
  // The volume entry rests at the track's volume (the port opened with the instrument's default).
  EXPECT_EQ(Controller(7), Points({{0, volume}, {2000, 0}, {4000, volume}}));
}

}  // namespace
