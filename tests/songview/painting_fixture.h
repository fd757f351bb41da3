// A song on a laid-out main window of 1280 pixels whose painters draw on a recording surface
// (natively the surface stands for the window).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/recording_surface.h"

namespace corvina_test {

class PaintingFixture : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearElements();
    UiThreadId = CurrentThreadId();
    MixColumnMode = 0;
    TimingColumnMode = 0;
    TrackDetailsHidden = 0;
    OpenLowerPane = PaneNone;
    Lay(0);
    ResizeBarGrid(64, false);
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    NativeMainSurface = &surface;
    savedRunning = AppRunning;
    AppRunning = 1;
  }
  void TearDown() override {
    NativeMainSurface = nullptr;
    AppRunning = savedRunning;
    UiThreadId = 0;
    SongFixture::TearDown();
  }
  // The layout of the 1280-pixel window (kind 1: everything anew).
  static void Lay(int kind) {
    LayoutMetrics m;
    m.desktopWidth = 1280;
    m.windowWidth = 1280;
    m.clientWidth = 1272;
    m.clientHeight = 900;
    ComputeLayout(m, kind);
  }
  static std::vector<std::string> Texts(const RecordingSurface& s) {
    std::vector<std::string> out;
    for (const DrawOp& op : s.OpsOf(DrawOp::TextOp)) out.push_back(op.text);
    return out;
  }
  static bool HasText(const RecordingSurface& s, const std::string& text) {
    const std::vector<std::string> all = Texts(s);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  RecordingSurface surface;
  int savedRunning = 0;
};

}  // namespace corvina_test
