// The MIDI of tracks per mix buffer: a song of MIDI tracks played through the bar engine queues
// every note at the time its bar and step give, in the buffer where it sounds, with its sound
// sent at the bar start; tempo changes, half speed, velocities and repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "song/clipboard.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/output_devices.h"
#include "engine/transport_timing.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "songview/track_grouping.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;
using corvina_test::SetMidiTestClock;
using corvina_test::TickMidiUntil;

constexpr uint32_t kTrackStart = 20000;

class TrackMidiTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
    WriteSound("General Midi/Standard Kit/Bass Drum 1.mdf", "0,-1,-1,36\r\n");
    WriteSound("General Midi/Standard Kit/Snare 1.mdf", "0,-1,-1,38\r\n");
    UseVariableTempo(8);  // 120 BPM: bars of 2,000 ms at 44,100 Hz
  }
  // A bass track on a 32-step grid with its notes (step, row) in a one-bar sequence that plays in
  // the given rows.
  TrackRecord& Bass(int t, std::initializer_list<std::pair<int, int>> notes, std::initializer_list<int> rows) {
    TrackRecord& r = MakeMidiTrack(t, "General Midi/Bass/Fingered Bass.mdf");
    SetNotes(t, notes);
    for (int row : rows) SetCell(row, t, 1);
    return r;
  }
  TrackRecord& Drum(int t, const char* sound, std::initializer_list<int> steps, std::initializer_list<int> rows) {
    TrackRecord& r = MakeMidiTrack(t, std::string("General Midi/Standard Kit/") + sound);
    r.OnePitch = 1;
    r.StepCut = 1;
    std::vector<std::pair<int, int>> notes;
    for (int s : steps) notes.push_back({s, 36});
    PutNotes(t, notes);
    for (int row : rows) SetCell(row, t, 1);
    return r;
  }
  static void PutNotes(int t, const std::vector<std::pair<int, int>>& notes) {
    ASSERT_TRUE(ReserveTrackNotes(t, static_cast<int>(notes.size())));
    NoteEvent* list = BlocksOfTrack(t).Notes;
    for (size_t i = 0; i < notes.size(); ++i) {
      std::memset(&list[i], 0, sizeof list[i]);
      list[i].time = static_cast<uint16_t>(notes[i].first);
      list[i].key = static_cast<int16_t>(notes[i].second);
    }
    Track(t).NoteCount = static_cast<int16_t>(notes.size());
  }
  // Plays the song through the engine (which queues its MIDI), then sends it with the test
  // clock from kTrackStart on.
  void PlayAndSend(uint32_t ms) {
    Posted().clear();  // a play before this one ended with the song's end posted
    ASSERT_TRUE(Play());
    MidiPortStartTimes[0] = kTrackStart;
    SetMidiTestClock(kTrackStart);
    TickMidiUntil(kTrackStart + ms);
  }
  static std::vector<MidiEvent> NoteOns(int channel) {
    std::vector<MidiEvent> out;
    for (const MidiEvent& e : RecordingMidiPort::Events(0, 0x90 + channel, 0x90 + channel))
      if (e.data2() > 0) out.push_back(e);
    return out;
  }
  static std::vector<MidiEvent> NoteOffs(int channel) {
    return RecordingMidiPort::Events(0, 0x80 + channel, 0x80 + channel);
  }
};

TEST_F(TrackMidiTest, EveryNoteGoesOutAtTheTimeOfItsBarAndStep) {
  TrackRecord& bass = Bass(0, {{0, 12}, {8, 15}, {20, 19}}, {0, 1, 2});
  Drum(1, "Bass Drum 1.mdf", {0, 16}, {0, 1, 2});
  ASSERT_EQ(bass.MidiChannel, 0);
  ASSERT_EQ(Track(1).MidiChannel, 9);
  PlayAndSend(6500);
  const auto bassOn = NoteOns(0);
  ASSERT_EQ(bassOn.size(), 9u);
  const int steps[3] = {0, 8, 20};
  const int keys[3] = {36, 39, 43};  // row + 24
  for (int bar = 0; bar < 3; ++bar)
    for (int n = 0; n < 3; ++n) {
      const MidiEvent& e = bassOn[bar * 3 + n];
      EXPECT_EQ(e.time - kTrackStart, static_cast<uint32_t>(bar * 2000 + steps[n] * 2000 / 32)) << bar << " " << n;
      EXPECT_EQ(e.data1(), keys[n]);
      EXPECT_EQ(e.data2(), 64);  // the track's velocity, no offset
    }
  // Each note ends one ms before its default length of 1/32 bar (62.5 ms): trunc 62, less 1.
  const auto bassOff = NoteOffs(0);
  ASSERT_EQ(bassOff.size(), 9u);
  EXPECT_EQ(bassOff[0].time - bassOn[0].time, 61u);
  // The kick: the sound file's drum key on channel 10, twice a bar.
  const auto kick = NoteOns(9);
  ASSERT_EQ(kick.size(), 6u);
  for (size_t i = 0; i < kick.size(); ++i) {
    EXPECT_EQ(kick[i].time - kTrackStart, static_cast<uint32_t>(i * 1000));
    EXPECT_EQ(kick[i].data1(), 36);
  }
  EXPECT_EQ(NoteOffs(9).size(), 6u);
  // The sound goes out at the start: program 33 on channel 1 before its first note.
  bool program = false;
  for (const MidiEvent& e : RecordingMidiPort::Events(0, 0xC0, 0xC0)) program |= e.data1() == 33;
  EXPECT_TRUE(program);
}

// A pasted MIDI track comes without the channel of its source: the paste gives it a channel of
// its own at once, so that it plays beside its source without the song being loaded again.
TEST_F(TrackMidiTest, APastedMidiTrackGetsAChannelAndPlays) {
  Bass(0, {{0, 12}}, {0});
  ASSERT_EQ(Track(0).MidiChannel, 0);
  EmptySystemClipboard();
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  TrackSelectFlags[0] = 1;
  ASSERT_EQ(CopySelectionToClipboard(0), 1);
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  TrackSelectFlags[1] = 1;
  PasteClipboard(0);
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  EmptySystemClipboard();
  ASSERT_STREQ(Track(1).FileName, Track(0).FileName);
  EXPECT_EQ(Track(1).MidiPort, 0);
  EXPECT_EQ(Track(1).MidiChannel, 1);
  EXPECT_EQ(Track(0).MidiChannel, 0) << "the source keeps its channel";
  PlayAndSend(1500);
  ASSERT_EQ(NoteOns(0).size(), 1u);
  ASSERT_EQ(NoteOns(1).size(), 1u);
  EXPECT_EQ(NoteOns(1)[0].data1(), NoteOns(0)[0].data1());
}

TEST_F(TrackMidiTest, ATempoChangeMidSongMovesTheNotes) {
  Bass(0, {{0, 12}, {16, 12}}, {0, 1, 2, 3});
  SetTempoCell(2, 6000);  // bars 3 and 4 at 60 BPM: 4,000 ms
  PlayAndSend(13000);
  const auto on = NoteOns(0);
  ASSERT_EQ(on.size(), 8u);
  const uint32_t expected[8] = {0, 1000, 2000, 3000, 4000, 6000, 8000, 10000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(on[i].time - kTrackStart, expected[i]) << i;
}

// A quantise grid of a whole bar (a song file's code above 7) pulls a note by up to half a bar:
// the buffer it lands in still works it out. Step 15 of 32 goes back to the bar's start, at every
// count of buffers a bar.
TEST_F(TrackMidiTest, ANoteQuantisedByAWholeBarIsQueuedWhereItLands) {
  for (int buffers : {1, 2, 4, 8, 16}) {
    RecordingMidiPort::Clear();
    TrackRecord& bass = Bass(0, {{15, 12}}, {0, 1, 2});
    bass.Quantise = 8;
    bass.QuantiseStrength = 127;
    MixBuffersPerBar = static_cast<uint16_t>(buffers);
    PlayAndSend(4500);
    Stop();
    const auto on = NoteOns(0);
    ASSERT_GE(on.size(), 2u) << buffers << " buffers a bar";
    for (int bar = 0; bar < 2; ++bar)
      EXPECT_NEAR(on[static_cast<size_t>(bar)].time - kTrackStart, 2000.0 * bar, 1.0) << buffers << " buffers a bar, bar " << bar;
  }
}

// The track's time offset (ms) and delay (1/128 bar, or 1/96 with the triplet flag) move its
// notes, also across the bar line: a note late in bar 1 moved into bar 2 is sent by bar 2's
// buffers, one early in bar 2 moved back into bar 1 by bar 1's; at every count of buffers a bar.
TEST_F(TrackMidiTest, OffsetAndDelayMoveNotesAlsoAcrossTheBarLine) {
  struct Case {
    int step, offset, delay, triplet;
    uint32_t expected[2];  // the note in bars 1 and 2 (bars of 2,000 ms, 32 steps)
  } cases[] = {
      {0, 100, 0, 0, {100, 2100}},
      {8, 0, 32, 0, {1000, 3000}},      // a quarter bar: 500 ms
      {8, 0, 24, 1, {1000, 3000}},      // a quarter bar on the triplet scale
      {28, 300, 0, 0, {2050, 4050}},    // 1,750 + 300: into the next bar
      {30, 0, 16, 0, {2125, 4125}},     // 1,875 + 250: into the next bar
      {2, -200, 0, 0, {0, 1925}},       // 125 - 200: the first before the start plays at 0
  };
  for (int buffers : {1, 4, 16}) {
    for (const Case& c : cases) {
      RecordingMidiPort::Clear();
      TrackRecord& bass = Bass(0, {{c.step, 12}}, {0, 1, 2});  // bar 3 keeps the song going
      bass.TimingOffset = static_cast<int16_t>(c.offset);
      bass.Delay = static_cast<int16_t>(c.delay);
      bass.TripletDelay = static_cast<int16_t>(c.triplet);
      MixBuffersPerBar = static_cast<uint16_t>(buffers);
      PlayAndSend(5000);
      Stop();
      const auto on = NoteOns(0);
      ASSERT_GE(on.size(), 2u) << buffers << " buffers, step " << c.step << " offset " << c.offset << " delay " << c.delay;
      for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(on[i].time - kTrackStart, c.expected[i], 1.0)
            << buffers << " buffers, step " << c.step << " offset " << c.offset << " delay " << c.delay << ", bar " << i;
    }
  }
}

TEST_F(TrackMidiTest, ANoteIsQueuedByTheBufferItSoundsIn) {
  // Four buffers a bar of 2,000 ms: a note at 1,500 ms belongs to the fourth buffer only.
  Bass(0, {{24, 12}}, {0});
  LayOutRows({0});
  MixBuffersPerBar = 4;
  ASSERT_EQ(OpenMidiOutputs(-1, 1), 1);
  auto queued = [] {
    int n = 0;
    for (const MidiQueueSlot& s : MidiOutPorts.load()[0].queue)
      if (s.due.load() == 1501) n += static_cast<int>(s.count.load());
    return n;
  };
  for (int part = 0; part < 3; ++part) {
    QueueBufferMidi(part);
    EXPECT_EQ(queued(), 0) << part;
  }
  QueueBufferMidi(3);
  EXPECT_EQ(queued(), 1);
}

TEST_F(TrackMidiTest, HalfSpeedPlaysAnOctaveLowerAndTakesTwiceAsLong) {
  Bass(0, {{0, 12}, {16, 12}}, {0});
  HalfSpeedPlayback = 1;
  PlayAndSend(5000);
  HalfSpeedPlayback = 0;
  const auto on = NoteOns(0);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].data1(), 24);
  EXPECT_EQ(on[1].time - kTrackStart, 2000u);
}

// The audio slows by the device rate the half speed maps to: 48 kHz plays at 22,050 Hz, 88.2 kHz
// (not mapped) at its own rate. The note half a bar (1,000 ms of song time) on comes when the
// audio reaches it. (playback rate index, ms from the first note)
class HalfSpeedRateTest : public TrackMidiTest,
                          public ::testing::WithParamInterface<std::pair<int16_t, uint32_t>> {};

TEST_P(HalfSpeedRateTest, HalfSpeedNotesKeepTimeWithTheAudio) {
  const int16_t saved = PlaybackRateIndex;
  PlaybackRateIndex = GetParam().first;
  Bass(0, {{0, 12}, {16, 12}}, {0});
  HalfSpeedPlayback = 1;
  PlayAndSend(5000);
  HalfSpeedPlayback = 0;
  PlaybackRateIndex = saved;
  const auto on = NoteOns(0);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[1].time - on[0].time, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Rates, HalfSpeedRateTest,
                         ::testing::Values(std::make_pair(int16_t{3}, 2000u), std::make_pair(int16_t{4}, 2176u),
                                           std::make_pair(int16_t{5}, 1000u)));

TEST_F(TrackMidiTest, VelocitiesAreClampedAndOnlySilenceGivesZero) {
  MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  struct Case {
    int base, offset, velocity;
  } cases[] = {{64, -64, 0}, {64, 0, 64}, {64, 63, 127}, {100, 63, 127}, {10, -20, 1}, {0, 0, 1}, {1, -1, 1}};
  for (const Case& c : cases) {
    Track(0).Velocity = static_cast<uint8_t>(c.base);
    EXPECT_EQ(ClampNoteVelocity(c.offset, 0), c.velocity) << c.base << " " << c.offset;
  }
  EXPECT_EQ(ScaleControllerLog(0), 0);
  EXPECT_EQ(ScaleControllerExp(64), 64);
  for (int v = -64; v <= 63; ++v) {
    EXPECT_GE(ScaleControllerLog(v), -63);
    EXPECT_LE(ScaleControllerLog(v), 63);
  }
}

// The controller curves through the level law 127 x log10(1 + 9x / 127): the log curve of a
// centred value -64 - trunc(-64 x gain(v + 64) / gain(64)) clamped to -63..63, the exponential
// one trunc(64 x level(v) / level(64)); values worked out from the law, not from the code.
TEST_F(TrackMidiTest, ControllerCurvesFollowTheLevelLaw) {
  const std::pair<int, int> log[] = {{-64, -63}, {-63, -62}, {-32, -20}, {-1, -1}, {0, 0},
                                     {1, 0}, {16, 6}, {32, 12}, {63, 22}};
  for (auto [v, expected] : log) EXPECT_EQ(ScaleControllerLog(v), expected) << v;
  const std::pair<int, int> exp[] = {{0, 0}, {1, 0}, {16, 9}, {32, 22}, {63, 62}, {64, 64}, {65, 65}, {100, 149}, {127, 262}};
  for (auto [v, expected] : exp) EXPECT_EQ(ScaleControllerExp(v), expected) << v;
}

TEST_F(TrackMidiTest, TwoTracksOnOneChannelSwitchTheSoundAtTheBarWhereTheSecondStarts) {
  WriteSound("General Midi/Piano/Acoustic Piano.mdf", "0,-1,-1,-1\r\n");
  TrackRecord& a = Bass(0, {{0, 12}}, {0});
  TrackRecord& b = MakeMidiTrack(1, "General Midi/Piano/Acoustic Piano.mdf");
  b.MidiChannel = a.MidiChannel;  // as an old song may have them
  SetNotes(1, {{0, 12}});
  SetCell(1, 1, 1);
  PlayAndSend(4500);
  std::vector<MidiEvent> programs = RecordingMidiPort::Events(0, 0xC0, 0xC0);
  ASSERT_GE(programs.size(), 2u);
  EXPECT_EQ(programs.front().data1(), 33);
  EXPECT_EQ(programs.back().data1(), 0);
  EXPECT_EQ(programs.back().time - kTrackStart, 2000u);
}

// When the outputs open, a channel that several tracks share starts with the sound of the track
// that plays latest at or before the play range's first bar (the higher track on a tie), else
// with the lowest track that plays later in the range.
TEST_F(TrackMidiTest, ASharedChannelStartsWithTheSoundPlayingWhereTheRangeStarts) {
  WriteSound("General Midi/Piano/Acoustic Piano.mdf", "0,-1,-1,-1\r\n");
  WriteSound("General Midi/Strings/Violin.mdf", "40,-1,-1,-1\r\n");
  struct Case {
    int firstRow;
    std::initializer_list<int> bass, piano, violin;  // the bars each plays
    int program;
  } cases[] = {
      {3, {0}, {2}, {5}, 0},        // the piano played last before bar 3
      {1, {0}, {2}, {5}, 33},       // only the bass played by bar 1
      {2, {2}, {2}, {5}, 0},        // a tie at bar 2: the higher track
      {1, {3}, {4}, {2}, 33},       // none yet: the lowest track playing later
  };
  for (const Case& c : cases) {
    for (int t = 0; t < 3; ++t) ResetTrackRecord(static_cast<int16_t>(t));
    TrackRecord& bass = Bass(0, {{0, 12}}, c.bass);
    TrackRecord& piano = MakeMidiTrack(1, "General Midi/Piano/Acoustic Piano.mdf");
    TrackRecord& violin = MakeMidiTrack(2, "General Midi/Strings/Violin.mdf");
    piano.MidiChannel = violin.MidiChannel = bass.MidiChannel;
    for (int t = 1; t < 3; ++t) {
      SetNotes(t, {{0, 12}});
      for (int bar = 0; bar < 6; ++bar) SetCell(bar, t, 0);
    }
    for (int bar : c.piano) SetCell(bar, 1, 1);
    for (int bar : c.violin) SetCell(bar, 2, 1);
    PlayStartRow = c.firstRow;
    PlayEndRow = 5;
    RecordingMidiPort::Clear();
    ASSERT_EQ(OpenMidiOutputs(-1, 1), 1);
    MidiPortStartTimes[0] = kTrackStart;
    SetMidiTestClock(kTrackStart);
    TickMidiUntil(kTrackStart + 5);
    const auto programs = RecordingMidiPort::Events(0, 0xC0, 0xC0);
    ASSERT_EQ(programs.size(), 1u) << "from bar " << c.firstRow;
    EXPECT_EQ(programs[0].data1(), c.program) << "from bar " << c.firstRow;
    CloseMidiOutputs(0);
    for (int bar = 0; bar < 6; ++bar) SetCell(bar, 0, 0);
  }
}

// Repeats of a "Delay" effect raise key and velocity; a repeat that would leave the MIDI range is
// dropped instead of spilling into the message's other bytes.
TEST_F(TrackMidiTest, RepeatsStayInsideTheMidiRange) {
  AllocateEffectCurveCache();
  Bass(0, {{0, 60}}, {0});  // key 84
  TrackRecord& d = MakeTrack(1, TrackKindEffect);
  std::strcpy(d.Name, "Delay");
  d.SubKind = EffectDelay;
  d.Steps = 33;
  d.Delay = 32;          // a beat
  d.EffectSetting = 4;   // four repeats
  d.Pitch = 24;          // two octaves up each
  SetCell(0, 1, EffectCellValueBase + 127);
  UpdateLastUsedTrack();
  BuildEffectPresenceMap(0);
  PlayAndSend(2500);
  FreeEffectCurveCache();
  const auto on = NoteOns(0);
  ASSERT_GE(on.size(), 2u);
  EXPECT_EQ(on[0].data1(), 84);
  EXPECT_EQ(on[1].data1(), 108);
  EXPECT_EQ(on[1].data2(), 127);  // the velocity doubled, held at 127
  EXPECT_EQ(on[1].time - on[0].time, 500u);
  // 132 and 156 do not exist: nothing lands on their masked values 4 and 28.
  for (const MidiEvent& e : on) EXPECT_GE(e.data1(), 84);
  EXPECT_EQ(on.size(), 2u);
  EXPECT_EQ(NoteOffs(0).size(), 2u);
}

TEST_F(TrackMidiTest, AMidiTrackWithoutAPortIsSwitchedOff) {
  TrackRecord& bass = Bass(0, {{0, 12}}, {0});
  TrackRecord& other = Bass(1, {{0, 12}}, {0});
  other.MidiPort = -1;
  PlayAndSend(2500);
  EXPECT_TRUE(bass.Enabled);
  EXPECT_FALSE(other.Enabled);
}

}  // namespace

// ---- The recording playback's MIDI -----------------------------------------------------------
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "sequencer/recording_playback.h"

namespace corvina_test {

TEST_F(TrackMidiTest, TheRecordingLoopQueuesTheMidiOfTheLoopBarThatPlays) {
  // A bass note at the start of row 1: the loop is rows 1 and 2 after one count-in bar.
  Bass(0, {{0, 12}}, {1});
  MixBuffersPerBar = 1;
  ASSERT_EQ(OpenMidiOutputs(-1, 1), 1);
  ASSERT_EQ(AllocatePlaybackBuffers(4, 16), 1);
  RecordingWithSong = 1;
  RecordingPlayback.firstBar = 1;
  RecordingPlayback.lastBar = 2;
  RecordingPlayback.barCount = 2;
  RecordingPlayback.countIn = 1;
  RecordingPlayback.barsPlayed = 0;
  RecordingPlayback.nextLoopBar = 0;
  SetBarLoopMapping(1, SamplesPerBar(1), 1, 2, 1);
  std::vector<size_t> queued;
  for (int bar = 0; bar < 4; ++bar) {
    FillRecordingOutputSlot(bar % 2);
    OutputSlots[0][bar % 2].bufferIndex.store(-1);
    queued.push_back(QueuedNoteOnKeys(0).size());
  }
  // The count-in is silent; the note plays in the first loop bar of each pass.
  EXPECT_EQ(queued, (std::vector<size_t>{0, 1, 1, 2}));
  FreePlaybackBuffers();
  SetBarLoopMapping(0, 0, 0, 0, 0);
  RecordingWithSong = 0;
  RecordingPlayback.barCount = 0;
}

}  // namespace corvina_test
