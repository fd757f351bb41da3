// The MIDI file preview under Wine: the real "Midi" thread and the multimedia clock, the main
// timer's tick every 50 ms, and the recording port in place of the MIDI device. Every note of the
// file arrives at the ms its bar's tempo gives, one bar queued ahead at a time.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/app_state.h"
#include "engine/worker_threads.h"
#include "midi/midi_file_preview.h"
#include "midi/midi_output.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;

// A format 0 file, 96 ticks a quarter: two bars at 120 BPM (2,000 ms each), then two at 60 BPM
// (4,000 ms); a note on every beat, each an eighth long.
std::string TempoFile() {
  std::vector<uint8_t> t;
  auto delta = [&](uint32_t d) {
    uint8_t b[4];
    int n = 0;
    b[n++] = static_cast<uint8_t>(d & 0x7F);
    while (d >>= 7) b[n++] = static_cast<uint8_t>(0x80 | (d & 0x7F));
    while (n) t.push_back(b[--n]);
  };
  auto tempo = [&](uint32_t us) {
    t.insert(t.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
                       static_cast<uint8_t>(us)});
  };
  delta(0);
  tempo(500000);
  for (int beat = 0; beat < 16; ++beat) {
    if (beat == 8) {  // at the start of bar 3
      delta(48);
      tempo(1000000);
      delta(0);
    } else {
      delta(beat == 0 ? 0 : 48);
    }
    t.insert(t.end(), {0x90, static_cast<uint8_t>(60 + beat), 100});
    delta(48);
    t.insert(t.end(), {0x80, static_cast<uint8_t>(60 + beat), 0});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) + "MTrk";
  for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<char>(t.size() >> s));
  f.append(t.begin(), t.end());
  return f;
}

class MidiPreviewWin : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    timeBeginPeriod(1);
    corvina_test::UseMidiTestClock(false);
    UiThreadId.store(CurrentThreadId());
    WorkerIdleWaitMs = 10000;
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
  }
  void TearDown() override {
    StopMidiFilePreview();
    StopWorkerThreads();
    UiThreadId.store(0);
    timeEndPeriod(1);
    MidiFixture::TearDown();
  }
};

TEST_F(MidiPreviewWin, EveryNoteArrivesAtTheTimeItsBarsTempoGives) {
  MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
  const std::string path = DataPath("tempo.mid");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, TempoFile()));
  RecordingMidiPort::Clear();
  ASSERT_EQ(PreviewMidiFile(path.c_str()), 1);
  // The file's time 0: the preview port's time base, set as the preview starts.
  const uint32_t start = MidiPortStartTimes[0].load();
  // The main timer: every 50 ms, for the 12 s the file lasts and a generous while more.
  for (int i = 0; i < 600 && MidiFilePreviewRunning(); ++i) {
    Sleep(50);
    PreviewMidiTick();
  }
  EXPECT_FALSE(MidiFilePreviewRunning());  // it ends by itself once everything was sent

  std::vector<MidiEvent> ons;
  for (const MidiEvent& e : RecordingMidiPort::Events(0, 0x90, 0x9F))
    if (e.data2()) ons.push_back(e);
  ASSERT_EQ(ons.size(), 16u);
  std::vector<int> errors;
  for (int beat = 0; beat < 16; ++beat) {
    const MidiEvent& e = ons[static_cast<size_t>(beat)];
    EXPECT_EQ(e.data1(), 60 + beat);  // in order
    const int due = beat < 8 ? beat * 500 : 4000 + (beat - 8) * 1000;
    const int error = static_cast<int>(e.time - start) - due;
    errors.push_back(error);
    // Late only by what a busy machine holds the threads back; a tempo not followed is whole
    // hundreds of ms off (the beats of 60 BPM come 500 ms apart at 120).
    EXPECT_GE(error, -2) << "beat " << beat;
    EXPECT_LE(error, 250) << "beat " << beat;
  }
  std::vector<int> sorted = errors;
  std::sort(sorted.begin(), sorted.end());
  std::printf("[ midi preview ] 16 note-ons: median %+d ms, worst %+d ms\n", sorted[8], sorted.back());
  // Most within a few ms: the Midi thread sends every millisecond.
  EXPECT_LE(sorted[8], 5);
}

}  // namespace
