// The option bar under the track rows on a recording surface: which buttons stand where and look
// pressed, their function-key numbers, the empty position 7, the overview's strip with its
// "Tempo Map" button disabled on a fixed tempo, and the bevel flag it leaves as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/file_browser.h"
#include "engine/output_devices.h"
#include "songview/arrangement_layout.h"
#include "songview/song_view.h"
#include "tests/songview/painting_fixture.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/drawing.h"
#include "ui/option_bar.h"
#include "ui/recording_surface.h"

namespace {

class OptionBarPainting : public corvina_test::PaintingFixture {
 protected:
  void SetUp() override {
    PaintingFixture::SetUp();
    ShowFunctionKeys = 1;
    PressedControl = -1;
    HalfSpeedPlayback = 0;
    OptionBar = OptionBarFacts{};
    BrowserDocked = 0;
  }
  void TearDown() override {
    ShowFunctionKeys = 0;
    PressedControl = -1;
    HalfSpeedPlayback = 0;
    OptionBar = OptionBarFacts{};
    SongHead.FixedTempoFlag = 0;
    BevelRightEdge = 1;
    PaintingFixture::TearDown();
  }
  // The function-key number drawn on the button at a position, "" for none; pressed tells whether
  // it stands one pixel down and right, as on a pressed face.
  static std::string BadgeAt(const RecordingSurface& s, int position, bool* pressed = nullptr) {
    const UiRect r = OptionButtonRect(position);
    for (const DrawOp& op : s.OpsOf(DrawOp::TextOp)) {
      if (op.rect.top < r.top || op.rect.top > r.top + 5 || op.rect.left < r.left || op.rect.left > r.left + 2)
        continue;
      if (pressed) *pressed = op.rect.left == r.left + 2;
      return op.text;
    }
    return "";
  }
  static const DrawOp* TextOf(const RecordingSurface& s, const std::string& text) {
    for (const DrawOp& op : s.ops)
      if (op.kind == DrawOp::TextOp && op.text == text) return &op;
    return nullptr;
  }
};

TEST_F(OptionBarPainting, EachButtonHasItsPlaceAndFunctionKey) {
  RecordingSurface s;
  DrawOptionBar(s, 0);
  // Track Mixer F3, Song Mixer F4, Zoom F8, Audio Recording F9, half speed and MultiSample
  // Editor none, Keyboard F11, Track Files F12: above 10 the number is written small.
  const char* expected[9] = {"F3", "F4", "F8", "F9", "", "", "f11", "", "f12"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(BadgeAt(s, i), expected[i]) << "position " << i;
  // Position 7 stays empty.
  const UiRect seven = OptionButtonRect(7);
  for (const DrawOp& op : s.ops)
    EXPECT_FALSE(op.rect.left >= seven.left && op.rect.right <= seven.right && op.rect.top >= seven.top &&
                 op.rect.bottom <= seven.bottom + 4 && op.rect.right > op.rect.left)
        << "something drawn at position 7";
  // Without the setting no number is drawn.
  ShowFunctionKeys = 0;
  RecordingSurface plain;
  DrawOptionBar(plain, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(BadgeAt(plain, i), "") << "position " << i;
}

TEST_F(OptionBarPainting, AButtonLooksPressedWhileHeldOrWhileWhatItOpensIsOn) {
  const struct {
    const char* what;
    int position;
    void (*set)();
  } cases[] = {
      {"Track Mixer held", 0, [] { PressedControl = 48; }},
      {"Song Mixer held", 1, [] { PressedControl = 51; }},
      {"the overview open", 2, [] { OptionBar.overviewOpen = true; }},
      {"the recording window open", 3, [] { OptionBar.recordingOpen = true; }},
      {"the keyboard open", 6, [] { OptionBar.keyboardOpen = true; }},
      {"Track Files held", 8, [] { PressedControl = 52; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PressedControl = -1;
    OptionBar = OptionBarFacts{};
    RecordingSurface before;
    DrawOptionBar(before, 0);
    c.set();
    RecordingSurface after;
    DrawOptionBar(after, 0);
    for (int i : {0, 1, 2, 3, 6, 8}) {
      bool down = true, now = false;
      ASSERT_NE(BadgeAt(before, i, &down), "");
      EXPECT_FALSE(down) << "position " << i << " raised at first";
      BadgeAt(after, i, &now);
      EXPECT_EQ(now, i == c.position) << "position " << i;
    }
  }
  // Half-speed playback presses its button, which has no number: its face differs.
  PressedControl = -1;
  OptionBar = OptionBarFacts{};
  RecordingSurface normal;
  DrawOptionBar(normal, 2);
  HalfSpeedPlayback = 1;
  RecordingSurface half;
  DrawOptionBar(half, 2);
  ASSERT_FALSE(half.ops.empty());
  bool differs = normal.ops.size() != half.ops.size();
  for (size_t i = 0; !differs && i < half.ops.size(); ++i)
    differs = half.ops[i].pen != normal.ops[i].pen || half.ops[i].brush != normal.ops[i].brush ||
              half.ops[i].rect.left != normal.ops[i].rect.left || half.ops[i].rect.top != normal.ops[i].rect.top;
  EXPECT_TRUE(differs);
}

TEST_F(OptionBarPainting, TheOverviewStripDisablesTheTempoMapOnAFixedTempoAndLeavesTheBevelFlag) {
  OpenLowerPane = PaneOverview;
  Lay(1);
  SongHead.FixedTempoFlag = 0;
  RecordingSurface free;
  DrawOptionBar(free, 0);
  EXPECT_EQ(BevelRightEdge, 1) << "bevels have their right side again";
  const DrawOp* sections = TextOf(free, "Sections");
  const DrawOp* tempo = TextOf(free, "Tempo Map");
  ASSERT_TRUE(sections);
  ASSERT_TRUE(tempo);
  ASSERT_TRUE(TextOf(free, "Bookmarks"));
  ASSERT_TRUE(TextOf(free, "x2"));
  EXPECT_EQ(tempo->pen, sections->pen) << "enabled, it reads like the others";
  SongHead.FixedTempoFlag = 1;
  RecordingSurface fixed;
  DrawOptionBar(fixed, 13);
  const DrawOp* disabled = TextOf(fixed, "Tempo Map");
  ASSERT_TRUE(disabled);
  EXPECT_NE(disabled->pen, sections->pen) << "a fixed tempo has no tempo map";
  EXPECT_FALSE(TextOf(fixed, "Sections")) << "part 13 is the Tempo Map button alone";
  EXPECT_EQ(BevelRightEdge, 1);
  OpenLowerPane = PaneNone;
}

TEST_F(OptionBarPainting, TheGlyphsTakeTheStatusBrushesOfTheDisplay) {
  // The mixers' triangles in blue, the MultiSample Editor's rectangle in yellow.
  const struct {
    int depth, position;
    ColourValue glyph;
  } cases[] = {
      {32, 0, Rgb(112, 112, 192)}, {32, 1, Rgb(112, 112, 192)}, {32, 5, Rgb(235, 235, 64)},
      {8, 0, Rgb(0, 0, 255)},      {8, 1, Rgb(0, 0, 255)},      {8, 5, Rgb(255, 255, 0)},
  };
  const int saved = StatusObjectsDepth;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth * 10 + c.position);
    StatusObjectsDepth = c.depth;
    RecordingSurface s;
    DrawOptionBar(s, 0);
    const UiRect r = OptionButtonRect(c.position);
    int inside = 0;
    for (const DrawOp& op : s.ops) {
      const bool in = op.rect.left >= r.left && op.rect.right <= r.right && op.rect.top >= r.top &&
                      op.rect.bottom <= r.bottom;
      const bool point = !op.points.empty() && op.points[0].x >= r.left && op.points[0].x <= r.right &&
                         op.points[0].y >= r.top && op.points[0].y <= r.bottom;
      if ((in || point) && (op.brush == c.glyph || op.pen == c.glyph)) ++inside;
    }
    EXPECT_GT(inside, 0);
  }
  StatusObjectsDepth = saved;
}

}  // namespace
