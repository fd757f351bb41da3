// A controller turned while the song plays, into an effect track below a MIDI track that takes
// live steps: the message comes in as MIDI input does, the learned track records it as a step at
// the heard position, and the song goes on to send it on the track's channel from there, as the
// controller of the instrument's effect entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "song/song_model.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;
using corvina_test::SetMidiTestClock;
using corvina_test::TickMidiUntil;

constexpr uint32_t kLiveStart = 40000;

class LiveControllerSteps : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
    UseVariableTempo(8);  // 120 BPM: bars of 2,000 ms
    AllocateEffectCurveCache();
    MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf").Volume = 127;  // the effect's value unscaled
    SetNotes(0, {{0, 12}});
    for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
    // Entry 6 of the instrument ("Volume", controller 7) as a step pattern that takes live steps.
    TrackRecord& e = MakeTrack(1, TrackKindEffect);
    e.SubKind = 6;
    e.PatternSource = 2;
    e.PatternResolution = 32;
    for (int t = 0; t < 999; ++t) LearnChannel[t] = LearnedController[t] = -1;
    LearnChannel[1] = 17;  // any channel
    LearnedController[1] = 21;
    ControllerDriftSetting = 0;
    MixBuffersPerBar = 4;
    UpdateLastUsedTrack();
  }
  void TearDown() override {
    Stop();
    LearnChannel[1] = LearnedController[1] = -1;
    FreeEffectCurveCache();
    MidiFixture::TearDown();
  }
};

TEST_F(LiveControllerSteps, ATurnWhilePlayingIsRecordedAndSentFromWhereItWasHeard) {
  ASSERT_TRUE(Start());
  // Play on until a quarter of bar 1 has been heard.
  const int64_t quarter = BarStartSample(1) + SamplesPerBar(1) / 4;
  for (int i = 0; i < 1000 && GetInterpolatedOutputPosition() < quarter; ++i) Step();
  const int64_t heard = GetInterpolatedOutputPosition();
  ASSERT_GE(heard, quarter);
  const int32_t tick = PositionInBar384(heard) / 12 * 12;
  const int row = MapSongBar(PositionToBufferIndex(nullptr, heard) / 4);
  ASSERT_EQ(row, 1);
  // The buffers mixed already keep what they had; the first one mixed after the turn has it.
  const int32_t next = NextMixPosition.load();
  HandleMidiInputMessage(0xB0u | 21u << 8 | 100u << 16);  // controller 21 to 100, channel 1
  EXPECT_EQ(GetStepEntryValue(1, row * 384 + tick), 100) << "the step of the heard position";
  EXPECT_EQ(GetGridCell(1, 1), EffectCellValueBase + 127) << "the bar plays the steps at full depth";
  CommitPendingTrackChanges();
  for (int i = 0; i < 100000 && PostedCount() == 0; ++i) Step();
  ASSERT_GT(PostedCount(), 0) << "the song came to its end";

  MidiPortStartTimes[0] = kLiveStart;
  SetMidiTestClock(kLiveStart);
  TickMidiUntil(kLiveStart + 9000);
  std::vector<uint32_t> sent;  // ms from the start of every volume value 100 on channel 1
  for (const MidiEvent& e : RecordingMidiPort::Events(0, 0xB0, 0xB0))
    if (e.data1() == 7 && e.data2() == 100 && e.time >= kLiveStart) sent.push_back(e.time - kLiveStart);
  ASSERT_EQ(sent.size(), 1u) << "the value goes out once and holds";
  // Bar 1 starts at 2,000 ms and a buffer lasts a quarter bar (500 ms): the value goes out at its
  // step, or at the start of the first buffer the engine mixed after the turn.
  const uint32_t atStep = 2000 + static_cast<uint32_t>(tick) * 2000 / 384;
  EXPECT_EQ(sent[0], std::max<uint32_t>(atStep, static_cast<uint32_t>(next) * 500));
}

}  // namespace
