// Songs as wide as the track table played in real time, under Wine through the real worker
// threads and the first waveOut device into the session's sound sink, which is recorded: every
// one of hundreds of sample tracks sounds a hit on the first and the middle step of every bar,
// rendered from its file through the real rendered-sample cache. The sink must hear every hit,
// half a bar apart, at the level of all tracks together.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "song/song_model.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/threads_win_fixture.h"
#include "tests/samples/refused_sound.h"
#include "tests/samples/stream_fixture.h"
#include "tests/support/test_support.h"

namespace wide_song_sink {

constexpr int kRate = 44100;

constexpr int kBars = 3;
constexpr int16_t kHit = 24;  // one track's hit: n tracks together give n x 24

const OutputDeviceCalls kRealDevices = {OpenAudioDevicesAtRate, ResumeOutputDevices, CloseOutputDevices,
                                         WriteOutputBuffer,      RecycleOutputSlots,  SmoothBufferJoin};

class WideSongSinkTest : public corvina_test::PlayThreadsFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    PlayThreadsFixture::SetUp();
    TestCache::Remove();  // the real cache, from the tracks' files
    FreeAllCacheSlots();
    SongSettings.SongTempo = 24000;  // bars of half a second
    // A hit of one frame and a silence after it, mono 16-bit at the engine rate.
    stream_test::WavShape shape;
    shape.data.assign(2 * 2000, '\0');
    std::memcpy(&shape.data[0], &kHit, 2);
    hit_ = folder_.File("hit.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(hit_, stream_test::MakeWav(shape)));
  }
  void TearDown() override {
    SetOutputDeviceCalls(nullptr);
    CloseAllSampleStreams();
    FreeAllCacheSlots();
    PlayThreadsFixture::TearDown();
  }
  // A song of n drum tracks on the hit, each sounding on steps 0 and 16 of every bar.
  void WideSong(int n) {
    for (int t = 0; t < n; ++t) {
      TrackRecord& r = MakeSampleTrack(t, 16);
      std::snprintf(r.FileName, sizeof r.FileName, "%s", hit_.c_str());
      r.OnePitch = 1;
      r.StepCut = 1;
      SetNotes(t, {{0, 36}, {16, 36}});
      for (int row = 0; row < kBars; ++row) SetCell(row, t, 1);
    }
  }
  // Plays the song in real time through the first waveOut device while the sink is recorded into
  // pcm, and waits (polling, generously: the machine may be loaded) for the song's end, which is
  // posted once its last buffer was played. With pump the interface thread handles its window
  // messages meanwhile. False when the engine did not start.
  bool PlayIntoSink(corvina_testkit::SinkCapture& capture, const std::string& pcm, bool pump) {
    ConfigureAudioDevices(1);
    EXPECT_GE(AudioDevices.mmeOutputCount, 1);
    if (AudioDevices.mmeOutputCount < 1) return false;
    AudioDevices.DeviceOut[0] = 0;
    SetOutputPositionSource({nullptr, nullptr, ReadMmeOutputBytes});
    SetOutputDeviceCalls(&kRealDevices);
    EXPECT_TRUE(capture.Start(pcm)) << capture.error();
    LockMixerForTrack(-1);
    LockFileThreadForTrack(-1);
    const bool played = Start();
    if (played) EnableSongThreads();
    UnlockFileThreadForTrack(-1);
    UnlockMixerForTrack(-1);
    if (played) ResumeOutputDevices();
    for (int i = 0; played && i < 300 && PostedCount() == 0; ++i) {
      if (pump) PumpMessages();
      Sleep(100);
    }
    DisableSongThreads();
    CloseOutputDevices(0);
    if (pump) PumpMessages();  // a notice posted as the song ended is still shown
    EXPECT_TRUE(capture.Stop(0.5)) << capture.error();
    return played;
  }
  static void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

  corvina_test::TempFolder folder_;
  std::string hit_;
};

struct Hit {
  int64_t frame;
  int value;
};
// The hits of the recording (left channel, s16le stereo): frames of at least `level`, at least
// 1000 frames after the one before.
std::vector<Hit> Hits(const std::string& path, int level) {
  const std::string bytes = corvina_test::ReadWholeFile(path);
  std::vector<Hit> found;
  int64_t last = -100000;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    const int64_t frame = static_cast<int64_t>(i / 4);
    if (std::abs(v) >= level && frame - last >= 1000) {
      found.push_back({frame, v});
      last = frame;
    }
  }
  return found;
}

TEST_P(WideSongSinkTest, EveryTrackOfAWideSongIsHeardInEveryBar) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  const int n = GetParam();
  WideSong(n);
  const std::string pcm = folder_.File("heard.pcm");
  corvina_testkit::SinkCapture capture;
  const bool played = PlayIntoSink(capture, pcm, false);
  ASSERT_TRUE(played);
  ASSERT_EQ(PostedCount(), 1);
  EXPECT_TRUE(Messages().empty()) << Messages()[0];

  // Every hit heard, at exactly the level of all the tracks (the sink takes the 16-bit output as it
  // is, so one track missing would show), half a bar after the one before (a sound server's
  // underrun would only delay the rest, by half a second at most).
  const int64_t bar = SamplesPerBar(0);
  const std::vector<Hit> heard = Hits(pcm, kHit * 2);
  ASSERT_EQ(heard.size(), static_cast<size_t>(2 * kBars)) << n << " tracks";
  for (size_t h = 0; h < heard.size(); ++h) {
    EXPECT_NEAR(heard[h].value, n * kHit, 1) << "hit " << h << " of " << n << " tracks";
    if (h > 0) {
      EXPECT_GE(heard[h].frame - heard[h - 1].frame, bar / 2 - bar / 8) << h;
      EXPECT_LE(heard[h].frame - heard[h - 1].frame, bar / 2 + kRate / 2) << h;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, WideSongSinkTest, ::testing::Values(512, 600, 997));

// The main window's part in it: a message asked for off the interface thread is shown here.
LRESULT CALLBACK NoticeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == DeferredMessageBoxMessage) {
    ShowDeferredMessage();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The heap refuses the buffer of one track's sound while the song plays in real time: the
// "File" thread's look-ahead prepares every bar without it, the user is told once through the
// main window, and the sink hears every other track in every bar.
TEST_F(WideSongSinkTest, ASoundTheHeapRefusesIsReportedOnceAndTheOtherTracksAreHeard) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  constexpr int n = 8, refused = 3;
  WideSong(n);
  // The refused track plays the hit from a shorter file: its buffer alone has that size (no
  // other block of a render has it either).
  stream_test::WavShape shape;
  shape.data.assign(2 * 1100, '\0');
  std::memcpy(&shape.data[0], &kHit, 2);
  const std::string shortHit = folder_.File("short.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(shortHit, stream_test::MakeWav(shape)));
  std::snprintf(Track(refused).FileName, sizeof Track(refused).FileName, "%s", shortHit.c_str());
  size_t bytes = 0;
  ASSERT_TRUE(corvina_test::OwnBufferBytes(refused, 0, &bytes, nullptr));

  WNDCLASSA wc{};
  wc.lpfnWndProc = NoticeWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "CorvinaNoticeTestMain";
  RegisterClassA(&wc);
  HWND main = CreateWindowA(wc.lpszClassName, "main", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                            wc.hInstance, nullptr);
  ASSERT_TRUE(main);
  const WindowHandle keptMain = MainWindow;
  MainWindow = main;
  const std::string pcm = folder_.File("heard.pcm");
  corvina_testkit::SinkCapture capture;
  corvina_test::RefuseSoundBuffer(bytes);
  const bool played = PlayIntoSink(capture, pcm, true);
  corvina_test::RefuseSoundBuffer(0);
  MainWindow = keptMain;
  DestroyWindow(main);
  ASSERT_TRUE(played);
  ASSERT_EQ(PostedCount(), 1);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Not enough memory to play the sound of track 4.", 0), 0u) << Messages()[0];
  EXPECT_EQ(Track(refused).Enabled, 1);

  const std::vector<Hit> heard = Hits(pcm, kHit * 2);
  ASSERT_EQ(heard.size(), static_cast<size_t>(2 * kBars));
  for (size_t h = 0; h < heard.size(); ++h) EXPECT_NEAR(heard[h].value, (n - 1) * kHit, 1) << "hit " << h;
}

}  // namespace wide_song_sink
