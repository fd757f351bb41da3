// A value of a sample track changed while the song is stopped, with the mouse preview on: the
// request posts the refresh message, the main window's handler loads the track's sound into the
// preview voices and plays key 36, under Wine through the real worker threads and the first
// waveOut device into the session's sound sink, which is recorded. The sound is heard as the
// changed value makes it (a track tuned an octave up sounds an octave up).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_win.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "engine/preview_voices.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/preview_threads_win_fixture.h"
#include "tests/sequencer/heard_tone.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kRefreshRate = 44100;
constexpr double kRefreshAmplitude = 8000.0;

class TrackSoundRefreshTest : public corvina_test::PreviewThreadsFixture {
 protected:
  void SetUp() override {
    PreviewThreadsFixture::SetUp();
    window_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    MainWindow = window_;
    savedPreviewType_ = PreviewType;
    RestartPreviewSetting = 1;
    AudioDevices.DeviceOut[0] = 0;
    wav_ = folder_.File("tone.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(wav_, corvina_test::StereoWav16(corvina_test::SecondOf440(kRefreshAmplitude, kRefreshRate), kRefreshRate)));
    MakeTrack(0, 0, wav_.c_str()).Volume = 127;  // unity
    SongSettings.MasterVolume = 255;
  }
  void TearDown() override {
    StopPreview();
    StopAllPreviews();
    PreviewType = savedPreviewType_;
    MainWindow = nullptr;
    TrackSoundRefreshTrack = -1;
    if (IsWindow(window_)) DestroyWindow(window_);
    PreviewThreadsFixture::TearDown();
  }
  // Hands a posted refresh message to the main window's handler, as its message loop does; false
  // when none was posted.
  bool DeliverRefresh() {
    MSG msg;
    if (!PeekMessageA(&msg, window_, TrackSoundRefreshMessage, TrackSoundRefreshMessage, PM_REMOVE)) return false;
    MainWindowProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return true;
  }
  // Asks for the track's sound after an edit and records what the sink hears; the frequency.
  double RefreshAndListen(const char* name) {
    const std::string pcm = folder_.File(name);
    corvina_testkit::SinkCapture capture;
    if (!capture.Start(pcm)) {
      ADD_FAILURE() << capture.error();
      return 0;
    }
    RequestTrackSoundRefresh(0);
    EXPECT_TRUE(DeliverRefresh());
    EXPECT_EQ(PreviewTrack, 0);
    EXPECT_NE(PreviewVoices[PreviewRootVoice].state.load(), VoiceIdle) << "key 36 plays";
    for (int i = 0; i < 40 && PreviewVoices[PreviewRootVoice].state.load() != VoiceIdle; ++i) Sleep(100);
    Sleep(300);
    StopPreview();
    StopSoundPreview(0);
    if (!capture.Stop(0.3)) ADD_FAILURE() << capture.error();
    return corvina_test::HeardToneFrequency(pcm, kRefreshAmplitude, kRefreshRate);
  }
  HWND window_ = nullptr;
  int16_t savedPreviewType_ = 2;
  corvina_test::TempFolder folder_;
  std::string wav_;
};

TEST_F(TrackSoundRefreshTest, AChangedValueOfAStoppedTrackMakesItsSoundHeardAsTheValueMakesIt) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  PreviewType = 2;  // the mouse preview
  EXPECT_NEAR(RefreshAndListen("plain.pcm"), 440.0, 440.0 * 0.01);
  Track(0).Pitch = 120;  // tuned an octave up
  EXPECT_NEAR(RefreshAndListen("octave.pcm"), 880.0, 880.0 * 0.01);
}

TEST_F(TrackSoundRefreshTest, NothingIsAskedWhileNobodyListensOrTheSongPlays) {
  PreviewType = 0;
  RequestTrackSoundRefresh(0);
  EXPECT_FALSE(DeliverRefresh()) << "no live input, preview or tapper";
  PreviewType = 2;
  IsPlaying.store(1);
  RequestTrackSoundRefresh(0);
  IsPlaying.store(0);
  EXPECT_FALSE(DeliverRefresh()) << "while the song plays";
  RequestTrackSoundRefresh(5);
  EXPECT_FALSE(DeliverRefresh()) << "a track the song does not have";
  // A request remembered and then handled once the song plays loads nothing.
  RequestTrackSoundRefresh(0);
  IsPlaying.store(1);
  EXPECT_TRUE(DeliverRefresh());
  IsPlaying.store(0);
  EXPECT_EQ(PreviewState.load(), 0);
  EXPECT_EQ(TrackSoundRefreshTrack, -1);
}

}  // namespace
