// A song with a MIDI drum track and a bass track played end to end under Wine: the real "Mixer",
// "File" and "Midi" threads, an output that plays in real time, and the recording port in place
// of the MIDI devices. Every note-on and note-off arrives, each near the time its bar and step
// give; a tempo change in the middle of the song moves the notes after it.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/app_state.h"
#include "app/main_window.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;

// An output that plays in real time from its resume on: what has been heard is what the clock
// says, never more than was written.
std::atomic<uint32_t> g_resumed{0};
std::atomic<int64_t> g_written{0};
std::atomic<int64_t> g_slotEnd[2];

int64_t HeardFrames() {
  const uint32_t t0 = g_resumed.load();
  if (!t0) return 0;
  const int64_t elapsed = static_cast<int64_t>(timeGetTime() - t0) * GetPlaybackRate() / 1000;
  return std::min(elapsed, g_written.load());
}
int16_t Open(int16_t, int16_t) {
  g_resumed = 0;
  g_written = 0;
  OutputRunning = 1;
  ResetPositionBookkeeping();
  return 1;
}
void Resume() {
  if (!g_resumed.load()) g_resumed = timeGetTime();
  OutputRunning = 1;
}
void Close(int16_t) { OutputRunning = 0; }
void Write(int16_t parity, int32_t frames, int16_t) {
  g_written.fetch_add(frames);
  g_slotEnd[parity & 1] = g_written.load();
}
int16_t Recycle(int32_t) {
  const int64_t heard = HeardFrames();
  for (int parity = 0; parity < 2; ++parity) {
    OutputSlot& slot = OutputSlots[0][parity];
    const int index = slot.bufferIndex.load();
    if (index < 0 || heard < g_slotEnd[parity].load()) continue;
    MixBuffers[index].useCount.fetch_sub(1);
    slot.bufferIndex.store(-1);
  }
  int16_t queued = 0;
  for (int i = 0; i < MixBuffersInUse; ++i) queued = static_cast<int16_t>(queued + MixBuffers[i].useCount.load());
  return queued;
}
void Smooth(int32_t, int16_t) {}
const OutputDeviceCalls kRealTimeOutput = {Open, Resume, Close, Write, Recycle, Smooth};
bool HeardBytes(uint32_t* bytes) {
  *bytes = static_cast<uint32_t>(HeardFrames() * 4);
  return true;
}

class MidiPlayTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    timeBeginPeriod(1);
    UseTestClock(false);
    corvina_test::UseMidiTestClock(false);
    SetOutputDeviceCalls(&kRealTimeOutput);
    OutputPositionSource source{};
    source.mmeBytes = HeardBytes;
    SetOutputPositionSource(source);
    UiThreadId.store(CurrentThreadId());
    ResetWorkerSteps();
    WorkerIdleWaitMs = 10000;
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
  }
  void TearDown() override {
    DisableSongThreads();
    StopMidiOutputs();
    CloseMidiOutputs(0);
    StopWorkerThreads();
    UiThreadId.store(0);
    timeEndPeriod(1);
    MidiFixture::TearDown();
  }
};

struct Expected {
  int channel;
  int key;
  bool on;
  uint32_t ms;
};

TEST_F(MidiPlayTest, ADrumAndBassSongPlaysEveryNoteOnTime) {
  MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
  WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
  WriteSound("General Midi/Standard Kit/Bass Drum 1.mdf", "0,-1,-1,36\r\n");
  UseVariableTempo(8);
  SetTempoCell(2, 15000);  // 150 BPM from bar 3: bars of 1,600 ms instead of 2,000
  MixBuffersPerBar = 4;
  const int bars = 4;
  // Drums: a kick on every beat. Bass: eighth notes, each lasting its step (1/32 bar).
  TrackRecord& drum = MakeMidiTrack(0, "General Midi/Standard Kit/Bass Drum 1.mdf");
  drum.OnePitch = 1;
  drum.StepCut = 1;
  SetNotes(0, {{0, 36}, {8, 36}, {16, 36}, {24, 36}});
  TrackRecord& bass = MakeMidiTrack(1, "General Midi/Bass/Fingered Bass.mdf");
  SetNotes(1, {{0, 12}, {4, 19}, {8, 12}, {12, 19}, {16, 15}, {20, 22}, {24, 15}, {28, 22}});
  for (int row = 0; row < bars; ++row) {
    SetCell(row, 0, 1);
    SetCell(row, 1, 1);
  }
  ASSERT_EQ(drum.MidiChannel, 9);
  ASSERT_EQ(bass.MidiChannel, 0);

  std::vector<Expected> expected;
  uint32_t barStart = 0;
  for (int b = 0; b < bars; ++b) {
    const uint32_t barMs = b < 2 ? 2000 : 1600;
    for (int s = 0; s < 32; s += 8) {
      const uint32_t t = barStart + s * barMs / 32;
      expected.push_back({9, 36, true, t});
      expected.push_back({9, 36, false, t + barMs / 32 - 1});
    }
    const int rows[8] = {12, 19, 12, 19, 15, 22, 15, 22};
    for (int n = 0; n < 8; ++n) {
      const uint32_t t = barStart + n * 4 * barMs / 32;
      expected.push_back({0, rows[n] + 24, true, t});
      expected.push_back({0, rows[n] + 24, false, t + barMs / 32 - 1});
    }
    barStart += barMs;
  }

  LockMixerForTrack(-1);
  LockFileThreadForTrack(-1);
  ASSERT_TRUE(Start());
  EnableSongThreads();
  UnlockFileThreadForTrack(-1);
  UnlockMixerForTrack(-1);
  // As the start of playback does: the outputs run, and the MIDI ports take their time from them.
  Resume();
  ResyncMidiPortTimes();
  const uint32_t t0 = g_resumed.load();
  // Generous: the song lasts 7.2 s; the machine may be loaded.
  for (int i = 0; i < 600 && PostedCount() == 0; ++i) Sleep(100);
  ASSERT_GE(PostedCount(), 1);
  EXPECT_EQ(Posted()[0], SongEndMessage);
  Sleep(200);  // the last note-offs
  DisableSongThreads();

  std::vector<MidiEvent> notes;
  for (const MidiEvent& e : RecordingMidiPort::Events()) {
    const int kind = e.status() & 0xF0;
    if (e.device == 0 && (kind == 0x90 || kind == 0x80)) notes.push_back(e);
  }
  ASSERT_EQ(notes.size(), expected.size());
  // Each expected message is matched with the unmatched message of its channel, key and kind
  // nearest its time. A loaded machine can hold the "Midi" thread back now and then, so single
  // messages are judged generously; what a fault changes (a tempo not followed, a message sent
  // early, out of order or in the wrong bar) shows in every message of a bar.
  struct Match {
    uint32_t due;
    int error;  // ms, + late
    int bar;
  };
  std::vector<Match> matches;
  int late = 0;
  for (const Expected& x : expected) {
    const int status = (x.on ? 0x90 : 0x80) + x.channel;
    int best = -1, bestError = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
      if (notes[i].device < 0 || notes[i].status() != status || notes[i].data1() != x.key) continue;
      const int d = static_cast<int>(notes[i].time - t0) - static_cast<int>(x.ms);
      if (best < 0 || std::abs(d) < std::abs(bestError)) {
        best = static_cast<int>(i);
        bestError = d;
      }
    }
    ASSERT_GE(best, 0) << x.channel << " " << x.key << " " << x.ms;
    notes[best].device = -1;  // matched
    const int bar = x.ms < 4000 ? static_cast<int>(x.ms / 2000) : 2 + static_cast<int>((x.ms - 4000) / 1600);
    matches.push_back({x.ms, bestError, bar});
    if (std::abs(bestError) > 2) {
      ++late;
      std::printf("[ midi timing ] %s channel %d key %d at %u ms came %+d ms off\n", x.on ? "on " : "off",
                  x.channel + 1, x.key, x.ms, bestError);
    }
    // Never early: a held-back thread makes messages late, only a scheduling fault sends one
    // before its time (1 ms for the rounding of the output position to ms).
    EXPECT_GE(bestError, -2) << "channel " << x.channel << " key " << x.key << " at " << x.ms;
    // Late by at most half a second: more is a message queued in a later bar, not a busy machine.
    EXPECT_LE(bestError, 500) << "channel " << x.channel << " key " << x.key << " at " << x.ms;
  }
  // In order: a message due after another is not sent before it (messages sent together after a
  // hold may carry the next ms).
  std::vector<Match> byDue = matches;
  std::stable_sort(byDue.begin(), byDue.end(), [](const Match& a, const Match& b) { return a.due < b.due; });
  for (size_t i = 1; i < byDue.size(); ++i) {
    if (byDue[i].due == byDue[i - 1].due) continue;
    EXPECT_GE(static_cast<int>(byDue[i].due) + byDue[i].error + 1,
              static_cast<int>(byDue[i - 1].due) + byDue[i - 1].error)
        << "the message due at " << byDue[i].due << " came before the one due at " << byDue[i - 1].due;
  }
  // The spacing of the bars: the median error of each bar's 24 messages stays near 0, which holds
  // every bar at its length (a tempo change not followed puts bar 3's median 175 ms off and bar
  // 4's more than 400 ms) while a hold of the thread of less than half a bar moves no median.
  auto MedianOf = [](std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (int b = 0; b < bars; ++b) {
    std::vector<int> errors;
    for (const Match& m : matches)
      if (m.bar == b) errors.push_back(m.error);
    ASSERT_EQ(errors.size(), 24u) << "bar " << b + 1;
    EXPECT_LE(std::abs(MedianOf(errors)), 25) << "bar " << b + 1 << " is not where its tempo puts it";
  }
  std::vector<int> errors;
  for (const Match& m : matches) errors.push_back(m.error);
  std::vector<int> sorted = errors;
  std::sort(sorted.begin(), sorted.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
  const int worst = std::abs(sorted.back());
  const int median = std::abs(sorted[sorted.size() / 2]);
  const int p95 = std::abs(sorted[sorted.size() * 95 / 100]);
  int histogram[5] = {};
  for (int e : errors) ++histogram[std::min(std::abs(e), 4)];
  std::printf("[ midi timing ] %zu messages: |error| 0 ms %d, 1 ms %d, 2 ms %d, 3 ms %d, 4+ ms %d; "
              "median %d ms, 95th percentile %d ms, worst %d ms\n",
              errors.size(), histogram[0], histogram[1], histogram[2], histogram[3], histogram[4], median, p95,
              worst);
  // Most messages come within 2 ms of their time: more than half of them later needs the thread
  // held back for more than half of the song.
  EXPECT_LE(median, 2);
  RecordProperty("worst_ms", worst);
  RecordProperty("late_over_2ms", late);
}

}  // namespace

// The transport's own Stop and Start with the real threads: Stop sends MIDI Stop and All Notes Off
// and nothing comes after it; played again after an instrument on the second device was given a
// track, that device opens and sounds.
TEST_F(MidiPlayTest, StopEndsTheMidiAndARestartOpensANewInstrumentsPort) {
  MidiInstrument& gm = MakeInstrument(0, "General Midi", 0);
  gm.defaultFlag = 1;
  gm.resetNotes = 1;
  gm.outputSync = 1;
  WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
  UseVariableTempo(8);
  MixBuffersPerBar = 4;
  TrackRecord& bass = MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  bass.Steps = 2;  // half-bar notes: one sounds whenever the test stops
  SetNotes(0, {{0, 12}, {16, 19}});
  for (int row = 0; row < 8; ++row) SetCell(row, 0, 1);
  auto played = [](size_t from) {
    const std::vector<MidiEvent> all = RecordingMidiPort::Events();
    return std::vector<MidiEvent>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  };

  SetCurrentBar(0);
  StartPlay(0);
  ASSERT_EQ(IsPlaying, 1);
  Sleep(700);
  ASSERT_FALSE(RecordingMidiPort::Events(0, 0x90, 0x90).empty());
  const size_t beforeStop = RecordingMidiPort::Events().size();
  StopPlay(0);
  const size_t afterStop = RecordingMidiPort::Events().size();
  bool stop = false, allNotesOff = false;
  for (const MidiEvent& e : played(beforeStop)) {
    stop |= e.device == 0 && e.status() == 0xFC;
    allNotesOff |= e.device == 0 && e.status() == 0xB0 && e.data1() == 123;
    EXPECT_NE(e.status() & 0xF0, 0x90) << "a note-on at the stop";
  }
  EXPECT_TRUE(stop) << "no MIDI Stop on the port";
  EXPECT_TRUE(allNotesOff) << "no All Notes Off on the port";
  Sleep(1500);
  EXPECT_EQ(RecordingMidiPort::Events().size(), afterStop) << "MIDI went on after Stop";

  MakeInstrument(1, "Second Module", 1);
  WriteSound("Second Module/Lead.mdf", "80,-1,-1,-1\r\n");
  TrackRecord& lead = MakeMidiTrack(1, "Second Module/Lead.mdf");
  ASSERT_EQ(lead.MidiPort, 1);
  SetNotes(1, {{0, 24}, {16, 24}});
  for (int row = 0; row < 8; ++row) SetCell(row, 1, 1);
  const int opens = RecordingMidiPort::Opens();
  SetCurrentBar(0);
  StartPlay(0);
  ASSERT_EQ(IsPlaying, 1);
  Sleep(700);
  StopPlay(0);
  EXPECT_EQ(RecordingMidiPort::Opens(), opens + 2);
  bool sounded = false;
  for (const MidiEvent& e : played(afterStop))
    sounded |= e.device == 1 && e.status() == (0x90 | lead.MidiChannel) && e.data1() == 48 && e.data2() > 0;
  EXPECT_TRUE(sounded) << "the new instrument's port stayed silent";
}
