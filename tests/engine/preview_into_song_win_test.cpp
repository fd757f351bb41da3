// A WAV file previewed while the song plays, under Wine through the real worker threads and the
// first waveOut device into the session's sound sink, which is recorded: the preview uses the
// song's outputs (no preview output of its own) and the "Preview" thread mixes the voice into the
// song's buffers ahead of the heard position. The song is a low tone in every bar, the preview
// three bursts of a high tone: the sink must hear the song on throughout and the bursts in the
// file's order and spacing, at the file's level (a loaded machine's underruns aside).
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "app/note_preview.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "base/app_state.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "base/preferences.h"
#include "browser/autocue.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "browser/track_length.h"
#include "song/song_model.h"
#include "songview/button_commands.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/threads_win_fixture.h"
#include "tests/sequencer/heard_tone.h"
#include "tests/support/test_support.h"

namespace preview_into_song {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSongHz = 200.0, kPreviewHz = 1000.0;
constexpr double kSongAmplitude = 3000.0, kPreviewAmplitude = 8000.0;
// Bursts of 40 ms of the high tone at these times (seconds) in a file of 1.2 s.
const double kBurstTimes[] = {0.1, 0.45, 0.8};
constexpr int kBurstFrames = kRate * 40 / 1000;
// Windows of 20 ms: four periods of the song's tone, twenty of the preview's, so each tone's
// power in the other's bin is nil.
constexpr int kWindow = kRate / 50;

std::string BurstWav() {
  std::vector<int16_t> frames(static_cast<size_t>(kRate * 12 / 10) * 2, 0);
  for (double t : kBurstTimes) {
    const int start = static_cast<int>(t * kRate);
    for (int i = 0; i < kBurstFrames; ++i) {
      const int16_t v = static_cast<int16_t>(kPreviewAmplitude * std::sin(2 * kPi * kPreviewHz * i / kRate));
      frames[static_cast<size_t>(start + i) * 2] = frames[static_cast<size_t>(start + i) * 2 + 1] = v;
    }
  }
  return corvina_test::StereoWav16(frames, kRate);
}

std::vector<int16_t> ReadLeft(const std::string& path) {
  const std::string bytes = corvina_test::ReadWholeFile(path);
  std::vector<int16_t> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[4 * i]) | (static_cast<uint8_t>(bytes[4 * i + 1]) << 8));
  return out;
}

// The amplitude of a tone in the window starting at a frame (a rectangular DFT bin).
double Amplitude(const std::vector<int16_t>& x, size_t from, double hz) {
  double re = 0, im = 0;
  for (int i = 0; i < kWindow && from + i < x.size(); ++i) {
    re += x[from + i] * std::cos(2 * kPi * hz * i / kRate);
    im += x[from + i] * std::sin(2 * kPi * hz * i / kRate);
  }
  return 2 * std::sqrt(re * re + im * im) / kWindow;
}

const OutputDeviceCalls kRealDevices = {OpenAudioDevicesAtRate, ResumeOutputDevices, CloseOutputDevices,
                                         WriteOutputBuffer,      RecycleOutputSlots,  SmoothBufferJoin};

class PreviewIntoSongTest : public corvina_test::PlayThreadsFixture {
 protected:
  void TearDown() override {
    StopAllPreviews();
    SetOutputDeviceCalls(nullptr);
    PlayThreadsFixture::TearDown();
  }
  // A song of bars bars, each playing the first `toneFrames` frames of a bar of the song's tone
  // (silence after), through the first waveOut device; true once it plays.
  bool PlaySong(int bars, int64_t toneFrames) {
    const int64_t bar = SamplesPerBar(0);
    MakeSampleTrack(0, 33);
    std::vector<float> tone(static_cast<size_t>(bar) * 2);
    for (int64_t i = 0; i < bar && i < toneFrames; ++i)
      tone[static_cast<size_t>(i) * 2] = tone[static_cast<size_t>(i) * 2 + 1] =
          static_cast<float>(kSongAmplitude * std::sin(2 * kPi * kSongHz * static_cast<double>(i) / kRate));
    TestCache::SetSound(0, 1, tone);
    for (int row = 0; row < bars; ++row) SetCell(row, 0, 1);
    ConfigureAudioDevices(1);
    if (AudioDevices.mmeOutputCount < 1) return false;
    AudioDevices.DeviceOut[0] = 0;
    SetOutputPositionSource({nullptr, nullptr, ReadMmeOutputBytes});
    SetOutputDeviceCalls(&kRealDevices);
    DeviceLatencyMs = 200;
    if (!StartOnThreads()) return false;
    ResumeOutputDevices();
    IsPlaying = 1;
    return true;
  }
  // Waits for the song's end and stops it.
  void EndSong() {
    for (int i = 0; i < 100 && PostedCount() == 0; ++i) Sleep(100);
    DisableSongThreads();
    IsPlaying = 0;
    CloseOutputDevices(0);
  }
  corvina_test::TempFolder folder_;
};

TEST_F(PreviewIntoSongTest, APreviewWhileTheSongPlaysIsHeardInTheSongsOutput) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  SongSettings.SongTempo = 24000;  // bars of half a second
  const int64_t bar = SamplesPerBar(0);
  const int bars = 8;
  const std::string wav = folder_.File("bursts.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, BurstWav()));
  const std::string pcm = folder_.File("heard.pcm");
  corvina_testkit::SinkCapture capture;
  ASSERT_TRUE(capture.Start(pcm)) << capture.error();
  ASSERT_TRUE(PlaySong(bars, bar));
  Sleep(700);
  ASSERT_EQ(LoadPreviewSound(wav.c_str(), -1, 0), 1) << (Messages().empty() ? "" : Messages()[0]);
  EXPECT_EQ(PreviewOutputOpen.load(), 0) << "a preview while the song plays uses the song's outputs";
  StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
  for (int i = 0; i < 60 && PreviewVoices[PreviewRootVoice].state.load() != VoiceIdle; ++i) Sleep(100);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoiceIdle);
  StopSoundPreview(0);
  EndSong();
  ASSERT_TRUE(capture.Stop(0.3)) << capture.error();

  const std::vector<int16_t> heard = ReadLeft(pcm);
  // The song: from the first window that holds its tone, every window up to the song's end.
  size_t first = 0;
  while (first + kWindow < heard.size() && Amplitude(heard, first, kSongHz) < kSongAmplitude / 2) first += kWindow / 4;
  ASSERT_LT(first + kWindow, heard.size()) << "the song was not heard";
  const size_t songFrames = static_cast<size_t>(bar) * bars;
  // A sound server's underrun on a loaded machine leaves a gap and delays the rest, by up to half
  // a second in all: the song's tone is heard in every window but those.
  int heardWindows = 0;
  for (size_t at = first; at + kWindow < heard.size(); at += kWindow)
    if (Amplitude(heard, at, kSongHz) >= kSongAmplitude / 2) ++heardWindows;
  EXPECT_GE(heardWindows, static_cast<int>(songFrames / kWindow) - 2) << "the song's tone fell away while the preview played";
  // The preview: the starts of the high tone, found to a millisecond.
  std::vector<size_t> onsets;
  for (size_t at = first; at + kWindow < heard.size(); at += kRate / 1000) {
    if (Amplitude(heard, at, kPreviewHz) > kPreviewAmplitude / 2) {
      onsets.push_back(at + kWindow / 2);
      at += kRate / 5;  // past the burst
    }
  }
  ASSERT_EQ(onsets.size(), 3u) << "the preview's bursts were not heard in the song's output";
  for (size_t b = 1; b < onsets.size(); ++b) {
    const double late = static_cast<double>(onsets[b] - onsets[b - 1]) - (kBurstTimes[b] - kBurstTimes[b - 1]) * kRate;
    EXPECT_GE(late, -kRate / 200.0) << b;  // never early
    EXPECT_LE(late, kRate / 2.0) << b;     // an underrun aside, within 5 ms
  }
  for (size_t b = 0; b < onsets.size(); ++b) {
    // The middle of the burst, away from its edges.
    const double level = Amplitude(heard, onsets[b] + kRate / 200, kPreviewHz);
    EXPECT_NEAR(20 * std::log10(level / kPreviewAmplitude), 0.0, 1.0) << b;
  }
}

// The onsets (frames, found to a millisecond) of a tone in a recording: where the tone passes
// half its amplitude after at least `gap` frames without one.
std::vector<size_t> ToneOnsets(const std::vector<int16_t>& heard, double hz, double amplitude, size_t gap) {
  std::vector<size_t> onsets;
  for (size_t at = 0; at + kWindow < heard.size(); at += kRate / 1000) {
    if (Amplitude(heard, at, hz) > amplitude / 2) {
      onsets.push_back(at + kWindow / 2);
      at += gap;
    }
  }
  return onsets;
}

// The autocue's sound while the song plays starts at a bar start and, each time it has run out,
// again at the next bar start, in time with the song.
TEST_F(PreviewIntoSongTest, TheAutocuesSoundStartsAgainAtEachBarWhileTheSongPlays) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  SongSettings.SongTempo = 24000;  // bars of a second
  // The song's tone sounds the first 60 ms of each bar; the file is a 40 ms burst and 110 ms of
  // silence.
  std::vector<int16_t> frames(static_cast<size_t>(kRate * 15 / 100) * 2, 0);
  for (int i = 0; i < kBurstFrames; ++i)
    frames[static_cast<size_t>(i) * 2] = frames[static_cast<size_t>(i) * 2 + 1] =
        static_cast<int16_t>(kPreviewAmplitude * std::sin(2 * kPi * kPreviewHz * i / kRate));
  const std::string wav = folder_.File("burst.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, corvina_test::StereoWav16(frames, kRate)));
  // The autocue runs in its toolbox.
  HWND toolbox = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  PreviewToolboxWindow = toolbox;
  AutoCueOn = 1;
  const std::string pcm = folder_.File("heard.pcm");
  corvina_testkit::SinkCapture capture;
  ASSERT_TRUE(capture.Start(pcm)) << capture.error();
  ASSERT_TRUE(PlaySong(8, kRate * 6 / 100));
  Sleep(600);
  ASSERT_EQ(LoadPreviewSound(wav.c_str(), -2, 0), 1);
  EXPECT_EQ(PreviewStartState.load(), PreviewStartWaiting) << "the autocue's sound waits for a bar start";
  StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
  Sleep(5000);  // five bar starts
  EXPECT_NE(PreviewVoices[PreviewRootVoice].state.load(), VoiceIdle) << "the sound keeps starting again";
  StopSoundPreview(0);
  AutoCueOn = 0;
  PreviewToolboxWindow = nullptr;
  DestroyWindow(toolbox);
  EndSong();
  ASSERT_TRUE(capture.Stop(0.3)) << capture.error();
  const std::vector<int16_t> heard = ReadLeft(pcm);
  const std::vector<size_t> barStarts = ToneOnsets(heard, kSongHz, kSongAmplitude, kRate / 5);
  const std::vector<size_t> starts = ToneOnsets(heard, kPreviewHz, kPreviewAmplitude, kRate / 5);
  ASSERT_GE(barStarts.size(), 6u) << "the song was not heard";
  // A loaded machine's underrun may take a start away: the sound is heard again bar after bar,
  // each time at a bar start.
  EXPECT_GE(starts.size(), 4u) << "the sound did not start again bar after bar";
  for (size_t s = 0; s < starts.size(); ++s) {
    long long nearest = -1;
    for (size_t b : barStarts) {
      const long long d = std::llabs(static_cast<long long>(b) - static_cast<long long>(starts[s]));
      if (nearest < 0 || d < nearest) nearest = d;
    }
    EXPECT_LE(nearest, kRate / 200) << "start " << s << " is not at a bar start";
  }
}

// The Timestretch option switched on while the song plays and the docked browser previews a WAV
// whose tempo is remembered as half the song's: the sound is loaded again in time with the song,
// so that its key (the preview's root voice, started here as a key of the preview does) starts at
// a bar start, stretched to the song's tempo (heard for half its length).
TEST_F(PreviewIntoSongTest, TheBrowsersPreviewTimeStretchedOnWhileTheSongPlaysStartsAtABarAtTheSongsTempo) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  SongSettings.SongTempo = 24000;  // bars of a second
  constexpr double kSeconds = 0.6;
  std::vector<int16_t> frames(static_cast<size_t>(kRate * kSeconds) * 2);
  for (size_t i = 0; i < frames.size() / 2; ++i)
    frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(kPreviewAmplitude * std::sin(2 * kPi * kPreviewHz * i / kRate));
  const std::string wav = folder_.File("loop.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, corvina_test::StereoWav16(frames, kRate)));
  SaveFileTempo(wav.c_str(), 12000);
  const int16_t savedOption = FileWindowLoopSetting, savedType = PreviewType;
  FileWindowLoopSetting = 0;
  PreviewType = 2;
  BrowserDocked = 1;
  std::snprintf(LastPreviewedPath, sizeof LastPreviewedPath, "%s", wav.c_str());
  const std::string pcm = folder_.File("heard.pcm");
  corvina_testkit::SinkCapture capture;
  ASSERT_TRUE(capture.Start(pcm)) << capture.error();
  ASSERT_TRUE(PlaySong(4, kRate * 6 / 100));
  // The browser previews its selection (loaded, not yet heard); the option goes on.
  ASSERT_EQ(LoadPreviewSound(wav.c_str(), -2, 0), 1);
  Sleep(600);
  ToggleTimestretch(-1, 1);
  EXPECT_EQ(FileWindowLoopSetting, 1);
  StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
  Sleep(2500);
  StopPreview();
  StopSoundPreview(0);
  EndSong();
  ASSERT_TRUE(capture.Stop(0.3)) << capture.error();
  FileWindowLoopSetting = savedOption;
  PreviewType = savedType;
  BrowserDocked = 0;
  LastPreviewedPath[0] = '\0';

  const std::vector<int16_t> heard = ReadLeft(pcm);
  const std::vector<size_t> barStarts = ToneOnsets(heard, kSongHz, kSongAmplitude, kRate / 5);
  const std::vector<size_t> starts = ToneOnsets(heard, kPreviewHz, kPreviewAmplitude, kRate);
  ASSERT_GE(barStarts.size(), 3u) << "the song was not heard";
  ASSERT_EQ(starts.size(), 1u) << "the preview was not heard once";
  long long nearest = -1;
  for (size_t b : barStarts) {
    const long long d = std::llabs(static_cast<long long>(b) - static_cast<long long>(starts[0]));
    if (nearest < 0 || d < nearest) nearest = d;
  }
  EXPECT_LE(nearest, kRate / 200) << "the preview does not start at a bar start";
  // Its length (the song's tone alone stays below half the preview's amplitude).
  EXPECT_NEAR(corvina_test::HeardLoudSeconds(heard, kPreviewAmplitude, kRate), kSeconds / 2, 0.1);
}

}  // namespace preview_into_song
