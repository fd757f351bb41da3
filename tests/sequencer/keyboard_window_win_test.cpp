// The keyboard window as a real "QXKEYBOARD" window with its own procedure, under Wine through
// the real worker threads and the first waveOut device into the session's sound sink. Its sound
// is a sample of 440 Hz: keys clicked with the mouse are heard at their pitches through the
// preview voices (an octave up an octave higher); the record buttons and key clicks record in
// step mode, and in realtime and loop mode against a heard position set by the test, into the
// keyboard's track at the steps played; the window paints its keys.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/keyboard_window_win.h"
#include "sequencer/note_recording.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/engine_fixture.h"
#include "tests/sequencer/keyboard_window_fixture.h"
#include "tests/support/test_support.h"
#include "ui/appearance.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

namespace {

constexpr int kKwRate = 44100;
constexpr double kKwPi = 3.14159265358979323846;
constexpr double kKwTone = 440.0;
constexpr int64_t kKwBar = 88200;  // 120 BPM

// A mono WAV of 0.6 s of the tone with short fades.
std::string KeyboardToneWav() {
  std::string data;
  const int frames = kKwRate * 6 / 10;
  for (int i = 0; i < frames; ++i) {
    double gain = 1.0;
    if (i < 200) gain = i / 200.0;
    if (frames - i < 200) gain = (frames - i) / 200.0;
    const int v = static_cast<int>(12000 * gain * std::sin(2 * kKwPi * kKwTone * i / kKwRate));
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
  u32(kKwRate);
  u32(kKwRate * 2);
  u16(2);
  u16(16);
  w += "data";
  u32(static_cast<uint32_t>(data.size()));
  return w + data;
}

std::vector<int16_t> ReadLeft(const std::string& path) {
  const std::string bytes = corvina_test::ReadWholeFile(path);
  std::vector<int16_t> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[4 * i]) | (static_cast<uint8_t>(bytes[4 * i + 1]) << 8));
  return out;
}

// The pitch of each sound heard after at least 100 ms of quiet: rising zero crossings over the
// 150 ms that follow 20 ms after its onset, from the first to the last.
std::vector<double> HeardPitches(const std::vector<int16_t>& pcm) {
  std::vector<double> pitches;
  int64_t quiet = kKwRate;
  const int64_t n = static_cast<int64_t>(pcm.size());
  for (int64_t i = 0; i < n; ++i) {
    if (std::abs(pcm[static_cast<size_t>(i)]) > 1500) {
      if (quiet >= kKwRate / 10) {
        const int64_t from = i + kKwRate / 50, to = from + kKwRate * 15 / 100;
        if (to >= n) break;
        int crossings = 0;
        int64_t first = -1, last = -1;
        for (int64_t k = from + 1; k < to; ++k)
          if (pcm[static_cast<size_t>(k - 1)] < 0 && pcm[static_cast<size_t>(k)] >= 0) {
            if (first < 0) first = k;
            last = k;
            ++crossings;
          }
        if (crossings > 1) pitches.push_back((crossings - 1) * static_cast<double>(kKwRate) / static_cast<double>(last - first));
        i = to;
      }
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return pitches;
}

std::string g_kwSound;
bool TestKeyboardSound(char* path, int size, int16_t* track) {
  *track = 0;
  std::snprintf(path, static_cast<size_t>(size), "%s", g_kwSound.c_str());
  return !g_kwSound.empty();
}

int64_t g_kwHeard = 0;
int64_t KwHeard() { return g_kwHeard; }

class KeyboardWindowWine : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    CreateUiFonts();
    CreateSchemeObjects();
    AppInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = KeyboardWindowProc;
    wc.hInstance = static_cast<HINSTANCE>(AppInstance);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "QXKEYBOARD";
    RegisterClassA(&wc);
    UiThreadId.store(CurrentThreadId());
    ResetWorkerSteps();
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
    ConfigureAudioDevices(1);
    SetOutputPositionSource({nullptr, nullptr, ReadMmeOutputBytes});
    DeviceLatencyMs = 200;
    ASSERT_GE(AudioDevices.mmeOutputCount, 1);
    AudioDevices.DeviceOut[0] = 0;
    ClearUndoHistory();
    ASSERT_TRUE(ResizeBarGrid(8, false));
    g_kwSound = folder_.File("tone.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(g_kwSound, KeyboardToneWav()));
    TrackRecord& r = MakeTrack(0, 0, g_kwSound.c_str());
    std::snprintf(r.Name, sizeof r.Name, "Tone");
    r.Volume = 127;
    r.Steps = 1;
    r.NoteLengthInSteps = 1;
    GridRow(0)[0] = 1;
    SongHead.HighestUsedTrack = 0;
    SetKeyboardSoundSource(TestKeyboardSound);
    saved_[0] = PSizeSetting[0];
    saved_[1] = PSizeSetting[1];
  }
  void TearDown() override {
    DestroyKeyboardWindow();
    SetKeyboardSoundSource(nullptr);
    SetKeyboardPositionSource(nullptr);
    KeyboardDirectInput = 0;
    IsPlaying.store(0);
    PSizeSetting[0] = saved_[0];
    PSizeSetting[1] = saved_[1];
    SelectionFirstBar = SelectionLastBar = -1;
    LoopButtonState = 0;
    StopAllPreviews();
    StopWorkerThreads();
    UiThreadId.store(0);
    ClearUndoHistory();
    FreeSchemeObjects();
    EngineSongTest::TearDown();
  }
  static HWND Window() { return static_cast<HWND>(KeyboardWindowState.window); }
  void Open() {
    OpenKeyboardWindow(1);
    ASSERT_TRUE(Window());
    UpdateWindow(Window());
  }
  static POINT KeyPoint(int key) {
    POINT p{0, 0};
    int x = 0, y = 0;
    corvina_test::KeyboardKeyClickPoint(key, &x, &y);
    p.x = x;
    p.y = y;
    return p;
  }
  static void Press(POINT p) { SendMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y)); }
  static void Release(POINT p) { SendMessageA(Window(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y)); }
  static void Click(POINT p) {
    Press(p);
    Release(p);
  }
  static void ClickKey(int key) { Click(KeyPoint(key)); }
  // The record buttons: 11 loop, 12 realtime, 13 step.
  static void ClickButton(int code) {
    const int x = code == 13 ? 28 : code == 12 ? 68 : 108;
    Click(POINT{x, 12});
  }
  using Note = std::tuple<int, int>;  // position, row
  static std::vector<Note> TrackNotes() {
    std::vector<Note> out;
    for (int i = 0; i < Track(0).NoteCount; ++i) out.emplace_back(BlocksOfTrack(0).Notes[i].time, BlocksOfTrack(0).Notes[i].key);
    return out;
  }
  corvina_test::TempFolder folder_;
  int16_t saved_[2] = {};
};

TEST_F(KeyboardWindowWine, OpensAsTheInputTargetWithTheSoundsCaptionAndPaintsItsKeys) {
  Open();
  char cls[32], caption[300];
  GetClassNameA(Window(), cls, sizeof cls);
  GetWindowTextA(Window(), caption, sizeof caption);
  EXPECT_STREQ(cls, "QXKEYBOARD");
  EXPECT_STREQ(caption, "tone.wav");
  EXPECT_EQ(InputTarget.mode, 6);
  EXPECT_EQ(PreviewOutputOpen.load(), 1) << "the keyboard's sound is loaded into the preview";
  RECT client;
  GetClientRect(Window(), &client);
  EXPECT_EQ(client.right, 43 * KeyboardWindowState.keyWidth + 3);
  // A white key's face and a black key's face, from the window's device context.
  InvalidateRect(Window(), nullptr, FALSE);
  UpdateWindow(Window());
  HDC dc = GetDC(Window());
  const POINT white = KeyPoint(0), black = KeyPoint(1);
  const ColourValue w = GetPixel(dc, white.x, white.y - 12) & 0xFFFFFF;
  const ColourValue b = GetPixel(dc, black.x, black.y) & 0xFFFFFF;
  ReleaseDC(Window(), dc);
  EXPECT_EQ(w, ElementBrushColour(3, ElementBrush::Grid));
  EXPECT_EQ(b, ElementBrushColour(3, ElementBrush::Shadow));
  // Esc closes it; the input target moves off the keyboard.
  SendMessageA(Window(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(KeyboardWindowExists());
  EXPECT_NE(InputTarget.mode, 6);
}

TEST_F(KeyboardWindowWine, ClickedKeysAreHeardAtTheirPitches) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  Open();
  const std::string pcm = folder_.File("heard.pcm");
  corvina_testkit::SinkCapture capture;
  ASSERT_TRUE(capture.Start(pcm)) << capture.error();
  ClickKey(36);  // the sound's own pitch
  EXPECT_EQ(PreviewVoices[36].state.load(), VoicePlaying);
  Sleep(1000);
  ClickKey(48);  // an octave up
  EXPECT_EQ(PreviewVoices[48].state.load(), VoicePlaying);
  Sleep(800);
  ClickKey(31);  // a fourth down
  Sleep(1200);
  ASSERT_TRUE(capture.Stop(0.3)) << capture.error();
  const std::vector<double> pitches = HeardPitches(ReadLeft(pcm));
  ASSERT_EQ(pitches.size(), 3u);
  EXPECT_NEAR(pitches[0], kKwTone, kKwTone * 0.03);
  EXPECT_NEAR(pitches[1], 2 * kKwTone, 2 * kKwTone * 0.03);
  EXPECT_NEAR(pitches[2], kKwTone * std::pow(2.0, -5.0 / 12), kKwTone * 0.03);
}

TEST_F(KeyboardWindowWine, StepRecordingWritesTheClickedKeysAtTheirSteps) {
  Open();
  PSizeSetting[1] = 6;  // "1/8"
  ClickButton(13);
  ASSERT_EQ(KeyboardRecordFlag, 1);
  ASSERT_EQ(KeyboardRecordMode, 2);
  char caption[300];
  GetWindowTextA(Window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "tone.wav recording");
  ClickKey(36);
  // The recorded key's mark shows in the highlight colour, another key's does not.
  UpdateWindow(Window());
  const int w = KeyboardWindowState.keyWidth, top = KeyboardKeyAreaTop(6);
  auto markPixel = [&](int key) {
    int l, t, r, b;
    KeyboardKeyRect(key, &l, &t, &r, &b, nullptr);
    HDC dc = GetDC(Window());
    const ColourValue c = GetPixel(dc, l + w / 2, top + 3 * w - w / 3 - 1) & 0xFFFFFF;
    ReleaseDC(Window(), dc);
    return c;
  };
  EXPECT_EQ(markPixel(36), ElementBrushColour(3, ElementBrush::Highlight));
  EXPECT_EQ(markPixel(38), ElementBrushColour(3, ElementBrush::Grid));
  ClickKey(40);
  ClickButton(11);  // a rest
  ClickKey(43);
  ClickButton(13);  // stop: the take goes into the track
  EXPECT_EQ(KeyboardRecordFlag, 0);
  const std::vector<Note> want = {{0, 36}, {4, 40}, {12, 43}};
  EXPECT_EQ(TrackNotes(), want);
  EXPECT_EQ(Track(0).Steps, 8);
  ASSERT_TRUE(UndoStepExists());
}

// The song's playback stands in as a heard position the test sets: it plays (so the buttons
// start nothing), and the clicks come at known positions.
TEST_F(KeyboardWindowWine, RealtimeRecordingWritesTheClickedKeysAtTheirSteps) {
  Open();
  LayOutRows({0, 1, 2, 3});
  SetKeyboardPositionSource(KwHeard);
  KeyboardDirectInput = 1;
  IsPlaying.store(1);
  PSizeSetting[0] = 1;  // "1/4"
  ClickButton(12);
  ASSERT_EQ(KeyboardRecordMode, 1);
  const int64_t at[3] = {kKwBar / 4 + 300, kKwBar / 2 - 900, kKwBar + kKwBar / 4};
  const int keys[3] = {36, 38, 41};
  for (int i = 0; i < 3; ++i) {
    g_kwHeard = at[i];
    ClickKey(keys[i]);
  }
  ClickButton(12);
  const std::vector<Note> want = {{8, 36}, {16, 38}, {40, 41}};
  EXPECT_EQ(TrackNotes(), want);
  EXPECT_EQ(Track(0).NoteLengthInSteps, 2);
}

TEST_F(KeyboardWindowWine, LoopRecordingKeepsTheLastPassOfTheClickedKeys) {
  Open();
  LayOutRows({0, 1, 0, 1, 0, 1});
  SetKeyboardPositionSource(KwHeard);
  KeyboardDirectInput = 1;
  IsPlaying.store(1);
  SelectionFirstBar = 0;
  SelectionLastBar = 1;
  LoopButtonState = 1;
  PSizeSetting[0] = 4;  // "1/16"
  ClickButton(11);
  ASSERT_EQ(KeyboardRecordMode, 0);
  g_kwHeard = kKwBar / 2;
  ClickKey(36);
  g_kwHeard = kKwBar + kKwBar / 2;
  ClickKey(38);
  // The second pass.
  g_kwHeard = 2 * kKwBar + kKwBar / 4;
  ClickKey(40);
  g_kwHeard = 3 * kKwBar + kKwBar / 2;
  ClickKey(43);
  ClickButton(11);
  const std::vector<Note> want = {{8, 40}, {48, 43}};
  EXPECT_EQ(TrackNotes(), want);
}

}  // namespace
