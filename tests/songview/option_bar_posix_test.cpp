// A press on the docked browser's "Percussion" as the song window takes it, with the window's
// painting recorded: held, the button is drawn down at once; let go, it is the chosen mode and
// "Single Play" is drawn up again. A press on the preview-volume slider shows its new value at
// once. (Natively the recording surface stands for the window.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "browser/file_browser.h"
#include "midi/midi_browser.h"
#include "songview/arrangement_refresh.h"
#include "songview/button_commands.h"
#include "songview/hit_test.h"
#include "songview/pointer_input.h"
#include "tests/songview/painting_fixture.h"
#include "ui/option_bar.h"

namespace {

// Presses controls on the docked browser's strip through the song window's own input functions and
// checks what the recording surface received. SetUp offers all six panel items and docks the
// browser in the lower pane, and TearDown puts the globals back. Each test finds its control by
// asking the hit test, clears the recorded drawing, presses, and then looks for the redrawn text.
class BrowserStripPress : public corvina_test::PaintingFixture {
 protected:
  void SetUp() override {
    PaintingFixture::SetUp();
    std::copy(PreviewPanelItems, PreviewPanelItems + 6, savedItems_);
    savedMode_ = BrowserListMode;
    savedFlags_ = PreviewSliderFlags;
    savedVolume_ = MainVolume;
    PreviewSliderFlags = 0x00FF;
    PaneFacts.browserVolumeSlider = true;
    std::fill(PreviewPanelItems, PreviewPanelItems + 6, uint8_t{1});
    BrowserListMode = 0;
    PressedControl = -1;
    BrowserDocked = 1;
    OpenLowerPane = PaneBrowser;
    PaneFacts.browserButtonsShown = 15;
  }
  void TearDown() override {
    std::copy(savedItems_, savedItems_ + 6, PreviewPanelItems);
    BrowserListMode = savedMode_;
    PreviewSliderFlags = savedFlags_;
    MainVolume = savedVolume_;
    PressedControl = -1;
    BrowserDocked = 0;
    OpenLowerPane = PaneNone;
    // The pane facts were not saved; going back to their defaults undoes the slider and button
    // settings made in SetUp.
    PaneFacts = SongWindowPaneFacts{};
    PaintingFixture::TearDown();
  }
  // Returns the last match, since later drawing covers earlier, or null for none. The pointer
  // refers into surface.ops, so use it before the list is cleared or drawn to again.
  const DrawOp* Drawn(const std::string& text) const {
    const DrawOp* last = nullptr;
    for (const DrawOp& op : surface.ops)
      if (op.kind == DrawOp::TextOp && op.text == text) last = &op;
    return last;
  }
  uint8_t savedItems_[6] = {};
  int16_t savedMode_ = 0, savedFlags_ = 0, savedVolume_ = 127;
};

TEST_F(BrowserStripPress, HeldItIsDrawnDownAndLetGoItStaysTheChosenMode) {
  const int left = BrowserItemLeft(1), y = PaneStripTop() + 8;
  int x = -1;
  for (int px = left; px <= left + 69 && x < 0; ++px)
    if (ControlAtPoint(px, y) == 54) x = px;
  ASSERT_GE(x, 0) << "the hit test finds Percussion on its button";
  surface.ops.clear();
  SongWindowPress(x, y);
  EXPECT_EQ(PressedControl, 54);
  const DrawOp* held = Drawn("Percussion");
  ASSERT_TRUE(held) << "the press redraws the button";
  EXPECT_EQ(held->rect.left, left + 1) << "drawn pressed while held";
  surface.ops.clear();
  // The action takes no argument; PressedControl still holds 54 here and is reset only afterwards.
  SongWindowControlAction();
  PressedControl = -1;
  EXPECT_EQ(BrowserListMode, 1);
  const DrawOp* chosen = Drawn("Percussion");
  const DrawOp* single = Drawn("Single Play");
  ASSERT_TRUE(chosen && single) << "the old and the new mode are redrawn";
  EXPECT_EQ(chosen->rect.left, left + 1) << "the chosen mode stays down";
  EXPECT_EQ(single->rect.left, BrowserItemLeft(0)) << "the old one comes up";
}

TEST_F(BrowserStripPress, APressOnThePreviewVolumeSliderShowsItsNewValue) {
  const int y = PaneStripTop() + 8;
  int x = -1;
  // The first hit is the slider's left end, so the press goes 20 pixels further in, where the
  // volume should be above 0.
  for (int px = 0; px < 1272 && x < 0; ++px)
    if (ControlAtPoint(px, y) == 62) x = px + 20;
  ASSERT_GE(x, 0) << "the slider is on the strip";
  ASSERT_EQ(ControlAtPoint(x, y), 62);
  // Starting from 0 means a positive volume can only come from the press.
  MainVolume = 0;
  surface.ops.clear();
  SongWindowPress(x, y);
  PressedControl = -1;
  ASSERT_GT(MainVolume, 0) << "the press sets the volume";
  char readOut[16];
  // Drawn compares whole texts, so the padding matters: 7 gives two leading spaces, 100 none, and
  // both end in two spaces.
  std::snprintf(readOut, sizeof readOut, "%3d  ", MainVolume);
  EXPECT_TRUE(Drawn(readOut)) << "the slider is drawn with " << readOut;
}

}  // namespace
