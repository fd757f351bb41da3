// The recording window on an ASIO input, under Wine with its real window procedure: opening it
// starts the driver for input and closing it stops it; the row's monitor box (offered only where
// the driver also plays an output) and its Src/FX/Mix button, clicked as a user would and
// painted into a memory device context; a take recorded from the window through the driver.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/asio_driver_host.h"
#include "engine/asio_host.h"
#include "engine/audio_recording.h"
#include "engine/device_config.h"
#include "engine/recording_window.h"
#include "engine/recording_window_win.h"
#include "engine/take_names.h"
#include "tests/engine/asio_recording_fixture.h"

namespace corvina_test {
namespace recording_window_asio {

class RecordingWindowAsioTest : public AsioRecordingFixture {
 protected:
  void SetUp() override {
    AsioRecordingFixture::SetUp();
    RecordingWindowOpen = false;
    RecordWindowPos = WindowPosition{-1, -1};
  }
  void TearDown() override {
    CloseRecordingWindow();
    AsioRecordingFixture::TearDown();
  }
  static HWND Window() { return static_cast<HWND>(RecordingWindowHandle); }
  static void Click(int kind, int row = 0) {
    const RecordingControlPoint p = RecordingControlCentre(kind, row);
    SendMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(Window(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  }
  // The window painted into a memory bitmap: the colours of a control's area.
  static std::vector<COLORREF> Pixels(int kind, int row = 0) {
    RECT client;
    GetClientRect(Window(), &client);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PaintRecordingWindowInto(dc);
    const RecordingControlPoint c = RecordingControlCentre(kind, row);
    std::vector<COLORREF> out;
    for (int y = c.y - 5; y <= c.y + 5; ++y)
      for (int x = c.x - 12; x <= c.x + 12; ++x) out.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return out;
  }
  static COLORREF Centre(int kind, int row = 0) {
    const std::vector<COLORREF> p = Pixels(kind, row);
    return p[p.size() / 2];
  }
};

TEST_F(RecordingWindowAsioTest, OpeningStartsTheDriverForInputAndClosingStopsIt) {
  Search({Card(AsioInt24LSB)}, true);
  OpenRecordingWindow();
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(AsioInputRunning, 1);
  FakeAsioDriver* driver = FakeAsioCreated(0);
  ASSERT_NE(driver, nullptr);
  EXPECT_TRUE(driver->running.load());
  EXPECT_EQ(AsioDriverSlots[0].inputDescriptions, 2);
  EXPECT_EQ(CurrentRecordActivity(), RecordMonitoring);
  // The inputs run for the meters: their channels are active.
  EXPECT_EQ(AsioDriverSlots[0].active[0].load(), 1);
  EXPECT_EQ(AsioDriverSlots[0].active[1].load(), 1);
  CloseRecordingWindow();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(AsioInputRunning, 0);
  EXPECT_FALSE(driver->running.load());
  EXPECT_EQ(AsioDriverSlots[0].driver, nullptr) << "the driver is released";
}

TEST_F(RecordingWindowAsioTest, TheMonitorBoxAndTheEffectButtonAnswerClicks) {
  Search({Card(AsioInt16LSB)}, true);
  OpenRecordingWindow();
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Centre(7), RGB(255, 255, 255)) << "the monitor box is empty";
  Click(7);
  EXPECT_EQ(AsioInputMonitor[0][0].load(), 1);
  EXPECT_EQ(Centre(7), RGB(0, 0, 0)) << "the monitor box is checked";
  Click(7);
  EXPECT_EQ(AsioInputMonitor[0][0].load(), 0);
  EXPECT_EQ(Centre(7), RGB(255, 255, 255));
  // Src -> FX -> Mix -> Src, each caption painted differently.
  const std::vector<COLORREF> src = Pixels(8);
  Click(8);
  EXPECT_EQ(AsioInputEffect[0][0].load(), 1);
  const std::vector<COLORREF> fx = Pixels(8);
  Click(8);
  EXPECT_EQ(AsioInputEffect[0][0].load(), 2);
  const std::vector<COLORREF> mix = Pixels(8);
  Click(8);
  EXPECT_EQ(AsioInputEffect[0][0].load(), 0);
  EXPECT_NE(src, fx);
  EXPECT_NE(fx, mix);
  EXPECT_EQ(Pixels(8), src);
  // While a take records, only the Record button answers.
  Click(1);
  ASSERT_EQ(CurrentRecordActivity(), RecordFree);
  Click(7);
  Click(8);
  EXPECT_EQ(AsioInputMonitor[0][0].load(), 0);
  EXPECT_EQ(AsioInputEffect[0][0].load(), 0);
}

TEST_F(RecordingWindowAsioTest, WithoutAnOutputOnTheDriverThereIsNoMonitorBox) {
  Search({Card(AsioInt16LSB)}, false);
  OpenRecordingWindow();
  ASSERT_NE(Window(), nullptr);
  const COLORREF background = Centre(7);
  Click(7);
  EXPECT_EQ(AsioInputMonitor[0][0].load(), 0);
  EXPECT_EQ(Centre(7), background);
  EXPECT_NE(background, RGB(255, 255, 255));
  Click(8);
  EXPECT_EQ(AsioInputEffect[0][0].load(), 1);
}

TEST_F(RecordingWindowAsioTest, RecordTakesTheDriversInput) {
  Search({Card(AsioFloat32LSB)}, false);
  OpenRecordingWindow();
  ASSERT_NE(Window(), nullptr);
  FakeAsioDriver* driver = FakeAsioCreated(0);
  ASSERT_NE(driver, nullptr);
  RunSwitches(driver, 4096);
  Click(1);
  ASSERT_EQ(CurrentRecordActivity(), RecordFree);
  RunSwitches(driver, 44100 + 3000);
  Click(1);
  EXPECT_EQ(CurrentRecordActivity(), RecordMonitoring);
  const TakeFile take = ReadTakeFile(Path("Track 001.wav"));
  ASSERT_TRUE(take.ok);
  ASSERT_GE(take.Frames(), 44100);
  const int64_t first = take.Sample16(0, 0) / 3;
  EXPECT_GE(first, 4096) << "the take begins with the input after Record, not before";
  for (int64_t i = 0; i < take.Frames(); ++i) {
    ASSERT_EQ(take.Sample16(i, 0), CountingInput(first + i, 0)) << i;
    ASSERT_EQ(take.Sample16(i, 1), CountingInput(first + i, 1)) << i;
  }
}

}  // namespace recording_window_asio
}  // namespace corvina_test
