// MIDI across the transport's Stop and Start: a stop sends the queued note-offs, MIDI Stop and All
// Notes Off and closes the ports, after which nothing more goes out; the next start opens the
// ports of the instruments then in use, a newly assigned one among them.
#include <gtest/gtest.h>

#include <vector>

#include "app/transport.h"
#include "base/app_state.h"
#include "engine/transport_timing.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;
using corvina_test::SetMidiTestClock;
using corvina_test::TickMidiUntil;

constexpr uint32_t kPlayStart = 30000;

class MidiTransportTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MidiInstrument& gm = MakeInstrument(0, "General Midi", 0);
    gm.defaultFlag = 1;
    gm.resetNotes = 1;
    gm.outputSync = 1;  // MIDI clock
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
    UseVariableTempo(8);  // 120 BPM: bars of 2,000 ms
    MixBuffersPerBar = 4;
    // Half-bar notes on a grid of two steps: the first still sounds when the test stops.
    TrackRecord& bass = MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
    bass.Steps = 2;
    SetNotes(0, {{0, 12}, {16, 19}});
    ASSERT_EQ(bass.MidiChannel, 0);
    for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
  }
  void TearDown() override {
    StopPlay(0);
    MidiFixture::TearDown();
  }
  // Starts playback from bar 1 with the MIDI clock at kPlayStart and sends up to `ms` later.
  static void PlayFor(uint32_t ms) {
    SetCurrentBar(0);
    SetMidiTestClock(kPlayStart);
    StartPlay(0);
    ASSERT_EQ(IsPlaying, 1);
    ASSERT_TRUE(AreMidiOutputsOpen());
    TickMidiUntil(kPlayStart + ms);
  }
  static std::vector<MidiEvent> Since(size_t first) {
    const std::vector<MidiEvent> all = RecordingMidiPort::Events();
    return std::vector<MidiEvent>(all.begin() + static_cast<long>(first), all.end());
  }
};

TEST_F(MidiTransportTest, StopSendsTheNoteOffsMidiStopAndAllNotesOffThenNothing) {
  PlayFor(300);
  ASSERT_EQ(RecordingMidiPort::Events(0, 0x90, 0x90).size(), 1u);  // key 36 sounds, key 43 waits
  ASSERT_FALSE(RecordingMidiPort::Events(0, 0xF8, 0xF8).empty());   // the clock runs
  const size_t before = RecordingMidiPort::Events().size();
  StopPlay(0);
  const std::vector<MidiEvent> atStop = Since(before);
  bool stop = false, offOf36 = false, allNotesOff = false;
  for (const MidiEvent& e : atStop) {
    EXPECT_NE(e.status() & 0xF0, 0x90) << "a note-on sent by the stop";
    EXPECT_NE(e.status(), 0xF8) << "a clock sent by the stop";
    stop |= e.status() == 0xFC;
    offOf36 |= e.status() == 0x80 && e.data1() == 36;
    allNotesOff |= e.status() == 0xB0 && e.data1() == 123;
  }
  EXPECT_TRUE(stop) << "no MIDI Stop";
  EXPECT_TRUE(offOf36) << "the sounding note was not ended";
  EXPECT_TRUE(allNotesOff) << "no All Notes Off on channel 1";
  EXPECT_FALSE(AreMidiOutputsOpen());
  EXPECT_EQ(RecordingMidiPort::Closes(), RecordingMidiPort::Opens());
  // Long after: no queued note, clock or time code comes out.
  const size_t afterStop = RecordingMidiPort::Events().size();
  TickMidiUntil(kPlayStart + 10000);
  EXPECT_EQ(RecordingMidiPort::Events().size(), afterStop);
}

TEST_F(MidiTransportTest, ARestartOpensThePortOfANewlyAssignedInstrumentAndItSounds) {
  PlayFor(300);
  StopPlay(0);
  ASSERT_EQ(RecordingMidiPort::Opens(), 1);
  // An instrument on the second device, first used after the first playback.
  MakeInstrument(1, "Second Module", 1);
  WriteSound("Second Module/Lead.mdf", "80,-1,-1,-1\r\n");
  TrackRecord& lead = MakeMidiTrack(1, "Second Module/Lead.mdf");
  ASSERT_EQ(lead.MidiPort, 1);
  SetNotes(1, {{0, 24}});
  for (int row = 0; row < 4; ++row) SetCell(row, 1, 1);
  const size_t before = RecordingMidiPort::Events().size();
  PlayFor(300);
  EXPECT_EQ(RecordingMidiPort::Opens(), 3);  // both devices this time
  bool program = false, note = false, first = false;
  for (const MidiEvent& e : Since(before)) {
    if (e.device != 1) {
      first |= e.device == 0 && e.status() == 0x90 && e.data1() == 36;
      continue;
    }
    program |= e.status() == (0xC0 | lead.MidiChannel) && e.data1() == 80;
    note |= e.status() == (0x90 | lead.MidiChannel) && e.data1() == 48 && e.data2() > 0;
  }
  EXPECT_TRUE(program) << "the new instrument's sound was not sent";
  EXPECT_TRUE(note) << "the new instrument's track is silent";
  EXPECT_TRUE(first) << "the first instrument no longer sounds";
}

// A sound given to a track during playback whose instrument's port the playback did not open:
// the refresh restarts playback, which opens that port and sends the sound there; once the port
// is open a refresh does not restart again.
TEST_F(MidiTransportTest, ASoundOnAnUnopenedInstrumentDuringPlaybackRestartsIt) {
  PlayFor(300);
  ASSERT_EQ(RecordingMidiPort::Opens(), 1);
  MakeInstrument(1, "Second Module", 1);
  WriteSound("Second Module/Lead.mdf", "80,-1,-1,-1\r\n");
  TrackRecord& lead = MakeTrack(1, 1, DataPath("Second Module/Lead.mdf").c_str());
  SetNotes(1, {{0, 24}});
  for (int row = 0; row < 4; ++row) SetCell(row, 1, 1);
  const size_t before = RecordingMidiPort::Events().size();
  EXPECT_EQ(RefreshTrackMidiSoundsNow(1), 0);  // it restarted
  EXPECT_EQ(IsPlaying, 1);
  EXPECT_EQ(lead.MidiPort, 1);
  EXPECT_EQ(RecordingMidiPort::Opens(), 3);  // closed and opened again, with the second device
  bool program = false;
  for (const MidiEvent& e : Since(before))
    program |= e.device == 1 && e.status() == (0xC0 | lead.MidiChannel) && e.data1() == 80;
  EXPECT_TRUE(program) << "the new sound was not sent on the second device";
  EXPECT_EQ(RefreshTrackMidiSoundsNow(1), 1);  // its port is open now: no second restart
  EXPECT_EQ(RecordingMidiPort::Opens(), 3);
}

TEST_F(MidiTransportTest, AStartWithTheOutputsLeftOpenEndsTheirNotesFirst) {
  // Outputs another user left open with a note-off still queued (a hung note if dropped).
  ASSERT_EQ(OpenMidiOutputs(-1, 1), 1);
  MidiPortStartTimes[0] = 1;
  ASSERT_EQ(QueueMidiMessage(0, 0x00403C90, 10), 1);
  ASSERT_EQ(QueueMidiMessage(0, 0x00003C80, 5000), 1);
  SetMidiTestClock(20);
  TickMidiUntil(40);
  ASSERT_EQ(RecordingMidiPort::Events(0, 0x90, 0x90).size(), 1u);
  PlayFor(10);
  bool off = false;
  for (const MidiEvent& e : RecordingMidiPort::Events(0, 0x80, 0x80)) off |= e.data1() == 0x3C;
  EXPECT_TRUE(off) << "the note queued before the start hangs";
}

}  // namespace
