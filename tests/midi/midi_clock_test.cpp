// MIDI clock and MTC of the output tick, checked against the tempo with the test's clock: 96
// clocks a bar (24 a quarter) following each bar's tempo, quarter frames at 24, 25 and 30 frames a
// second with the time they carry, and the per-device start offset.
#include <gtest/gtest.h>

#include <vector>

#include "engine/bar_engine.h"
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

constexpr uint32_t kStart = 10000;

class MidiClockTest : public MidiFixture {
 protected:
  // A song at 120 BPM (bars of 2,000 ms) of a few bars, laid out from row 0.
  void Song() {
    UseVariableTempo(6);
    LayOutRows({0, 1, 2, 3});
    PlayStartRow = 0;
    PlayEndRow = 3;
  }
  void Open(int sync, int device = 0) {
    MidiInstrument& a = MakeInstrument(device, "Module", device);
    a.connectionType = 1;
    a.outputSync = static_cast<int16_t>(sync);
    ASSERT_EQ(OpenMidiOutputs(-1, 1), 1);
    RecordingMidiPort::Clear();
    for (int p = 0; p < MidiOutPortCount; ++p) MidiPortStartTimes[p] = kStart;
    SetMidiTestClock(kStart);
  }
  static std::vector<uint32_t> Times(const std::vector<MidiEvent>& events) {
    std::vector<uint32_t> t;
    for (const MidiEvent& e : events) t.push_back(e.time - kStart);
    return t;
  }
};

TEST_F(MidiClockTest, ClockRunsAt24AQuarterAtTheSongTempo) {
  Song();
  Open(1);
  TickMidiUntil(kStart + 4000);
  const auto start = RecordingMidiPort::Events(0, 0xFA, 0xFA);
  const auto clocks = RecordingMidiPort::Events(0, 0xF8, 0xF8);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].time, kStart);
  // Two bars of 2,000 ms: 192 clocks, the k-th at trunc(k x 2000 / 96 + 0.01) ms after Start.
  ASSERT_EQ(clocks.size(), 192u);
  for (size_t k = 1; k <= clocks.size(); ++k)
    EXPECT_EQ(clocks[k - 1].time - kStart, static_cast<uint32_t>(k * 2000 / 96)) << k;
  // 24 clocks a quarter note: 500 ms at 120 BPM.
  int inFirstQuarter = 0;
  for (const MidiEvent& e : clocks)
    if (e.time - kStart < 500) ++inFirstQuarter;
  EXPECT_EQ(inFirstQuarter, 23);  // the 24th falls on the beat at 500 ms
}

TEST_F(MidiClockTest, ClockFollowsATempoChangeAtABar) {
  Song();
  SetTempoCell(1, 6000);  // bar 2 at 60 BPM: 4,000 ms
  LayOutRows({0, 1, 2, 3});
  Open(1);
  TickMidiUntil(kStart + 6000);
  const auto t = Times(RecordingMidiPort::Events(0, 0xF8, 0xF8));
  ASSERT_GE(t.size(), 192u);
  // First bar: 2000 / 96 apart; the second bar: 4000 / 96 apart.
  EXPECT_EQ(t[95], 2000u);                  // the 96th clock starts bar 2
  EXPECT_EQ(t[96], 2000u + 4000 / 96);      // 2041
  EXPECT_EQ(t[96 + 47], 2000u + 48 * 4000 / 96);
  EXPECT_EQ(t[191], 6000u);
  for (size_t i = 0; i < 95; ++i) EXPECT_EQ(t[i], (i + 1) * 2000 / 96) << i;
  for (size_t i = 96; i < 191; ++i) EXPECT_EQ(t[i], 2000 + (i - 95) * 4000 / 96) << i;
}

TEST_F(MidiClockTest, PastTheSongsEndTheClockKeepsTheLastBarsTempo) {
  Song();  // four bars of 2,000 ms
  SetTempoCell(3, 6000);  // the last one at 60 BPM: 4,000 ms
  LayOutRows({0, 1, 2, 3});
  Open(1);
  // Ten seconds past the end: three more bars of 4,000 ms, at 96 clocks each.
  TickMidiUntil(kStart + 10000 + 12000);
  const auto t = Times(RecordingMidiPort::Events(0, 0xF8, 0xF8));
  ASSERT_EQ(t.size(), 96u * 7);
  for (size_t i = 96 * 4; i < t.size(); ++i) EXPECT_EQ(t[i], 10000 + (i - 96 * 4 + 1) * 4000 / 96) << i;
}

TEST_F(MidiClockTest, StartStopOnlySendsOneStartAndOneStop) {
  Song();
  Open(5);
  TickMidiUntil(kStart + 3000);
  StopMidiOutputs();
  const auto events = RecordingMidiPort::Events();
  int starts = 0, stops = 0, clocks = 0;
  for (const MidiEvent& e : events) {
    starts += e.message == 0xFA;
    stops += e.message == 0xFC;
    clocks += e.message == 0xF8;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(clocks, 0);
}

// The quarter frames of MTC: piece in the high nibble, and the frame, seconds, minutes, hours and
// rate in the low nibbles.
TEST_F(MidiClockTest, QuarterFramesCarryTheTimeAtEachRate) {
  struct Case {
    int sync;
    int fps;
    int rateBits;
  } cases[] = {{2, 24, 0}, {3, 25, 2}, {4, 30, 6}};
  for (const Case& c : cases) {
    Song();
    Open(c.sync);
    TickMidiUntil(kStart + 1000);
    const auto frames = RecordingMidiPort::Events(0, 0xF1, 0xF1);
    // 4 x fps quarter frames a second, the q-th at trunc(q x 250 / fps + 0.01).
    ASSERT_EQ(frames.size(), static_cast<size_t>(4 * c.fps + 1)) << c.fps;
    for (size_t q = 0; q < frames.size(); ++q)
      EXPECT_EQ(frames[q].time - kStart, static_cast<uint32_t>(q * 250 / c.fps)) << c.fps << " " << q;
    for (int piece = 0; piece < 8; ++piece) {
      EXPECT_EQ(frames[piece].data1() >> 4, piece);
      EXPECT_EQ(frames[piece].data1() & 15, piece == 7 ? c.rateBits : 0) << c.fps << " " << piece;
    }
    CloseMidiOutputs(0);
  }
}

// Past the first eight quarter frames the pieces carry the running frame and seconds: at 25 fps
// the frame is (q / 4) mod 25 and the seconds those of trunc((q - frame) x 10) ms.
TEST_F(MidiClockTest, LaterQuarterFramesCarryTheRunningFrameAndSeconds) {
  Song();
  Open(3);
  TickMidiUntil(kStart + 2200);
  const auto frames = RecordingMidiPort::Events(0, 0xF1, 0xF1);
  ASSERT_GT(frames.size(), 212u);
  const std::pair<int, int> cases[] = {
      {8, 0x02}, {9, 0x10}, {10, 0x20}, {15, 0x72},             // frame 2, second 0
      {100, 0x40}, {103, 0x72}, {104, 0x01}, {106, 0x21},       // frame 1 of second 1
      {204, 0x40}, {208, 0x02}, {209, 0x10}, {210, 0x22}, {211, 0x30}};  // frame 2 of second 2
  for (auto [q, byte] : cases) EXPECT_EQ(frames[static_cast<size_t>(q)].data1(), byte) << "quarter frame " << q;
}

TEST_F(MidiClockTest, MtcStartsAtTheFirstWholeSecondOfThePlayRange) {
  UseVariableTempo(8);
  LayOutRows({3, 4, 5});  // playback from bar 3 (row 3): 6,000 ms before it
  PlayStartRow = 3;
  PlayEndRow = 5;
  Open(3);
  const MidiOutPort& p = MidiOutPorts.load()[0];
  EXPECT_EQ(p.mtcStartSeconds, 6);
  EXPECT_EQ(p.nextQuarterFrameTime, 0u);
  EXPECT_EQ(p.mtcPeriod, 6000);
  TickMidiUntil(kStart + 100);
  const auto frames = RecordingMidiPort::Events(0, 0xF1, 0xF1);
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[0].time, kStart);
  EXPECT_EQ(frames[2].data1(), 0x26);  // seconds 6
}

TEST_F(MidiClockTest, MtcWrapsWithAShortPlayRange) {
  // A play range of one bar at 240 BPM: 1,000 ms... made 2 s with two bars.
  UseVariableTempo(4);
  SetTempoCell(0, 24000);
  SetTempoCell(1, 24000);
  SetTempoCell(2, 24000);
  LayOutRows({0, 1});
  PlayStartRow = 0;
  PlayEndRow = 1;
  Open(4);  // 30 frames a second
  EXPECT_EQ(MidiOutPorts.load()[0].mtcPeriod, 2000);
  TickMidiUntil(kStart + 2100);
  const auto frames = RecordingMidiPort::Events(0, 0xF1, 0xF1);
  // The count passes 240 (30 x 2 x 4) after 241 quarter frames; the 242nd starts the range again.
  ASSERT_GT(frames.size(), 243u);
  EXPECT_EQ(frames[240].time - kStart, 2000u);
  const MidiOutPort& p = MidiOutPorts.load()[0];
  EXPECT_EQ(p.mtcPeriodBase, 2000);
  EXPECT_EQ(p.quarterFrameCount, 13u);  // quarter frames 0 to 12 of the second pass
  // MTC time runs from the range's first second again.
  EXPECT_EQ(frames[243].data1(), 0x20);
}

TEST_F(MidiClockTest, ADevicesStartOffsetDelaysEverythingOnIt) {
  Song();
  MakeInstrument(1, "Late", 1).connectionType = 1;
  MidiInstruments[1].outputSync = 1;
  MidiDeviceStartOffsets[1] = 50;
  Open(1);
  // The resync at the start anchors each port: song time 0 is heard now on port 0, 50 ms later
  // on port 1.
  for (auto& start : MidiPortStartTimes) start = 0;
  ResyncMidiPortTimes();
  const uint32_t base = MidiPortStartTimes[0];
  EXPECT_EQ(MidiPortStartTimes[1].load(), base + 50);
  QueueMidiMessage(0, 0x403C90, 100);
  QueueMidiMessage(1, 0x403C90, 100);
  TickMidiUntil(base + 400);
  const auto a = RecordingMidiPort::Events(0, 0x90, 0x90);
  const auto b = RecordingMidiPort::Events(1, 0x90, 0x90);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].time - a[0].time, 50u);
  const auto ca = RecordingMidiPort::Events(0, 0xFA, 0xFA);
  const auto cb = RecordingMidiPort::Events(1, 0xFA, 0xFA);
  ASSERT_EQ(ca.size(), 1u);
  ASSERT_EQ(cb.size(), 1u);
  EXPECT_EQ(cb[0].time - ca[0].time, 50u);
}

}  // namespace
