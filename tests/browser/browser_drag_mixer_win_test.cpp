// A browser drag let go over the real Track Mixer under Wine: the strip under the point names its
// window's slot and its track; the mixer's header and other windows name none.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "base/app_state.h"
#include "browser/browser_drag_win.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/mixer_windows_win.h"
#include "song/song_model.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/scheme_bitmaps.h"

namespace browser_drag_mixer_test {
namespace {

class BrowserDragMixerWin : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    UiThreadId.store(CurrentThreadId());
    ResetMixerState();
    WNDCLASSA wc{};
    wc.lpfnWndProc = MixerWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "QXMIXER";
    RegisterClassA(&wc);
    for (int t = 0; t < 3; ++t) {
      TrackRecord& r = MakeTrack(t, 0, "tone.wav");
      std::snprintf(r.Name, sizeof r.Name, "Track %d", t + 1);
      r.Volume = 100;
    }
    ResizeBarGrid(16, false);
  }
  void TearDown() override {
    CloseAllMixerWindows();
    UiThreadId.store(0);
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    SongFixture::TearDown();
  }
  // The screen point of a point of the window's client area.
  static POINT Screen(HWND w, int x, int y) {
    POINT p{x, y};
    ClientToScreen(w, &p);
    return p;
  }
};

TEST_F(BrowserDragMixerWin, TheStripUnderThePointNamesItsTrack) {
  OpenMixerWindow(0, -1);
  HWND w = static_cast<HWND>(MixerWindowHandle(0));
  ASSERT_TRUE(w);
  SetWindowPos(w, HWND_TOPMOST, 50, 50, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  UpdateWindow(w);
  for (int strip = 0; strip < 3; ++strip) {
    SCOPED_TRACE(strip);
    const POINT p = Screen(w, 100, 44 + 24 * strip);
    int slot = -1, track = -1;
    ASSERT_TRUE(BrowserMixerStripAt(p.x, p.y, &slot, &track));
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(track, strip);
  }
  // Above the strips (the mixer's own header) and outside the window there is none.
  const POINT header = Screen(w, 100, 10);
  EXPECT_FALSE(BrowserMixerStripAt(header.x, header.y, nullptr, nullptr));
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_FALSE(BrowserMixerStripAt(r.right + 50, r.top + 40, nullptr, nullptr));
}

}  // namespace
}  // namespace browser_drag_mixer_test
