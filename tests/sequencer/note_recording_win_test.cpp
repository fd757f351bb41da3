// Note recording under Wine through the real worker threads and the first waveOut device into
// the session's sound sink: a 2-bar loop at 240 BPM (a bar of 44,100 frames) after a 1-bar
// count-in, in each of the four recording modes. Keys are played at known output positions and
// land at their steps; loop recording keeps only the last pass; step entry moves its position
// on; the sink hears the metronome's clicks on the beats of the count-in and the loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "sequencer/metronome.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/recording_playback.h"
#include "song/song_model.h"
#include "samples/sample_stream.h"
#include "song/undo_history.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/preview_threads_win_fixture.h"
#include "tests/sequencer/recording_win_fixture.h"
#include "tests/support/test_support.h"
#include "ui/toolbar.h"

namespace {

constexpr int kRecRate = 44100;
constexpr int64_t kRecBar = 44100;  // 240 BPM
constexpr double kRecPi = 3.14159265358979323846;

// A click of 20 ms of 1.5 kHz with a sharp start, as a mono WAV file.
std::string ClickWav() {
  std::string data;
  const int frames = kRecRate / 50;
  for (int i = 0; i < frames; ++i) {
    const int v = static_cast<int>(20000 * std::cos(2 * kRecPi * 1500.0 * i / kRecRate) * std::exp(-i / 300.0));
    data.push_back(static_cast<char>(v & 0xFF));
    data.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  std::string w = "RIFF";
  auto u32 = [&w](uint32_t v) {
    for (int k = 0; k < 4; ++k) w.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  auto u16 = [&w](uint32_t v) {
    for (int k = 0; k < 2; ++k) w.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  u32(static_cast<uint32_t>(36 + data.size()));
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(kRecRate);
  u32(kRecRate * 2);
  u16(2);
  u16(16);
  w += "data";
  u32(static_cast<uint32_t>(data.size()));
  return w + data;
}

class NoteRecordingWine : public corvina_test::RecordingWineFixture {
 protected:
  void SetUp() override {
    RecordingWineFixture::SetUp();
    RecordedTrack(1);  // a MIDI track: the loop itself is silent
    LoopFirstTwoBars();
    const std::string click = folder_.File("click.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(click, ClickWav()));
    WriteProfileText(SettingsFilePath, "Defaults", "Metronome", click.c_str());
    FreeMetronomeSounds();
    MetronomeOn = 1;
    IntroSetting = 1;
    MetronomeLevelSetting = 2;
    RecordingChoice[1] = 4;  // "1/16"
  }
  void TearDown() override {
    StopNoteRecordingMode();
    FreeMetronomeSounds();
    MetronomeOn = 0;
    IntroSetting = 0;
    SelectionFirstBar = SelectionLastBar = -1;
    NoteWindowTrack = -1;
    RecordingChoice[1] = 0;
    ClearUndoHistory();
    RecordingWineFixture::TearDown();
  }
  static bool RunUntil(int64_t frame) { return corvina_test::FeedRecordingUntil(frame); }
  // A key pressed at a frame of the output and released a sixteenth later.
  static void PlayAt(int key, int64_t frame) { corvina_test::HoldRecordedKey(key, frame, frame + kRecBar / 16); }
  using Taken = std::tuple<int, int>;
  static std::vector<Taken> Take() {
    std::vector<Taken> out;
    for (int i = 0; i < RecordingBuffer.count; ++i) out.emplace_back(RecordingBuffer.notes[i].time, RecordingBuffer.notes[i].key);
    return out;
  }
  corvina_test::TempFolder folder_;
};

// The onsets of the clicks (frames): a sample above a third of the click's level after 50 ms of
// quiet.
std::vector<int64_t> ClickOnsets(const std::string& path) {
  const std::string bytes = corvina_test::ReadWholeFile(path);
  std::vector<int64_t> onsets;
  int64_t quiet = kRecRate;
  for (size_t f = 0; f + 3 < bytes.size(); f += 4) {
    const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[f]) | (static_cast<uint8_t>(bytes[f + 1]) << 8));
    if (std::abs(v) > 3000) {
      if (quiet >= kRecRate / 20) onsets.push_back(static_cast<int64_t>(f / 4));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return onsets;
}

TEST_F(NoteRecordingWine, LoopRecordingKeepsTheLastPassAndTheSinkHearsTheBeats) {
  std::string why;
  const bool capturing = corvina_testkit::SinkCapture::Available(&why);
  const std::string pcm = folder_.File("heard.pcm");
  corvina_testkit::SinkCapture capture;
  if (capturing) ASSERT_TRUE(capture.Start(pcm)) << capture.error();
  NoteWindowRecordingButton(0);  // the recording button of the note window
  ASSERT_EQ(NoteRecordingActive, 1) << (Messages().empty() ? "" : Messages()[0]);
  ASSERT_EQ(RecordingPlayback.running.load(), 1);
  ASSERT_TRUE(MetronomeClicks.loaded);
  // The first pass: beat 1 of the loop and beat 3 of its second bar.
  PlayAt(36, kRecBar);
  PlayAt(38, 2 * kRecBar + kRecBar / 2);
  EXPECT_EQ(Take(), (std::vector<Taken>{{0, 36}, {48, 38}}));
  // The second pass: each new note drops the notes played a loop or more before it.
  PlayAt(40, 3 * kRecBar + kRecBar / 4);
  EXPECT_EQ(Take(), (std::vector<Taken>{{48, 38}, {8, 40}}));
  PlayAt(42, 4 * kRecBar + kRecBar / 2);
  EXPECT_EQ(Take(), (std::vector<Taken>{{8, 40}, {48, 42}}));
  ASSERT_TRUE(RunUntil(5 * kRecBar));
  StopNoteRecordingMode();
  ASSERT_EQ(Track(0).NoteCount, 2);
  EXPECT_EQ(Notes(0)[0].time, 8);
  EXPECT_EQ(Notes(0)[1].time, 48);
  if (!capturing) GTEST_SKIP() << why;
  ASSERT_TRUE(capture.Stop(0.3)) << capture.error();
  // The count-in and two passes of the loop: a click on every beat, a beat (11,025 frames) apart
  // to within a millisecond inside each bar. From one bar's buffer to the next the device may
  // fall behind on a loaded machine (the sound server's underrun): never early, and late by less
  // than a fifth of a second.
  const std::vector<int64_t> onsets = ClickOnsets(pcm);
  ASSERT_GE(onsets.size(), 16u);
  for (size_t i = 1; i < 16; ++i) {
    const int64_t apart = onsets[i] - onsets[i - 1];
    if (i % 4 != 0) {
      EXPECT_NEAR(apart, kRecBar / 4, kRecRate / 1000) << i;
    } else {
      EXPECT_GE(apart, kRecBar / 4 - kRecRate / 1000) << i;
      EXPECT_LT(apart, kRecBar / 4 + kRecRate / 5) << i;
    }
  }
}

// A mono WAV of one bar whose first 50 ms are a 1 kHz tone, the rest silence.
std::string BurstBarWav() {
  std::string data;
  for (int i = 0; i < kRecBar; ++i) {
    const int v = i < kRecRate / 20 ? static_cast<int>(16000 * std::sin(2 * kRecPi * 1000.0 * i / kRecRate)) : 0;
    data.push_back(static_cast<char>(v & 0xFF));
    data.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  std::string w = ClickWav();
  w.resize(44);  // the same header, another length
  const uint32_t bytes = static_cast<uint32_t>(data.size());
  for (int k = 0; k < 4; ++k) {
    w[4 + k] = static_cast<char>(((36 + bytes) >> (8 * k)) & 0xFF);
    w[40 + k] = static_cast<char>((bytes >> (8 * k)) & 0xFF);
  }
  return w + data;
}

TEST_F(NoteRecordingWine, TheSinkHearsTheSelectedBarsLoopAfterTheCountIn) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  // A sample track that sounds at the start of the loop's first bar only.
  SetSampleProbeHook(nullptr);
  const std::string burst = folder_.File("burst.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(burst, BurstBarWav()));
  TrackRecord& s = MakeTrack(1, 0, burst.c_str());
  s.Volume = 100;
  s.Velocity = 64;
  s.Steps = 33;
  s.LengthInBars = 1;
  s.NoteLengthInSteps = 1;
  int tempo = 0;
  s.LengthFactor = ProbeTrackSample(&s, 1, 0, &tempo);
  s.SoundLength = 1000;
  SongHead.HighestUsedTrack = 1;
  GridRow(0)[1] = 1;
  // Silent clicks: the count-in is heard as silence.
  const std::string silent = folder_.File("silent.wav");
  std::string quietClick = ClickWav();
  std::fill(quietClick.begin() + 44, quietClick.end(), '\0');
  ASSERT_TRUE(corvina_test::WriteWholeFile(silent, quietClick));
  WriteProfileText(SettingsFilePath, "Defaults", "Metronome", silent.c_str());
  MetronomeOn = 0;
  const std::string pcm = folder_.File("loop.pcm");
  corvina_testkit::SinkCapture capture;
  ASSERT_TRUE(capture.Start(pcm)) << capture.error();
  NoteWindowRecordingButton(0);
  ASSERT_EQ(NoteRecordingActive, 1);
  ASSERT_TRUE(RunUntil(5 * kRecBar + kRecBar / 2));
  StopNoteRecordingMode();
  ASSERT_TRUE(capture.Stop(0.3)) << capture.error();
  // The burst starts each pass of the loop, two bars apart.
  const std::string bytes = corvina_test::ReadWholeFile(pcm);
  std::vector<int64_t> bursts;
  int64_t quiet = kRecRate;
  for (size_t f = 0; f + 3 < bytes.size(); f += 4) {
    const int v = std::abs(static_cast<int16_t>(static_cast<uint8_t>(bytes[f]) | (static_cast<uint8_t>(bytes[f + 1]) << 8)));
    if (v > 1500) {
      if (quiet >= kRecRate / 5) bursts.push_back(static_cast<int64_t>(f / 4));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  ASSERT_GE(bursts.size(), 2u);
  EXPECT_GE(bursts[1] - bursts[0], 2 * kRecBar - kRecRate / 1000);
  EXPECT_LT(bursts[1] - bursts[0], 2 * kRecBar + kRecRate / 5);
}

TEST_F(NoteRecordingWine, RealtimeRecordingRunsOnPastTheLoop) {
  NoteWindowRecordingButton(1);  // the recording button of the note window
  ASSERT_EQ(NoteRecordingActive, 1);
  PlayAt(36, kRecBar + kRecBar / 2);           // the first note: loop bar 0, beat 3
  PlayAt(38, 3 * kRecBar + kRecBar / 4);       // the loop wrapped: sequence bar 2, beat 2
  EXPECT_EQ(Take(), (std::vector<Taken>{{16, 36}, {72, 38}}));
}

TEST_F(NoteRecordingWine, StepEntryMovesOnWithEveryStep) {
  RecordingChoice[0] = 6;  // "1/4": 8 steps
  NoteWindowRecordingButton(2);  // the recording button of the note window
  ASSERT_EQ(NoteRecordingActive, 1);
  ASSERT_EQ(RecordingPlayback.running.load(), 1);
  EXPECT_EQ(RecordingWithSong, 0);
  for (int key : {36, 38, 40}) {
    RecordNoteInput(key, 100, 100);
    RecordNoteInput(key, 0, 0);
  }
  EXPECT_EQ(Take(), (std::vector<Taken>{{0, 36}, {8, 38}, {16, 40}}));
  EXPECT_EQ(RecordingPosition, 24);
  RecordingChoice[0] = 4;
}

TEST_F(NoteRecordingWine, TheRealtimePreviewRecordsNothingAndHasNoCountIn) {
  NoteWindowRecordingButton(15);  // the recording button of the note window
  ASSERT_EQ(NoteRecordingActive, 1);
  EXPECT_EQ(RecordingPlayback.countIn, 0);
  PlayAt(36, kRecBar / 2);
  EXPECT_EQ(RecordingBuffer.count, 0);
}

}  // namespace
