// The recording loop with a fake input: the input sets' layout, the sample kernels, free takes of
// a minute written faster than real time, Rewind, AutoCue, Song Sync, the re-entry guard, and
// takes that cannot be created or written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <csignal>
#endif

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/transport.h"
#include "base/preferences.h"
#include "engine/audio_recording.h"
#include "engine/bar_engine.h"
#include "engine/recording_window.h"
#include "engine/take_names.h"
#include "engine/transport_timing.h"
#include "song/song_model.h"
#include "songview/song_view.h"
#include "tests/engine/recording_fixture.h"

namespace corvina_test {
namespace recording_loop {

TEST(RecordInputLayout, HeadersSplitABarIntoThirtyTwo) {
  struct Case {
    int bits;
    int64_t frames;
    int64_t bar;
    uint32_t header, last;
  } cases[] = {
      {16, 44100, 176400, 5512, 5528},  // 1,378 frames a header, the rest in the last
      {8, 44100, 88200, 2756, 2764},
      {24, 48000, 288000, 9000, 9000},
      {32, 88200, 705600, 22048, 22112},
  };
  for (const Case& c : cases) {
    const InputSetLayout l = ComputeInputSetLayout(c.bits, c.frames);
    EXPECT_EQ(l.barBytes, c.bar) << c.bits;
    EXPECT_EQ(l.headerBytes, c.header) << c.bits;
    EXPECT_EQ(l.lastHeaderBytes, c.last) << c.bits;
    EXPECT_EQ(l.headerBytes % static_cast<uint32_t>(l.bytesPerFrame), 0u);
  }
}

TEST(RecordSampleKernels, PeaksOnTheSixteenBitScale) {
  const uint8_t eight[] = {128 + 10, 128 - 20, 128 + 5, 255};
  int32_t l = 0, r = 0;
  MeasurePeaks(eight, sizeof eight, 8, false, &l, &r);
  EXPECT_EQ(l, 10 * 256);
  EXPECT_EQ(r, 127 * 256);
  const int16_t sixteen[] = {-300, 20, 1000, -5};
  MeasurePeaks(reinterpret_cast<const uint8_t*>(sixteen), sizeof sixteen, 16, false, &l, &r);
  EXPECT_EQ(l, 1000);
  EXPECT_EQ(r, 20);
  const uint8_t twentyFour[] = {0xFF, 0x34, 0x12, 0x00, 0x00, 0x80};  // 0x1234.., -32768
  MeasurePeaks(twentyFour, sizeof twentyFour, 24, false, &l, &r);
  EXPECT_EQ(l, 0x1234);
  EXPECT_EQ(r, -32768);
  const float floats[] = {0.5f, -0.25f};
  MeasurePeaks(reinterpret_cast<const uint8_t*>(floats), sizeof floats, 32, true, &l, &r);
  EXPECT_EQ(l, 16384);
  EXPECT_EQ(r, -8192);
  const int32_t ints[] = {0x7FFF0000, static_cast<int32_t>(0x80000000u)};
  MeasurePeaks(reinterpret_cast<const uint8_t*>(ints), sizeof ints, 32, false, &l, &r);
  EXPECT_EQ(l, 32767);
  EXPECT_EQ(r, -32768);
}

TEST(RecordSampleKernels, ModesRearrangeTheFrames) {
  const int16_t frames[] = {100, 300, -100, -301, 7, 9};
  struct Case {
    int mode;
    bool monoInputs;
    std::vector<int16_t> out;
  } cases[] = {
      {InputModeStereo, false, {100, 300, -100, -301, 7, 9}},
      {InputModeMonoLR, false, {200, -200, 8}},
      {InputModeMonoL, false, {100, -100, 7}},
      {InputModeMonoR, false, {300, -301, 9}},
      {InputModeStereo, true, {100, -100, 7, 300, -301, 9}},  // left samples, then right
  };
  for (const Case& c : cases) {
    int16_t buffer[6];
    int16_t scratch[6];
    std::memcpy(buffer, frames, sizeof frames);
    uint32_t bytes = sizeof frames;
    ConvertRecordedFrames(reinterpret_cast<uint8_t*>(buffer), &bytes, 16, false, c.mode, c.monoInputs,
                          reinterpret_cast<uint8_t*>(scratch));
    ASSERT_EQ(bytes, c.out.size() * 2) << c.mode;
    EXPECT_EQ(std::vector<int16_t>(buffer, buffer + c.out.size()), c.out) << c.mode << c.monoInputs;
  }
  float stereo[] = {0.5f, 0.25f};
  uint32_t bytes = sizeof stereo;
  ConvertRecordedFrames(reinterpret_cast<uint8_t*>(stereo), &bytes, 32, true, InputModeMonoLR, false, nullptr);
  EXPECT_EQ(bytes, 4u);
  EXPECT_FLOAT_EQ(stereo[0], 0.375f);
}

class RecordingLoopTest : public RecordingFixture {};

// A free take of a minute, its bars delivered faster than real time: every frame lands once, in
// order, and the last part bar is kept.
TEST_F(RecordingLoopTest, AMinuteOfFreeRecordingHasNoGapOrRepeat) {
  NameTake(0, 0, "Vocal7.wav");
  ASSERT_TRUE(StartRecording());
  EXPECT_STREQ(RecordingTitle, "Recording Vocal7.wav");
  RecordBars(60);
  FakeRecordInput::Deliver(0, 1000);
  StopRecordingTake();
  EXPECT_EQ(FakeRecordInput::Dropped(0), 0);
  EXPECT_EQ(std::string(RecordingTitle), "Finished Vocal7.wav");
  const TakeFile take = ReadTakeFile(Path("Vocal7.wav"));
  ASSERT_TRUE(take.ok);
  EXPECT_EQ(take.channels, 2);
  EXPECT_EQ(take.bits, 16);
  EXPECT_EQ(take.rate, 44100u);
  ASSERT_EQ(take.Frames(), 60 * 44100 + 1000);
  int64_t wrong = 0;
  for (int64_t f = 0; f < take.Frames(); ++f)
    if (take.Sample16(f, 0) != RampSignal(f, 0) || take.Sample16(f, 1) != RampSignal(f, 1)) ++wrong;
  EXPECT_EQ(wrong, 0);
  // The window is back to monitoring, and the next take gets the next name.
  EXPECT_EQ(CurrentRecordActivity(), RecordMonitoring);
  EXPECT_TRUE(Shown().empty());
}

// A step that comes late finds both bars filled: the device had nothing left to fill, which is
// counted; a step in time counts nothing.
TEST_F(RecordingLoopTest, AStepThatComesTooLateCountsAnOverrun) {
  NameTake(0, 0, "Late.wav");
  ASSERT_TRUE(StartRecording());
  RecordBars(3);
  EXPECT_EQ(RecordInputOverruns(), 0);
  FakeRecordInput::Deliver(0, 2 * 44100);
  RecordStepIfRunning();
  EXPECT_EQ(RecordInputOverruns(), 1);
  FakeRecordInput::Deliver(0, 44100);  // the set given back takes the next bar
  EXPECT_EQ(FakeRecordInput::Dropped(0), 0);
  RecordStepIfRunning();
  StopRecordingTake();
}

// The ASIO input path hands its bytes over in pieces of any size: they fill the queued headers
// oldest first, and nothing is taken while the sets are being rearranged.
TEST_F(RecordingLoopTest, HandedOverBytesFillTheHeadersInOrder) {
  NameTake(0, 0, "Handed.wav");
  ASSERT_TRUE(StartRecording());
  std::vector<int16_t> frames(2 * 44100 * 2);
  for (size_t f = 0; f < frames.size() / 2; ++f) {
    frames[f * 2] = RampSignal(static_cast<int64_t>(f), 0);
    frames[f * 2 + 1] = RampSignal(static_cast<int64_t>(f), 1);
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frames.data());
  const uint32_t total = static_cast<uint32_t>(frames.size() * 2);
  RecordSetupInProgress = 1;
  FillAsioInputHeader(0, bytes, 4000);  // left alone
  RecordSetupInProgress = 0;
  for (uint32_t at = 0; at < total; at += 1024) {
    FillAsioInputHeader(0, bytes + at, total - at < 1024 ? total - at : 1024);
    RecordStepIfRunning();
  }
  RecordStepIfRunning();
  StopRecordingTake();
  const TakeFile take = ReadTakeFile(Path("Handed.wav"));
  ASSERT_EQ(take.Frames(), 2 * 44100);
  int64_t wrong = 0;
  for (int64_t f = 0; f < take.Frames(); ++f) wrong += take.Sample16(f, 0) != RampSignal(f, 0);
  EXPECT_EQ(wrong, 0);
}

TEST_F(RecordingLoopTest, MonoModesWriteOneChannelTakes) {
  MonoInputs = 1;
  InputModeTable[0][0] = InputChannelOff;
  InputModeTable[0][1] = InputChannelOn;
  NameTake(0, 0, "L.wav");
  NameTake(0, 1, "R.wav");
  ASSERT_TRUE(StartRecording());
  RecordBars(2);
  StopRecordingTake();
  EXPECT_FALSE(FileExists(Path("L.wav").c_str()));
  const TakeFile right = ReadTakeFile(Path("R.wav"));
  ASSERT_TRUE(right.ok);
  EXPECT_EQ(right.channels, 1);
  ASSERT_EQ(right.Frames(), 2 * 44100);
  EXPECT_EQ(right.Sample16(5, 0), RampSignal(5, 1));
  EXPECT_EQ(right.Sample16(50000, 0), RampSignal(50000, 1));
}

TEST_F(RecordingLoopTest, ADeviceSetOffGetsNoFile) {
  InputSlotsInUse = 2;
  AudioDevices.DeviceIn[1] = 1;
  InputModeTable[1][0] = InputModeOff;
  NameTake(0, 0, "one.wav");
  NameTake(1, 0, "two.wav");
  ASSERT_TRUE(StartRecording());
  RecordBars(1);
  StopRecordingTake();
  EXPECT_EQ(ReadTakeFile(Path("one.wav")).Frames(), 44100);
  EXPECT_FALSE(FileExists(Path("two.wav").c_str()));
}

// Rewind "10 secs": monitoring keeps the last ten bars, and Record writes them first, oldest
// first, then the live input.
TEST_F(RecordingLoopTest, RewindKeepsTheSecondsBeforeTheButton) {
  ChooseRewindSeconds(10);
  EXPECT_EQ(RewindBufferCount, 10);
  ASSERT_TRUE(StartMonitoring());
  RecordBars(12);
  EXPECT_EQ(RewindRingFull, 1);
  FakeRecordInput::Deliver(0, 500);  // the bar in progress when the button is pressed
  NameTake(0, 0, "Rewind.wav");
  PressRecordButton();
  ASSERT_EQ(CurrentRecordActivity(), RecordFree);
  const int64_t live = FakeRecordInput::Delivered(0);
  RecordBars(2);
  PressRecordButton();
  const TakeFile take = ReadTakeFile(Path("Rewind.wav"));
  ASSERT_TRUE(take.ok);
  ASSERT_EQ(take.Frames(), 12 * 44100);
  // Bars 2..11 of the monitoring, then the live bars.
  EXPECT_EQ(take.Sample16(0, 0), RampSignal(2 * 44100, 0));
  EXPECT_EQ(take.Sample16(10 * 44100 - 1, 0), RampSignal(12 * 44100 - 1, 0));
  EXPECT_EQ(take.Sample16(10 * 44100, 0), RampSignal(live, 0));
  EXPECT_EQ(take.Sample16(12 * 44100 - 1, 0), RampSignal(live + 2 * 44100 - 1, 0));
}

// A new bar selection restarts monitoring, and leaves a take that runs alone.
TEST_F(RecordingLoopTest, ASelectionChangeRestartsOnlyMonitoring) {
  ASSERT_TRUE(StartMonitoring());
  RecordBars(1);
  ASSERT_EQ(FakeRecordInput::Opens(), 1);
  SelectBars(1, 2);
  EXPECT_EQ(CurrentRecordActivity(), RecordMonitoring);
  EXPECT_EQ(FakeRecordInput::Opens(), 2);
  EXPECT_EQ(FakeRecordInput::Queued(0), 2 * InputHeaderCount);  // both sets queued afresh
  EndMonitoring();
  NameTake(0, 0, "Kept.wav");
  ASSERT_TRUE(StartRecording());
  RecordBars(2);
  const int opens = FakeRecordInput::Opens();
  SelectBars(0, 1);
  EXPECT_EQ(CurrentRecordActivity(), RecordFree);
  EXPECT_EQ(FakeRecordInput::Opens(), opens);
  RecordBars(1);
  StopRecordingTake();
  EXPECT_EQ(ReadTakeFile(Path("Kept.wav")).Frames(), 3 * 44100);
}

TEST_F(RecordingLoopTest, RewindExcludesSongSyncAndAutoCue) {
  SongSyncOption = 1;
  AutoCueOption = 1;
  ChooseRewindSeconds(2);
  EXPECT_EQ(RewindBufferCount, 2);
  EXPECT_EQ(SongSyncOption.load(), 0);
  EXPECT_EQ(AutoCueOption, 0);
  ToggleAutoCue();
  EXPECT_EQ(AutoCueOption, 1);
  EXPECT_EQ(RewindBufferCount, 0);
  ChooseRewindSeconds(30);
  ToggleSongSync();
  EXPECT_EQ(SongSyncOption.load(), 1);
  EXPECT_EQ(RewindBufferCount, 0);
  EXPECT_EQ(RewindCountForSeconds(2, 44100, 88200), 1);  // never 0 for a time that is not Off
  EXPECT_EQ(RewindCountForSeconds(0, 44100, 44100), 0);
}

// AutoCue: a background of +-100 sets the threshold to 200; a take starts after the first frame
// above it and ends when more than half a second of a bar is silent; the next sound opens the
// next take under the next name.
namespace autocue {
int64_t g_firstSound = 0, g_soundEnd = 0, g_secondSound = 0, g_secondEnd = 0;
int16_t Signal(int64_t frame, int) {
  const bool sound = (frame >= g_firstSound && frame < g_soundEnd) || (frame >= g_secondSound && frame < g_secondEnd);
  if (sound) return static_cast<int16_t>(5000 + frame % 1000);
  return static_cast<int16_t>(frame % 2 ? 100 : -100);
}
}  // namespace autocue

TEST_F(RecordingLoopTest, AutoCueStartsOnSoundAndEndsOnSilence) {
  AutoCueOption = 1;
  // The detection bar comes first (frames 0..44099), then the recording's bars. Each sound ends
  // early enough in its bar that the rest of that bar is more than half a second of silence.
  autocue::g_firstSound = 3 * 44100 + 30000;
  autocue::g_soundEnd = 4 * 44100 + 10000;
  autocue::g_secondSound = 7 * 44100 + 10000;
  autocue::g_secondEnd = 7 * 44100 + 15000;
  FakeRecordInput::SetSignal(0, autocue::Signal);
  FakeRecordInput::DeliverOnStart(44100);
  NameTake(0, 0, "Vocal(09).wav");
  PressRecordButton();
  EXPECT_EQ(BackgroundThreshold[0], 200);
  FakeRecordInput::DeliverOnStart(0);
  ASSERT_EQ(CurrentRecordActivity(), RecordWaiting);
  EXPECT_EQ(std::string(RecordingTitle), "Waiting to record Vocal(09).wav");
  RecordBars(2);
  EXPECT_FALSE(FileExists(Path("Vocal(09).wav").c_str()));
  RecordBars(3);  // the sound and its end
  RecordBars(4);  // the second sound and its end
  PressRecordButton();
  const TakeFile first = ReadTakeFile(Path("Vocal(09).wav"));
  ASSERT_TRUE(first.ok);
  const int64_t firstStart = autocue::g_firstSound + 1;
  ASSERT_EQ(first.Frames(), autocue::g_soundEnd - firstStart);
  EXPECT_EQ(first.Sample16(0, 0), autocue::Signal(firstStart, 0));
  EXPECT_EQ(first.Sample16(first.Frames() - 1, 0), autocue::Signal(autocue::g_soundEnd - 1, 0));
  const TakeFile second = ReadTakeFile(Path("Vocal(10).wav"));
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.Frames(), autocue::g_secondEnd - autocue::g_secondSound - 1);
  EXPECT_EQ(second.Sample16(0, 0), autocue::Signal(autocue::g_secondSound + 1, 0));
  // Stopped while waiting for a third sound: nothing more was recorded.
  EXPECT_EQ(std::string(RecordingTitle), "Cancelled Vocal(10).wav");
}

TEST_F(RecordingLoopTest, AutoCueWithoutSoundIsCancelled) {
  AutoCueOption = 1;
  FakeRecordInput::SetSignal(0, [](int64_t, int) { return static_cast<int16_t>(50); });
  FakeRecordInput::DeliverOnStart(44100);
  NameTake(0, 0, "Quiet.wav");
  PressRecordButton();
  FakeRecordInput::DeliverOnStart(0);
  RecordBars(3);
  PressRecordButton();
  EXPECT_FALSE(FileExists(Path("Quiet.wav").c_str()));
  EXPECT_EQ(std::string(RecordingTitle), "Cancelled Quiet.wav");
}

// Song Sync: the take starts with the first bar of the range after the two count-in bars and
// ends with the song.
TEST_F(RecordingLoopTest, SongSyncLeavesOutTheCountInAndEndsWithTheSong) {
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Constant(88200, 1000.0f));
  for (int row = 0; row < 3; ++row) SetCell(row, 0, 1);
  AudioIntro = 2;
  SongSyncOption = 1;
  NameTake(0, 0, "Sync.wav");
  ASSERT_TRUE(StartRecording());
  ASSERT_EQ(IsPlaying.load(), 1);
  ASSERT_TRUE(IsSyncedRecordingArmed());
  const int64_t bar = RecordFramesPerBar();
  ASSERT_EQ(bar, 88200);  // a bar at 120 BPM
  RecordBars(8, bar);
  EXPECT_EQ(RecordStepIfRunning(), 1);  // every set is idle once the song's bars are in
  StopPlay(0);
  EXPECT_EQ(RecordingArmed.load(), 0);
  EXPECT_EQ(CurrentRecordActivity(), RecordMonitoring);
  const TakeFile take = ReadTakeFile(Path("Sync.wav"));
  ASSERT_TRUE(take.ok);
  const int64_t songBars = PlayEndRow.load() - PlayStartRow.load() + 1;
  ASSERT_EQ(take.Frames(), songBars * bar);
  EXPECT_EQ(take.Sample16(0, 0), RampSignal(2 * bar, 0));
  EXPECT_EQ(take.Sample16(take.Frames() - 1, 0), RampSignal((2 + songBars) * bar - 1, 0));

  // Added to the song, the take lands on a new sample track starting at the range's first bar.
  const int track = AddTakeToSong(0, 0);
  ASSERT_GE(track, 1);
  EXPECT_EQ(Track(track).Kind, 0);
  EXPECT_STREQ(Track(track).FileName, Path("Sync.wav").c_str());
  EXPECT_EQ(GridRow(0)[track], 1);
}

// Started and stopped with the Record button from the cursor's bar: the take holds the range's
// bars after the count-in and lands in the cell of the bar it began at; the window monitors again.
TEST_F(RecordingLoopTest, SongSyncFromALaterBarLandsInItsCell) {
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Constant(88200, 1000.0f));
  for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
  AudioIntro = 1;
  SongSyncOption = 1;
  SetCurrentBar(2);
  NameTake(0, 0, "Later.wav");
  PressRecordButton();
  ASSERT_EQ(IsPlaying.load(), 1);
  ASSERT_EQ(PlayStartRow.load(), 2);
  const int64_t bar = RecordFramesPerBar();
  const int64_t songBars = PlayEndRow.load() - PlayStartRow.load() + 1;
  RecordBars(static_cast<int>(songBars) + 1, bar);
  PressRecordButton();
  EXPECT_EQ(IsPlaying.load(), 0);
  EXPECT_EQ(CurrentRecordActivity(), RecordMonitoring);
  const TakeFile take = ReadTakeFile(Path("Later.wav"));
  ASSERT_EQ(take.Frames(), songBars * bar);
  EXPECT_EQ(take.Sample16(0, 0), RampSignal(bar, 0));
  const int track = AddTakeToSong(0, 0);
  ASSERT_GE(track, 1);
  EXPECT_EQ(GridRow(2)[track], 1);
  EXPECT_EQ(GridRow(1)[track], 0);
}

// The step called from two threads at once (the timer and the Mixer thread) runs only once.
namespace guard {
std::atomic<int> g_inside{0};
std::atomic<bool> g_release{false};
std::atomic<int> g_otherResult{-1};
std::atomic<int> g_collectsSeen{0};
void Hold() {
  if (g_inside.fetch_add(1) == 0) {
    std::thread other([] {
      const int before = FakeRecordInput::Collects();
      g_otherResult = RecordStep();
      g_collectsSeen = FakeRecordInput::Collects() - before;
    });
    other.join();
  }
}
}  // namespace guard

TEST_F(RecordingLoopTest, TheStepRunsOnceWhenCalledTwiceAtOnce) {
  NameTake(0, 0, "Guard.wav");
  ASSERT_TRUE(StartRecording());
  guard::g_inside = 0;
  FakeRecordInput::SetCollectHook(guard::Hold);
  RecordStep();
  FakeRecordInput::SetCollectHook(nullptr);
  EXPECT_EQ(guard::g_otherResult.load(), 0);
  EXPECT_EQ(guard::g_collectsSeen.load(), 0);  // the other step looked at no header
}

TEST_F(RecordingLoopTest, AnInputThatCannotOpenEndsTheStartAndClosesTheTake) {
  FakeRecordInput::RefuseOpen(true);
  NameTake(0, 0, "Never.wav");
  EXPECT_FALSE(StartRecording());
  EXPECT_EQ(CurrentRecordActivity(), RecordIdle);
  const TakeFile take = ReadTakeFile(Path("Never.wav"));
  EXPECT_TRUE(take.ok);
  EXPECT_EQ(take.Frames(), 0);
}

#ifndef _WIN32
// A disk that fills up during the take: the message names the take, the bars written before are
// kept in a complete file, and the window goes back to monitoring.
TEST_F(RecordingLoopTest, AFullDiskKeepsWhatWasRecorded) {
  NameTake(0, 0, "Full.wav");
  ASSERT_TRUE(StartRecording());
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = was;
  small.rlim_cur = 46 + 3 * 176400 + 1000;  // room for three bars and a little
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  RecordBars(6);
  setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, previous);
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Path("Full.wav") + ": Error writing to file");
  EXPECT_EQ(CurrentRecordActivity(), RecordMonitoring);
  const TakeFile take = ReadTakeFile(Path("Full.wav"));
  ASSERT_TRUE(take.ok);
  ASSERT_EQ(take.Frames(), 3 * 44100);
  EXPECT_EQ(take.Sample16(3 * 44100 - 1, 0), RampSignal(3 * 44100 - 1, 0));
}

// A folder that cannot be written to: the writer's message, nothing starts.
TEST_F(RecordingLoopTest, AReadOnlyFolderGivesAMessage) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string locked = Path("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  NameTake(0, 0, "locked/Take.wav");
  EXPECT_FALSE(StartRecording());
  ASSERT_FALSE(Shown().empty());
  EXPECT_NE(Shown()[0].find("Error creating file"), std::string::npos);
  chmod(locked.c_str(), 0755);
}
#endif

}  // namespace recording_loop
}  // namespace corvina_test
