// The MIDI file preview under Wine: the real "Midi" thread and the multimedia clock, the main
// timer's tick every 50 ms, and the recording port in place of the MIDI device. Every note of the
// file is queued a bar ahead and goes out on the "Midi" thread's first pass at or after the ms its
// bar's tempo gives; how late a loaded machine wakes that thread is printed, not judged.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/app_state.h"
#include "engine/worker_threads.h"
#include "midi/midi_device.h"
#include "midi/midi_file_preview.h"
#include "midi/midi_output.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;

// The "Midi" thread's passes: the time each one began, so that a note can be judged against the
// passes that could have sent it, not against a quiet machine.
constexpr int kMaxPasses = 1 << 16;
uint32_t g_passTimes[kMaxPasses];
std::atomic<int> g_passCount{0};
void TimedMidiPass() {
  const int i = g_passCount.load();
  if (i < kMaxPasses) {
    g_passTimes[i] = MidiNow();
    g_passCount.store(i + 1);
  }
  MidiOutputTick();
}

class MidiPreviewWin : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    timeBeginPeriod(1);
    corvina_test::UseMidiTestClock(false);
    UiThreadId.store(CurrentThreadId());
    WorkerIdleWaitMs = 10000;
    g_passCount.store(0);
    WorkerSteps.midi = TimedMidiPass;
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
  }
  void TearDown() override {
    StopMidiFilePreview();
    StopWorkerThreads();
    ResetWorkerSteps();
    UiThreadId.store(0);
    timeEndPeriod(1);
    MidiFixture::TearDown();
  }
};

// Every note goes out on the first pass of the "Midi" thread at or after the ms its bar's tempo
// gives (never before), and is queued by the first main-timer step after the look-ahead reaches
// its bar. How late a busy machine wakes the threads is reported, not judged.
TEST_F(MidiPreviewWin, EveryNoteArrivesAtTheTimeItsBarsTempoGives) {
  MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
  const std::string path = DataPath("tempo.mid");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, corvina_test::TempoChangeMidiFile()));
  RecordingMidiPort::Clear();
  ASSERT_EQ(PreviewMidiFile(path.c_str()), 1);
  // The file's time 0: the preview port's time base, set as the preview starts.
  const uint32_t start = MidiPortStartTimes[0].load();
  auto due = [](int beat) { return beat < 8 ? beat * 500 : 4000 + (beat - 8) * 1000; };
  // The look-ahead opens a bar's first beat two bars before it, the rest one bar before: bars 0
  // and 1 and the first beat of bar 2 at the start, the rest of bar 2 and the first beat of bar 3
  // once bar 1 is heard (2,000 ms), the rest of bar 3 once bar 2 is (4,000 ms).
  auto opens = [](int beat) { return beat <= 8 ? 0 : beat <= 12 ? 2000 : 4000; };
  std::vector<int> steps{0};  // the main timer's steps, ms from the start; the first in PreviewMidiFile
  std::vector<int> queuedAt(16, -1);
  auto noteQueued = [&] {
    for (int key : corvina_test::QueuedNoteOnKeys(0))
      if (key >= 60 && key < 76 && queuedAt[static_cast<size_t>(key - 60)] < 0)
        queuedAt[static_cast<size_t>(key - 60)] = steps.back();
  };
  noteQueued();
  // The main timer: every 50 ms, for the 12 s the file lasts and a generous while more.
  for (int i = 0; i < 600 && MidiFilePreviewRunning(); ++i) {
    Sleep(50);
    steps.push_back(static_cast<int>(MidiNow() - start));
    PreviewMidiTick();
    noteQueued();
  }
  EXPECT_FALSE(MidiFilePreviewRunning());  // it ends by itself once everything was sent
  StopWorkerThreads();

  std::vector<MidiEvent> ons;
  for (const MidiEvent& e : RecordingMidiPort::Events(0, 0x90, 0x9F))
    if (e.data2()) ons.push_back(e);
  ASSERT_EQ(ons.size(), 16u);
  const int passes = std::min(g_passCount.load(), kMaxPasses);
  std::vector<int> late;
  std::printf("[ midi preview ] beat  due    queued  sent   late  Midi-thread pass before\n");
  for (int beat = 0; beat < 16; ++beat) {
    const MidiEvent& e = ons[static_cast<size_t>(beat)];
    EXPECT_EQ(e.data1(), 60 + beat);  // in order
    const int sent = static_cast<int>(e.time - start);
    // A note sent before the test looked at the queue was queued by the last step before it went.
    int& queued = queuedAt[static_cast<size_t>(beat)];
    for (size_t i = 0; queued < 0 && i < steps.size(); ++i)
      if (i + 1 == steps.size() || steps[i + 1] > sent) queued = steps[i];
    late.push_back(sent - due(beat));
    // Never early: a tempo not followed is whole hundreds of ms off either way.
    EXPECT_GE(sent, due(beat)) << "beat " << beat;
    // Queued by the first step at or after its look-ahead opens.
    int firstStep = -1;
    for (int s : steps)
      if (s >= opens(beat)) {
        firstStep = s;
        break;
      }
    EXPECT_LE(queued, firstStep) << "beat " << beat;
    // Sent by the first pass whose time had come: the pass before the one that sent it began
    // before the note was due.
    int sender = -1;
    for (int i = 0; i < passes; ++i)
      if (static_cast<int32_t>(g_passTimes[i] - e.time) <= 0) sender = i;
    ASSERT_GE(sender, 0) << "beat " << beat;
    const int before = sender > 0 ? static_cast<int>(static_cast<int32_t>(g_passTimes[sender - 1] - start)) : -1;
    EXPECT_LT(before, due(beat)) << "beat " << beat << ": a pass at " << before << " ms let it wait";
    std::printf("[ midi preview ] %4d %6d %6d %6d %+6d %6d\n", beat, due(beat), queued, sent,
                sent - due(beat), before);
  }
  std::vector<int> sorted = late;
  std::sort(sorted.begin(), sorted.end());
  int longestGap = 0, gapEnd = 0;
  for (int i = 1; i < passes; ++i) {
    const int gap = static_cast<int>(g_passTimes[i] - g_passTimes[i - 1]);
    if (gap > longestGap) {
      longestGap = gap;
      gapEnd = static_cast<int>(static_cast<int32_t>(g_passTimes[i] - start));
    }
  }
  std::printf("[ midi preview ] 16 note-ons: median %+d ms, worst %+d ms; %d Midi-thread passes, longest gap %d ms"
              " (ending at %d ms)\n", sorted[8], sorted.back(), passes, longestGap, gapEnd);
}

}  // namespace
