// The recording window under Wine with its real window procedure: its class, size and caption,
// the Record button and Esc pressed as a user would, the options' boxes and the Rewind combo, and
// a take recorded from the session's real waveIn device.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/transport.h"
#include "base/preferences.h"
#include "browser/file_dialog.h"
#include "song/song_model.h"
#include "engine/audio_recording.h"
#include "engine/device_config.h"
#include "engine/recording_window.h"
#include "engine/recording_window_win.h"
#include "engine/take_names.h"
#include "engine/transport_timing.h"
#include "tests/engine/recording_fixture.h"

namespace corvina_test {
namespace recording_window {

class RecordingWindowTest : public RecordingFixture {
 protected:
  void SetUp() override {
    RecordingFixture::SetUp();
    RecordingWindowOpen = false;
    RecordWindowPos = WindowPosition{-1, -1};
    std::snprintf(AudioDevices.inputNames[0], DeviceNameSize, "Test Input");
  }
  void TearDown() override {
    CloseRecordingWindow();
    RecordingFixture::TearDown();
  }
  static HWND Window() { return static_cast<HWND>(RecordingWindowHandle); }
  static std::string Caption() {
    char text[512] = {};
    GetWindowTextA(Window(), text, sizeof text);
    return text;
  }
  static void Click(int kind, int row = 0) {
    const RecordingControlPoint p = RecordingControlCentre(kind, row);
    SendMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(Window(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  }
  static void Key(WPARAM key) { SendMessageA(Window(), WM_KEYDOWN, key, 1); }
};

TEST_F(RecordingWindowTest, OpensSizedForItsRowsWithTheRateInTheCaption) {
  OpenRecordingWindow();
  ASSERT_NE(Window(), nullptr);
  char cls[32] = {};
  GetClassNameA(Window(), cls, sizeof cls);
  EXPECT_STREQ(cls, "QXAR");
  EXPECT_EQ(Caption(), " Audio Recording - 44100 Hz 16 bit");
  RECT client;
  GetClientRect(Window(), &client);
  EXPECT_EQ(client.bottom, 1 * 32 + 73);
  EXPECT_GE(client.right, 360 + 60);
  EXPECT_EQ(CurrentRecordActivity(), RecordMonitoring);
  EXPECT_TRUE(FakeRecordInput::IsOpen());
  // The default take of the record folder is shown and kept for the first take.
  EXPECT_EQ(std::string(TakeSlots[0].name[0]), Path("Track 001.wav"));
  OpenRecordingWindow();  // a toggle
  EXPECT_EQ(Window(), nullptr);
  EXPECT_FALSE(FakeRecordInput::IsOpen());
}

// Record, a few bars, then Esc: the window closes and the take keeps what was recorded.
TEST_F(RecordingWindowTest, RecordThenEscapeKeepsTheTake) {
  OpenRecordingWindow();
  ASSERT_NE(Window(), nullptr);
  Click(1);
  ASSERT_EQ(CurrentRecordActivity(), RecordFree);
  EXPECT_EQ(Caption(), " Recording Track 001.wav");
  EXPECT_FALSE(IsWindowEnabled(static_cast<HWND>(RecordingModeCombo(0))));
  RecordBars(3);
  FakeRecordInput::Deliver(0, 2000);
  Key(VK_ESCAPE);
  EXPECT_EQ(Window(), nullptr);
  const TakeFile take = ReadTakeFile(Path("Track 001.wav"));
  ASSERT_TRUE(take.ok);
  EXPECT_EQ(take.Frames(), 3 * 44100 + 2000);
  EXPECT_EQ(take.Sample16(3 * 44100 + 1999, 0), RampSignal(3 * 44100 + 1999, 0));
}

TEST_F(RecordingWindowTest, TheRecordButtonStopsAndTheNextTakeIsNumberedOn) {
  OpenRecordingWindow();
  Click(1);
  RecordBars(1);
  Click(1);
  EXPECT_EQ(CurrentRecordActivity(), RecordMonitoring);
  EXPECT_EQ(Caption(), " Finished Track 001.wav");
  EXPECT_TRUE(IsWindowEnabled(static_cast<HWND>(RecordingModeCombo(0))));
  Click(1);
  EXPECT_EQ(Caption(), " Recording Track 002.wav");
  RecordBars(1);
  Click(1);
  EXPECT_EQ(ReadTakeFile(Path("Track 001.wav")).Frames(), 44100);
  EXPECT_EQ(ReadTakeFile(Path("Track 002.wav")).Frames(), 44100);
}

TEST_F(RecordingWindowTest, TheOptionBoxesAndTheRewindComboExcludeEachOther) {
  OpenRecordingWindow();
  Click(3);
  EXPECT_EQ(SongSyncOption.load(), 1);
  Click(4);
  EXPECT_EQ(AutoCueOption, 1);
  HWND rewind = static_cast<HWND>(RecordingRewindCombo());
  ASSERT_NE(rewind, nullptr);
  SendMessageA(rewind, CB_SETCURSEL, 2, 0);  // "10 secs", as the user picks it
  SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(200, CBN_CLOSEUP), reinterpret_cast<LPARAM>(rewind));
  EXPECT_EQ(RewindBufferCount, 10);
  EXPECT_EQ(SongSyncOption.load(), 0);
  EXPECT_EQ(AutoCueOption, 0);
  Click(4);
  EXPECT_EQ(RewindBufferCount, 0);
  EXPECT_EQ(SendMessageA(rewind, CB_GETCURSEL, 0, 0), 0);  // back to "Off"
  // A mode chosen in the combo box is what the next take records.
  HWND mode = static_cast<HWND>(RecordingModeCombo(0));
  SendMessageA(mode, CB_SETCURSEL, InputModeMonoR, 0);
  SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(100, CBN_SELCHANGE), reinterpret_cast<LPARAM>(mode));
  EXPECT_EQ(InputModeTable[0][0], InputModeMonoR);
  AutoCueOption = 0;
  Click(1);
  RecordBars(1);
  Click(1);
  const TakeFile take = ReadTakeFile(Path("Track 001.wav"));
  EXPECT_EQ(take.channels, 1);
  EXPECT_EQ(take.Sample16(7, 0), RampSignal(7, 1));
}

// A click on the take's name asks for a file in the sound-file dialog; the chosen name is kept for
// the next take. The fresh-name box toggles its mark; once the take is written the add-to-song
// button puts it on a new sample track at the cursor's bar.
namespace takes {
std::string g_chosen;
int g_kind = -1;
int Choose(const FileDialogPlan& plan, char* buffer, size_t size) {
  g_kind = plan.setup.kind;
  std::snprintf(buffer, size, "%s", g_chosen.c_str());
  return 1;
}
}  // namespace takes

TEST_F(RecordingWindowTest, TheTakeNameIsChosenInTheDialogAndTheTakeGoesOnATrack) {
  OpenRecordingWindow();
  ASSERT_NE(Window(), nullptr);
  takes::g_chosen = Path("Guitar.wav");
  SetFileDialogAnswerHook(takes::Choose);
  Click(0);
  SetFileDialogAnswerHook(nullptr);
  EXPECT_EQ(takes::g_kind, 53);
  EXPECT_EQ(std::string(TakeSlots[0].name[0]), takes::g_chosen);
  EXPECT_EQ(TakeSlots[0].fresh[0], 1);
  Click(2);
  EXPECT_EQ(TakeSlots[0].fresh[0], 0);
  Click(2);
  EXPECT_EQ(TakeSlots[0].fresh[0], 1);
  Click(1);
  EXPECT_EQ(Caption(), " Recording Guitar.wav");
  RecordBars(2);
  Click(1);
  ASSERT_EQ(ReadTakeFile(takes::g_chosen).Frames(), 2 * 44100);
  // The finished take keeps its name until the next Record: it exists and is no longer fresh.
  ASSERT_EQ(TakeSlots[0].exists[0], 1);
  EXPECT_EQ(TakeSlots[0].fresh[0], 0);
  SetCurrentBar(1);
  Click(5);
  int track = -1;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (std::string(Track(t).FileName) == takes::g_chosen) track = t;
  ASSERT_GE(track, 0);
  EXPECT_EQ(Track(track).Kind, 0);
  EXPECT_EQ(GridRow(1)[track], 1);
}

// The meters show the input's levels while the window monitors: half scale lights half the left
// meter, full scale the whole right one in the clip colour.
namespace meters {
uint32_t g_now = 1000;
uint32_t Clock() { return g_now; }
int16_t Signal(int64_t, int channel) { return static_cast<int16_t>(channel == 0 ? 16384 : 32767); }
}  // namespace meters

TEST_F(RecordingWindowTest, TheMetersShowTheInputLevels) {
  SetRecordClock(meters::Clock);
  FakeRecordInput::SetSignal(0, meters::Signal);
  OpenRecordingWindow();
  ASSERT_NE(Window(), nullptr);
  for (int i = 0; i < 3; ++i) {
    RecordBars(1);
    meters::g_now += 100;
  }
  RecordStepIfRunning();
  SetRecordClock(nullptr);
  EXPECT_EQ(InputMeterValues[0][0], 50);
  EXPECT_EQ(InputMeterValues[0][1], RecordingMeterWidth);

  RECT client;
  GetClientRect(Window(), &client);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PaintRecordingWindowInto(dc);
  const RECT left = RecordingMeterRect(0, 0), right = RecordingMeterRect(0, 1);
  const int y = left.top + 1;
  EXPECT_EQ(GetPixel(dc, left.left + 10, y), RGB(0, 220, 0));
  EXPECT_EQ(GetPixel(dc, left.left + 49, y), RGB(0, 220, 0));
  EXPECT_EQ(GetPixel(dc, left.left + 60, y), RGB(0, 40, 0));
  EXPECT_EQ(GetPixel(dc, right.left + 99, right.top + 1), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// The session's own input: waveIn on Wine's default capture device (the sound server's monitor
// of the null sink). A take of about two seconds comes out at the rate it was asked for.
TEST_F(RecordingWindowTest, RecordsFromTheRealInputDevice) {
  FakeRecordInput::Remove();
  ConfigureAudioDevices(1);
  if (AudioDevices.mmeInputCount < 1) GTEST_SKIP() << "no input device in this session";
  AudioDevices.DeviceIn[0] = 0;
  for (int d = 1; d < DeviceSlotCount; ++d) AudioDevices.DeviceIn[d] = NoDeviceIndex;
  InputSlotsInUse = 1;
  OpenRecordingWindow();
  ASSERT_NE(Window(), nullptr);
  NameTake(0, 0, "Live.wav");
  Click(1);
  ASSERT_EQ(CurrentRecordActivity(), RecordFree);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 2300) {
    RecordStepIfRunning();
    Sleep(20);
  }
  Click(1);
  const TakeFile take = ReadTakeFile(Path("Live.wav"));
  ASSERT_TRUE(take.ok);
  EXPECT_EQ(take.rate, 44100u);
  EXPECT_EQ(take.channels, 2);
  // Two whole seconds at least, and the part of the third that had arrived.
  EXPECT_GE(take.Frames(), 2 * 44100);
  EXPECT_LE(take.Frames(), 3 * 44100);
}

}  // namespace recording_window
}  // namespace corvina_test
