// The beat tapper with the program's own services under Wine: the track's WAV file plays through
// the preview voices on the first waveOut device while the song is stopped, the taps are timed by
// the heard output position, the tapper stops the sound itself after the last tap and stores the
// tempo it found.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/app_state.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/beat_tapper.h"
#include "samples/progress_dialog.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "tests/engine/engine_fixture.h"
#include "tests/samples/stream_fixture.h"
#include "tests/support/test_support.h"

namespace {

class BeatTapperPlayTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    UiThreadId.store(CurrentThreadId());
    ResetWorkerSteps();
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
    ConfigureAudioDevices(1);
    SetOutputPositionSource({nullptr, nullptr, ReadMmeOutputBytes});
    DeviceLatencyMs = 200;
    RestartPreviewSetting = 1;
  }
  void TearDown() override {
    if (BeatTapper.Active) FinishBeatTapper();
    CloseProgressDialog();
    NoteWindowTrack = -1;
    StopAllPreviews();
    StopWorkerThreads();
    UiThreadId.store(0);
    EngineSongTest::TearDown();
  }
  corvina_test::TempFolder folder_;
};

TEST_F(BeatTapperPlayTest, TapsAlongTheTracksSoundGiveItsTempo) {
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  AudioDevices.DeviceOut[0] = 0;
  // At 240 BPM a bar lasts a second: a sound of 5 s is long enough.
  SongSettings.SongTempo = 24000;
  stream_test::WavShape shape;
  shape.data.assign(static_cast<size_t>(44100) * 5 * 2, '\0');
  const std::string wav = folder_.File("loop.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, stream_test::MakeWav(shape)));
  TrackRecord& r = MakeTrack(1, 0, wav.c_str());
  NoteWindowTrack = 1;

  StartBeatTapper();
  ASSERT_TRUE(BeatTapper.Active) << (Messages().empty() ? "" : Messages()[0]);
  EXPECT_EQ(PreviewState.load(), 1);
  EXPECT_EQ(PreviewOutputOpen.load(), 1);
  EXPECT_NE(PreviewVoices[PreviewRootVoice].state.load(), VoiceIdle);
  // Four count-in taps and eight timed ones, 250 ms apart by the system clock.
  const DWORD begin = GetTickCount();
  for (int i = 0; i < 12; ++i) {
    while (GetTickCount() - begin < static_cast<DWORD>(250 * i)) Sleep(1);
    EXPECT_EQ(HandleBeatTap('A', 1, 0), 1);
    BeatTapperTick();
  }
  ASSERT_TRUE(BeatTapper.Active);
  EXPECT_EQ(BeatTapper.Taps, 8);
  const int32_t span = BeatTapper.Times[7] - BeatTapper.Times[0];
  EXPECT_NEAR(span, 7 * 250, 60) << "the heard position follows the clock";
  // After four beats of silence the tapper stops the sound and finishes.
  for (int i = 0; i < 60 && BeatTapper.Active; ++i) {
    Sleep(50);
    BeatTapperTick();
  }
  EXPECT_FALSE(BeatTapper.Active);
  EXPECT_EQ(ProgressDialogState.Dialog, nullptr);
  EXPECT_NEAR(r.SampleTempo, 24000, 1000);
}

}  // namespace
