// The keys of the note input given to the note window on a sample track, under Wine: the real
// "QXNOTE" window opened on the track takes the keys, the track's sound is loaded into the preview
// while the song is stopped, and a note from the MIDI keyboard is heard in the session's sound
// sink (through the real worker threads and the first waveOut device) at the pitch of its key.
// Closing the window gives the keys and the sound back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/preview_voices.h"
#include "midi/midi_input.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/preview_threads_win_fixture.h"
#include "tests/sequencer/heard_tone.h"
#include "tests/sequencer/tool_window_win_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kKeysRate = 44100;
constexpr double kKeysAmplitude = 8000.0;

class NoteWindowKeysWine : public corvina_test::PreviewThreadsFixture {
 protected:
  void SetUp() override {
    PreviewThreadsFixture::SetUp();
    ASSERT_GE(AudioDevices.mmeOutputCount, 1);
    AudioDevices.DeviceOut[0] = 0;
    corvina_test::SetUpToolWindows();
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
    wav_ = folder_.File("tone.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(wav_, corvina_test::StereoWav16(corvina_test::SecondOf440(kKeysAmplitude, kKeysRate), kKeysRate)));
    MakeTrack(0, 0, wav_.c_str()).Volume = 127;  // unity
    SongHead.HighestUsedTrack = 0;
    SongSettings.MasterVolume = 255;
  }
  void TearDown() override {
    corvina_test::TearDownToolWindows();
    StopAllPreviews();
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
    PreviewThreadsFixture::TearDown();
  }
  // The MIDI keyboard's note that the note window's rows give row (which it shows).
  static int NoteForRow(int row) {
    const int first = NoteView.lowestKey;
    if (NoteView.keysShown == 73) return row + 12;
    if (NoteView.keysShown == 25) return row - first + 36;
    return row - first + 48;
  }
  corvina_test::TempFolder folder_;
  std::string wav_;
};

TEST_F(NoteWindowKeysWine, ASampleTracksKeysAreHeardWhileStopped) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  OpenNoteWindow(0, 0);
  ASSERT_TRUE(NoteWindow());
  ASSERT_EQ(InputTarget.mode, 5) << "the note window takes the keys";
  EXPECT_EQ(InputTarget.track, 0);
  EXPECT_EQ(InputTarget.soundKind, 3);
  ASSERT_EQ(PreviewState.load(), 1) << "the track's sound is in the preview";
  EXPECT_EQ(PreviewTrack, 0);

  // A shown row: the sound's own key when the window shows it, else its lowest.
  const int top = NoteView.lowestKey + NoteView.keysShown - 1;
  const int row = PreviewRootVoice >= NoteView.lowestKey && PreviewRootVoice <= top ? PreviewRootVoice : NoteView.lowestKey;
  const int note = NoteForRow(row);
  const std::string pcm = folder_.File("keys.pcm");
  ASSERT_TRUE(RecordPreviewVoice(
      pcm,
      [&] {
        DispatchNoteInput(note, 1, 100, 2);
        return row;
      },
      [&] { DispatchNoteInput(note, 0, 0, 2); }, 400));
  const double expected = 440.0 * std::pow(2.0, (row - PreviewRootVoice) / 12.0);
  EXPECT_NEAR(corvina_test::HeardToneFrequency(pcm, kKeysAmplitude, kKeysRate), expected, expected * 0.01);

  // The window closed with Esc: the keys and the track's sound go.
  SendMessageA(static_cast<HWND>(NoteWindow()), WM_KEYDOWN, VK_ESCAPE, 1);
  ASSERT_FALSE(NoteWindow());
  EXPECT_EQ(InputTarget.mode, -1);
  EXPECT_EQ(PreviewState.load(), 0);
}

}  // namespace
