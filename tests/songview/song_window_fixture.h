// A song on a laid-out song window for tests of its input: large cells on a 1280-pixel desktop
// (grid at x 627, rows from y 97, 22 pixels high, bars 17 pixels wide), details shown, no lower
// pane, the pointer state and the undo history fresh.
#pragma once

#include "base/app_state.h"
#include "base/preferences.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "songview/hit_test.h"
#include "songview/pointer_input.h"
#include "songview/song_view.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/option_bar.h"

namespace corvina_test {

class SongWindowFixture : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearElements();
    AppRunning = 1;
    GridTypeSetting = 1;
    TrackDetailsHidden = 0;
    MixColumnMode = 0;
    TimingColumnMode = 0;
    FxEditMode = 0;
    SbEditMode = 0;
    AltKeyOverride = 0;
    OpenLowerPane = PaneNone;
    PaneFacts = SongWindowPaneFacts{};
    HoverControl = {-1, -1};
    SongPointer = SongPointerStateRecord{};
    PressedControl = -1;
    PressedTrack = -1;
    MuteSelectedMode = SoloSelectedMode = SelectedTracksOnly = 0;
    ClearUndoHistory();
    Lay();
  }
  void TearDown() override {
    CloseTrackPopups(-1);
    FreeLiveEditRow();
    ClearUndoHistory();
    AppRunning = 0;
    TrackDetailsHidden = 0;
    MixColumnMode = 0;
    FxEditMode = 0;
    SbEditMode = 0;
    AltKeyOverride = -1;
    PressedControl = -1;
    MuteSelectedMode = SoloSelectedMode = SelectedTracksOnly = 0;
    SongFixture::TearDown();
  }
  static void Lay() {
    LayoutMetrics m;
    m.desktopWidth = 1280;
    m.windowWidth = 1280;
    m.clientWidth = 1272;
    m.clientHeight = 900;
    ComputeLayout(m, 0);
  }
  // Points: the middle of a bar's column, a row some pixels below its top.
  static int BarX(int bar) { return GridLeft + (bar - FirstVisibleBar) * SongSettings.BarWidth + 5; }
  static int RowY(int row, int below = 5) { return GridTop + row * SongSettings.RowHeight + below; }
};

}  // namespace corvina_test
