// Recording into a MIDI track: each key played goes out through the track's port at the time it
// was heard, the note-on at the key-down and the note-off at the key-up, on the track's channel
// and at its key; nothing goes out while the input passes the key through to an instrument that
// sounds its own keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "sequencer/note_recording.h"
#include "sequencer/recording_playback.h"
#include "song/song_model.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::RecordingMidiPort;
using corvina_test::SetMidiTestClock;
using corvina_test::TickMidiUntil;

int64_t g_midiHeard = 0;
int64_t MidiHeardNow() { return g_midiHeard; }

constexpr uint32_t kMidiStart = 50000;

class NoteRecordingMidi : public corvina_test::MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
    UseVariableTempo(8);
    MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
    ASSERT_EQ(OpenMidiOutputs(-1, 1), 1);
    RecordingMidiPort::Clear();
    SetRecordingPositionSource(MidiHeardNow);
    // Step entry at the start of the sequence, the playback running.
    BeginRecordingTake();
    NoteRecordingActive = 1;
    NoteRecordingMode = 2;
    NoteRecordingTrack = 0;
    RecordingWithSong = 0;
    RecordingPlayback.running.store(1);
    RecordingPosition = 0;
    MidiPortStartTimes[0] = kMidiStart;
    SetMidiTestClock(kMidiStart);
  }
  void TearDown() override {
    RecordingPlayback.running.store(0);
    NoteRecordingActive = 0;
    NoteRecordingMode = NoteRecordingTrack = -1;
    RecordingPosition = -1;
    ClearRecordedNotes();
    SetRecordingPositionSource(nullptr);
    MidiNoEcho = 0;
    CloseMidiOutputs(0);
    MidiFixture::TearDown();
  }
  static std::vector<MidiEvent> Notes() { return RecordingMidiPort::Events(0, 0x80, 0x9F); }
};

TEST_F(NoteRecordingMidi, AKeyGoesOutThroughTheTracksPortWhenItIsHeard) {
  g_midiHeard = 44100;  // 1,000 ms
  RecordNoteInput(12, 100, 100);
  g_midiHeard = 44100 + 22050;  // held 500 ms
  RecordNoteInput(12, 0, 0);
  TickMidiUntil(kMidiStart + 2000);
  const std::vector<MidiEvent> notes = Notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].status(), 0x90 + Track(0).MidiChannel);
  EXPECT_EQ(notes[0].data1(), 36) << "row 12 + 24";
  EXPECT_EQ(notes[0].data2(), 100);
  EXPECT_EQ(notes[0].time, kMidiStart + 1000);
  EXPECT_EQ(notes[1].status() & 0xF0, 0x80);
  EXPECT_EQ(notes[1].data1(), 36);
  EXPECT_EQ(notes[1].time, kMidiStart + 1500);
  EXPECT_EQ(RecordingBuffer.count, 1) << "and the key is recorded";
}

TEST_F(NoteRecordingMidi, AKeyThatTheInputPassesThroughItselfIsNotSentAgain) {
  MidiNoEcho = 1;
  g_midiHeard = 44100;
  RecordNoteInput(12, 100, 100);
  RecordNoteInput(12, 0, 0);
  TickMidiUntil(kMidiStart + 2000);
  EXPECT_TRUE(Notes().empty());
}

// In step entry no bar goes out to re-anchor the ports: a key frees the slots its port has sent.
TEST_F(NoteRecordingMidi, StepEntryFreesTheSlotsItsPortHasSent) {
  auto sentSlots = [] {
    int sent = 0;
    MidiOutPort* ports = MidiOutPorts.load();
    for (const MidiQueueSlot& slot : ports[0].queue)
      if (slot.due.load() == MidiSlotSent) ++sent;
    return sent;
  };
  g_midiHeard = 44100;
  RecordNoteInput(12, 100, 100);
  TickMidiUntil(kMidiStart + 1200);
  ASSERT_EQ(Notes().size(), 1u);
  ASSERT_EQ(sentSlots(), 1) << "the note-on went out";
  g_midiHeard = 44100 + 22050;
  RecordNoteInput(12, 0, 0);
  EXPECT_EQ(sentSlots(), 0);
  TickMidiUntil(kMidiStart + 2000);
  EXPECT_EQ(Notes().size(), 2u) << "the note-off still goes out";
  // With the song the recording upkeep does it as each bar goes out.
  RecordingWithSong = 1;
  NoteRecordingMode = 0;
  ASSERT_EQ(sentSlots(), 1);
  g_midiHeard = 3 * 44100;
  RecordNoteInput(14, 100, 100);
  EXPECT_EQ(sentSlots(), 1);
  RecordingWithSong = 0;
}

}  // namespace
