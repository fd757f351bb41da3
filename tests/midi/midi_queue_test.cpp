// The output ports' timed queue: slots, due times and counts, the order of messages, the moved
// note-offs, the stop, the immediate senders with the controller cache, and the lock-free
// hand-over between a writer and the output tick.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/transport.h"
#include "engine/worker_threads.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;
using corvina_test::SetMidiTestClock;
using corvina_test::TickMidiUntil;

constexpr uint32_t kQueueStart = 5000;  // the test clock's time of song time 0

class MidiQueueTest : public MidiFixture {
 protected:
  void Open(int sync = 0) {
    MidiInstrument& a = MakeInstrument(0, "Module", 0);
    a.connectionType = 1;  // "Active": its port opens with no track on it
    a.outputSync = static_cast<int16_t>(sync);
    a.resetNotes = 1;
    a.noteChannels[4] = 0;  // channel 5 plays nothing here
    ASSERT_EQ(OpenMidiOutputs(-1, 1), 1);
    ASSERT_TRUE(AreMidiOutputsOpen());
    RecordingMidiPort::Clear();
    MidiPortStartTimes[0] = kQueueStart;
    SetMidiTestClock(kQueueStart);
  }
  static MidiOutPort& Port0() { return MidiOutPorts.load()[0]; }
  // What goes out from now until a time (test clock ms after kQueueStart).
  static std::vector<MidiEvent> SentUntil(uint32_t ms) {
    RecordingMidiPort::Clear();
    TickMidiUntil(kQueueStart + ms);
    return RecordingMidiPort::Events();
  }
  static uint32_t Note(int status, int key, int velocity) {
    return static_cast<uint32_t>(status) | (static_cast<uint32_t>(key) << 8) |
           (static_cast<uint32_t>(velocity) << 16);
  }
};

TEST_F(MidiQueueTest, EachMessageGoesOutWhenItsTimeHasCome) {
  Open();
  ASSERT_EQ(QueueMidiMessage(0, Note(0x90, 60, 100), 10), 1);
  ASSERT_EQ(QueueMidiMessage(0, Note(0x80, 60, 100), 250), 1);
  ASSERT_EQ(QueueMidiMessage(0, Note(0x91, 64, 90), 10), 1);
  // A slot is due at time + 1 and holds its messages in the order they came.
  const int slot = FindQueueSlot(0, 10, 0);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(Port0().queue[slot].due.load(), 11u);
  EXPECT_EQ(Port0().queue[slot].count.load(), 2u);
  EXPECT_EQ(FindQueueSlot(0, 11, 0), -1);
  TickMidiUntil(kQueueStart + 9);
  EXPECT_TRUE(RecordingMidiPort::Events().empty());
  TickMidiUntil(kQueueStart + 300);
  const auto events = RecordingMidiPort::Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].message, Note(0x90, 60, 100));
  EXPECT_EQ(events[1].message, Note(0x91, 64, 90));
  EXPECT_EQ(events[0].time, kQueueStart + 10);
  EXPECT_EQ(events[1].time, kQueueStart + 10);
  EXPECT_EQ(events[2].time, kQueueStart + 250);
  // Sent slots wait for the resync to free them.
  EXPECT_EQ(Port0().queue[slot].due.load(), MidiSlotSent);
  ResyncMidiPortTimes();
  EXPECT_EQ(Port0().queue[slot].due.load(), 0u);
  EXPECT_EQ(Port0().highestSlot.load(), 0);
}

TEST_F(MidiQueueTest, The257thMessageOfATimeOpensASecondSlotThatGoesOutAfterTheFirst) {
  Open();
  for (int i = 0; i < 257; ++i)
    ASSERT_EQ(QueueMidiMessage(0, Note(0xB0, i % 128, i / 128), 40), 1) << i;
  const int first = FindQueueSlot(0, 40, 0);
  ASSERT_GE(first, 0);
  int slots = 0;
  for (const MidiQueueSlot& s : Port0().queue)
    if (s.due.load() == 41) ++slots;
  EXPECT_EQ(slots, 2);
  TickMidiUntil(kQueueStart + 45);
  const auto events = RecordingMidiPort::Events();
  ASSERT_EQ(events.size(), 257u);
  for (int i = 0; i < 257; ++i) EXPECT_EQ(events[i].message, Note(0xB0, i % 128, i / 128)) << i;
}

TEST_F(MidiQueueTest, ANoteOffInsideTheNextNoteMovesBeforeIt) {
  Open();
  const uint32_t off = Note(0x80, 60, 100);
  QueueMidiMessage(0, off, 1000);
  // A new note 60 at 900 lasting 500 ms: the old note-off goes 20 ms before it.
  AdvanceOverlappedNoteOffs(0, off, 900, 1400, 0);
  EXPECT_GE(FindQueueSlot(0, 880, 0), 0);
  TickMidiUntil(kQueueStart + 1100);
  auto events = RecordingMidiPort::Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].time, kQueueStart + 880);
  // The MIDI file writer counts ticks: it moves by one.
  RecordingMidiPort::Clear();
  QueueMidiMessage(0, off, 2000);
  AdvanceOverlappedNoteOffs(0, off, 1900, 2400, 1);
  EXPECT_GE(FindQueueSlot(0, 1899, 0), 0);
  // A note-off outside the new note stays.
  QueueMidiMessage(0, off, 3000);
  AdvanceOverlappedNoteOffs(0, off, 3000, 3400, 0);
  EXPECT_GE(FindQueueSlot(0, 3000, 0), 0);
  // One that would fall before the start goes out at once rather than being lost.
  QueueMidiMessage(0, off, 5);
  AdvanceOverlappedNoteOffs(0, off, 3, 100, 0);
  EXPECT_GE(FindQueueSlot(0, 0, 0), 0);
}

TEST_F(MidiQueueTest, StopSendsOnlyTheNoteOffsAndAllNotesOffOnFlaggedChannels) {
  Open(5);  // "Midi Start/Stop": clock mode 2
  QueueMidiMessage(0, Note(0x90, 60, 100), 100);
  QueueMidiMessage(0, Note(0x80, 60, 100), 200);
  QueueMidiMessage(0, Note(0xB0, 7, 100), 200);
  QueueMidiMessage(0, Note(0x81, 62, 100), 300);
  StopMidiOutputs();
  const auto events = RecordingMidiPort::Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].message, 0xFCu);
  EXPECT_EQ(events[1].message, Note(0x80, 60, 100));
  EXPECT_EQ(events[2].message, Note(0x81, 62, 100));
  // CC 123 on every channel the instrument plays on with its reset-notes setting: not channel 5.
  std::vector<int> channels;
  for (size_t i = 3; i < events.size(); ++i) {
    EXPECT_EQ(events[i].status() & 0xF0, 0xB0);
    EXPECT_EQ(events[i].data1(), 123);
    EXPECT_EQ(events[i].data2(), 0);
    channels.push_back(events[i].status() & 0x0F);
  }
  EXPECT_EQ(channels.size(), 15u);
  for (int c : channels) EXPECT_NE(c, 4);
  // The queue is empty afterwards: no note or controller goes out any more.
  RecordingMidiPort::Clear();
  MidiPortStartTimes[0] = kQueueStart;
  TickMidiUntil(kQueueStart + 400);
  for (const MidiEvent& e : RecordingMidiPort::Events()) EXPECT_GE(e.status(), 0xF0);
}

TEST_F(MidiQueueTest, AControllerGoesOutOnlyWhenItChanged) {
  Open();
  TrackRecord& r = MakeTrack(0, 1, "x.mdf");
  r.MidiPort = 0;
  r.MidiChannel = 2;
  r.MidiInstrument = 0;
  // The instrument's "Expression" entry (1, controller 11): a value equal to the cached one is
  // not queued again.
  QueueMidiEffectValue(0, 0, 2, 1, 0, 0, 80, 1);
  QueueMidiEffectValue(0, 0, 2, 1, 0, 96, 80, 1);
  QueueMidiEffectValue(0, 0, 2, 1, 0, 192, 81, 1);
  TickMidiUntil(kQueueStart + 300);
  auto events = RecordingMidiPort::Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, Note(0xB2, 11, 80));
  EXPECT_EQ(events[1].message, Note(0xB2, 11, 81));
  // Pitch bend (entry 127) goes as pitch bend with the value in the second data byte.
  QueueMidiEffectValue(0, 0, 2, 127, 1, 0, 90, 1);
  events = SentUntil(400);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, Note(0xE2, 0, 90));
}

TEST_F(MidiQueueTest, ImmediateSendersRespectTheChannelsOwner) {
  Open();
  for (int t : {5, 6}) {
    TrackRecord& r = MakeTrack(t, 1, "x.mdf");
    r.MidiPort = 0;
    r.MidiChannel = 3;
    r.MidiInstrument = 0;
    r.MidiProgram = static_cast<int16_t>(t);
    r.MidiBank = -1;
    r.SubKind = 255;
    r.Volume = 127;
  }
  SendTrackProgram(5);
  RecordingMidiPort::Clear();
  SendTrackController(6, 1, 100);  // owned by track 5: nothing
  EXPECT_TRUE(RecordingMidiPort::Events().empty());
  SendTrackController(5, 1, 100);
  ASSERT_EQ(RecordingMidiPort::Events().size(), 1u);
  EXPECT_EQ(RecordingMidiPort::Events()[0].message, Note(0xB3, 1, 100));
  // Pan alone: -128 gives 0 and 127 gives 127.
  RecordingMidiPort::Clear();
  Track(5).Pan = -128;
  SendTrackPan(5);
  Track(5).Pan = 127;
  SendTrackPan(5);
  auto events = RecordingMidiPort::Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, Note(0xB3, 10, 0));
  EXPECT_EQ(events[1].message, Note(0xB3, 10, 127));
}

TEST_F(MidiQueueTest, AProgramChangeClearsQueuedOnesOfItsChannel) {
  Open();
  TrackRecord& r = MakeTrack(0, 1, "x.mdf");
  r.MidiPort = 0;
  r.MidiChannel = 1;
  r.MidiProgram = 7;
  r.MidiBank = 2;
  r.SubKind = 3;
  r.Volume = 100;
  QueueMidiMessage(0, Note(0xC1, 50, 0), 100);
  QueueMidiMessage(0, Note(0xC2, 51, 0), 100);
  SendTrackProgram(0);
  auto events = RecordingMidiPort::Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].message, Note(0xB1, 0, 2));
  EXPECT_EQ(events[1].message, Note(0xB1, 32, 3));
  EXPECT_EQ(events[2].message, Note(0xC1, 7, 0));
  events = SentUntil(200);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, Note(0xC2, 51, 0));
}

TEST_F(MidiQueueTest, ChannelEffectsStartAtTheirDefaultsAndSkipUnnamedEntries) {
  Open();
  MidiInstrument& a = MidiInstruments[0];
  a.effects[20].valueController = 74;  // no name: skipped, its cache byte stays
  a.effects[20].defaultLevel = 10;
  std::strcpy(a.effects[21].name, "Switch");
  a.effects[21].onOffController = 65;
  TrackRecord& r = MakeTrack(0, 1, "x.mdf");
  r.MidiPort = 0;
  r.MidiChannel = 6;
  r.MidiInstrument = 0;
  MidiOutPorts.load()[0].controllerCache[6][20] = 33;
  InitChannelEffects(0, 6, 0);
  auto events = RecordingMidiPort::Events();
  auto has = [&](uint32_t m) {
    for (const MidiEvent& e : events)
      if (e.message == m) return true;
    return false;
  };
  EXPECT_TRUE(has(Note(0xB6, 11, 100)));  // Expression
  EXPECT_TRUE(has(Note(0xB6, 7, 127)));   // Volume
  EXPECT_TRUE(has(Note(0xB6, 65, 0)));    // the switch starts off
  EXPECT_TRUE(has(Note(0xE6, 0, 64)));    // pitch bend centre
  EXPECT_FALSE(has(Note(0xB6, 74, 10)));
  EXPECT_EQ(MidiOutPorts.load()[0].controllerCache[6][20], 33);
  EXPECT_EQ(MidiOutPorts.load()[0].controllerCache[6][127], 64);
  // Once per channel.
  RecordingMidiPort::Clear();
  InitChannelEffects(0, 6, 0);
  EXPECT_TRUE(RecordingMidiPort::Events().empty());
}

// A track's MIDI volume is the level law of half the master level times its volume / 127, its
// volume first scaled by an enabled section track's above it; its pan is half its pan, averaged
// with half the section's.
TEST_F(MidiQueueTest, ATracksMidiVolumeAndPanFollowTheMasterLevelAndItsSection) {
  struct Case {
    int master, volume, pan;
    int section;  // -1 none, else its enabled flag (volume 64, pan -60)
    int midiVolume, midiPan;
  } cases[] = {
      {128, 100, 40, -1, 74, 20}, {128, 50, -41, -1, 37, -20}, {60, 127, 0, -1, 62, 0},
      {128, 100, 40, 1, 37, -5},  // 100 x 64 / 127 = 50; (20 - 30) / 2
      {128, 100, 40, 0, 74, 20},  // a section not enabled leaves the track as it is
  };
  const int16_t master = SongSettings.MasterVolume;
  for (const Case& c : cases) {
    TrackRecord& section = MakeTrack(0, TrackKindSection);
    section.Volume = 64;
    section.Pan = -60;
    section.Enabled = static_cast<uint8_t>(c.section > 0);
    if (c.section < 0) section.Kind = 0;
    TrackRecord& track = MakeTrack(1, 1);
    track.Volume = static_cast<uint8_t>(c.volume);
    track.Pan = static_cast<int8_t>(c.pan);
    SongSettings.MasterVolume = static_cast<int16_t>(c.master);
    EXPECT_EQ(GetTrackMidiVolume(1), c.midiVolume) << c.master << " " << c.volume << " " << c.section;
    EXPECT_EQ(GetTrackMidiPan(1), c.midiPan) << c.pan << " " << c.section;
  }
  SongSettings.MasterVolume = master;
}

TEST_F(MidiQueueTest, ClosedOrInvalidPortsTakeNothing) {
  EXPECT_EQ(QueueMidiMessage(0, 0x90, 0), 0);
  Open();
  EXPECT_EQ(QueueMidiMessage(-1, 0x90, 0), 0);
  EXPECT_EQ(QueueMidiMessage(1, 0x90, 0), 0);  // not opened: no instrument uses it
  EXPECT_EQ(QueueMidiMessage(16, 0x90, 0), 0);
  // A full queue drops the message.
  for (int i = 0; i < MidiQueueSlotCount; ++i) ASSERT_EQ(QueueMidiMessage(0, 0xF8, 10 + i), 1) << i;
  EXPECT_EQ(QueueMidiMessage(0, 0xF8, 99999), 0);
}

TEST_F(MidiQueueTest, ADeviceThatCannotOpenIsReportedAndTheOthersOpen) {
  MakeInstrument(0, "A", 0).connectionType = 1;
  MakeInstrument(1, "B", 1).connectionType = 1;
  RecordingMidiPort::RefuseDevice(1);
  corvina_test::RecordEngineMessages();
  ASSERT_EQ(OpenMidiOutputs(-1, 1), 1);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "The device is busy.");
  EXPECT_TRUE(MidiOutPorts.load()[0].open);
  EXPECT_FALSE(MidiOutPorts.load()[1].open);
  CloseMidiOutputs(0);
  EXPECT_FALSE(AreMidiOutputsOpen());
  EXPECT_EQ(MidiOutPorts.load(), nullptr);
  EXPECT_EQ(RecordingMidiPort::Closes(), 1);
}

// The writer and the tick share the queue without a lock: every message queued is sent exactly
// once, and a slot never goes out before all its messages are in.
TEST_F(MidiQueueTest, AWriterAndTheTickHandOverEveryMessageExactlyOnce) {
  Open();
  SetMidiTestClock(kQueueStart);
  constexpr int kTimes = 3000;
  constexpr int kPerTime = 40;
  // A tick that runs faster than the writer seals each slot as soon as its first message is in,
  // so that every message may take a slot of its own: the sent slots are freed (resync) before
  // the queue can run out of them, however the two threads are scheduled.
  constexpr int kResyncEvery = 32;
  static_assert(kResyncEvery * kPerTime < MidiQueueSlotCount, "the queue holds the messages between resyncs");
  std::atomic<bool> done{false};
  std::thread tick([&] {
    while (!done.load()) {
      MidiOutputTick();
      corvina_test::SetMidiTestClock(corvina_test::MidiTestClock() + 1);
    }
    for (int i = 0; i < 20000; ++i) {
      MidiOutputTick();
      corvina_test::SetMidiTestClock(corvina_test::MidiTestClock() + 1);
    }
  });
  int dropped = 0;
  for (int t = 0; t < kTimes; ++t) {
    // Queued at or just behind the clock, so that the tick often sends the slot being filled.
    const int64_t time = static_cast<int64_t>(corvina_test::MidiTestClock() - kQueueStart);
    for (int k = 0; k < kPerTime; ++k) {
      const uint32_t m = 0xB0u | (static_cast<uint32_t>(t % 128) << 8) |
                         (static_cast<uint32_t>(k) << 16) | (static_cast<uint32_t>(t / 128) << 24);
      if (!QueueMidiMessage(0, m, time)) ++dropped;
    }
    if (t % kResyncEvery == 0) {
      // The resync frees the sent slots (the time base it sets is put back: this test has no
      // output position).
      ResyncMidiPortTimes();
      MidiPortStartTimes[0] = kQueueStart;
    }
    if (t % 16 == 0) std::this_thread::yield();
  }
  done = true;
  tick.join();
  ASSERT_EQ(dropped, 0);
  std::vector<int> seen(kTimes * kPerTime, 0);
  for (const MidiEvent& e : RecordingMidiPort::Events()) {
    const int t = static_cast<int>(((e.message >> 8) & 0x7F) + 128 * (e.message >> 24));
    const int k = static_cast<int>((e.message >> 16) & 0xFF);
    ASSERT_LT(t, kTimes);
    ++seen[t * kPerTime + k];
  }
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "message " << i;
}

}  // namespace
