// The option bar under the track rows on a recording surface: which buttons stand where and look
// pressed, their function-key numbers, the empty position 7, the overview's strip with its
// "Tempo Map" button disabled on a fixed tempo, the docked browser's list modes, Timestretch check
// box and preview sliders, and the bevel flag it leaves as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/file_browser.h"
#include "base/preferences.h"
#include "engine/output_devices.h"
#include "midi/midi_browser.h"
#include "songview/button_commands.h"
#include "songview/hit_test.h"
#include "songview/arrangement_layout.h"
#include "songview/song_view.h"
#include "tests/songview/painting_fixture.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/drawing.h"
#include "ui/colours.h"
#include "ui/option_bar.h"
#include "ui/palette.h"
#include "ui/recording_surface.h"
#include "ui/scheme_bitmaps.h"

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

namespace {

// The docked browser's strip: element 14 in colours of its own, the check marks as two bitmaps,
// every item of the panel offered and "Single Play" chosen.
class BrowserItemsPainting : public OptionBarPainting {
 protected:
  void SetUp() override {
    OptionBarPainting::SetUp();
    ShowFunctionKeys = 0;
    ColourElements[14].wcolor = static_cast<int32_t>(Rgb(200, 200, 200));
    ColourElements[14].tcolor = static_cast<int32_t>(Rgb(10, 20, 30));
    ColourElements[14].btcolor = static_cast<int32_t>(Rgb(40, 50, 60));
    BitmapsLoaded = 1;
    ControlBitmaps[CbCheckOn] = corvina_test::SolidSchemeBitmap(12, 12, Rgb(1, 1, 1));
    ControlBitmaps[CbCheckOff] = corvina_test::SolidSchemeBitmap(12, 12, Rgb(2, 2, 2));
    savedItems_.assign(PreviewPanelItems, PreviewPanelItems + 6);
    savedFlags_ = PreviewSliderFlags;
    savedOption_ = FileWindowLoopSetting;
    savedMode_ = BrowserListMode;
    savedVolume_ = MainVolume;
    SetItems({1, 1, 1, 1, 1, 0});
    BrowserListMode = 0;
    FileWindowLoopSetting = 0;
    MainVolume = 100;
    BrowserDocked = 1;
    OpenLowerPane = PaneBrowser;
  }
  void TearDown() override {
    FreeDeviceBitmap(ControlBitmaps[CbCheckOn].handle);
    FreeDeviceBitmap(ControlBitmaps[CbCheckOff].handle);
    ControlBitmaps[CbCheckOn] = ControlBitmaps[CbCheckOff] = SchemeBitmap{};
    BitmapsLoaded = 0;
    std::copy(savedItems_.begin(), savedItems_.end(), PreviewPanelItems);
    PreviewSliderFlags = savedFlags_;
    FileWindowLoopSetting = savedOption_;
    BrowserListMode = savedMode_;
    MainVolume = savedVolume_;
    BrowserDocked = 0;
    OpenLowerPane = PaneNone;
    PaneFacts = SongWindowPaneFacts{};
    OptionBarPainting::TearDown();
  }
  static void SetItems(std::vector<uint8_t> items) {
    std::copy(items.begin(), items.end(), PreviewPanelItems);
    PreviewSliderFlags = static_cast<int16_t>((items[4] ? 0x00FF : 0) | (items[5] ? 0xFF00 : 0));
  }
  static const char* ModeText(int i) {
    static const char* const kModes[3] = {"Single Play", "Percussion", "Notes"};
    return kModes[i];
  }
  // The right edge of a button's bevel: a polygon that starts down its right side.
  static bool HasRightBevel(const RecordingSurface& s, int item) {
    const int right = BrowserItemLeft(item) + 69, top = PaneStripTop();
    for (const DrawOp& op : s.OpsOf(DrawOp::Poly))
      if (op.points.size() == 4 && op.points[0].x == right && op.points[0].y == top && op.points[1].x == right)
        return true;
    return false;
  }
  // A fill of element 14's background over the whole of a mode button's place.
  static bool Erased(const RecordingSurface& s, int left, int right) {
    const int y1 = PaneStripTop();
    for (const DrawOp& op : s.OpsOf(DrawOp::Fill))
      if (op.brush == Rgb(200, 200, 200) && op.rect.left <= left && op.rect.right >= right && op.rect.top <= y1 &&
          op.rect.bottom >= y1 + 17)
        return true;
    return false;
  }
  static const DrawOp* LastTextOf(const RecordingSurface& s, const std::string& text) {
    const DrawOp* last = nullptr;
    for (const DrawOp& op : s.ops)
      if (op.kind == DrawOp::TextOp && op.text == text) last = &op;
    return last;
  }
  static int CheckMarks(const RecordingSurface& s, BitmapHandle mark) {
    int n = 0;
    for (const DrawOp& op : s.OpsOf(DrawOp::Copy))
      if (op.bitmap == mark) ++n;
    return n;
  }
  std::vector<uint8_t> savedItems_;
  int16_t savedFlags_ = 0, savedOption_ = 0, savedMode_ = 0, savedVolume_ = 127;
};

// Each list mode is a text button in its place: pressed while it is the chosen mode or held,
// drawn disabled when the selection does not offer it, and under the MultiSample Editor not drawn
// at all then; the first two leave out the right bevel edge.
TEST_F(BrowserItemsPainting, TheListModesShowTheirPlaceModeAndAvailability) {
  // Per mode: 'u' up, 'd' down, 'x' disabled and up, 'X' disabled and down, '-' not drawn.
  const struct Case {
    const char* what;
    std::vector<uint8_t> items;
    bool multi;
    int16_t mode, held;
    const char* looks;
  } cases[] = {
      {"every mode offered, the first chosen", {1, 1, 1, 1, 1, 0}, false, 0, -1, "duu"},
      {"Percussion chosen", {1, 1, 1, 1, 1, 0}, false, 1, -1, "udu"},
      {"Notes held down", {1, 1, 1, 1, 1, 0}, false, 0, 55, "dud"},
      {"nothing offered", {0, 0, 0, 0, 0, 0}, false, 1, -1, "xXx"},
      {"under the MultiSample Editor", {0, 0, 0, 0, 0, 0}, true, 0, -1, "---"},
      {"under the MultiSample Editor, offered", {1, 1, 1, 1, 0, 0}, true, 2, -1, "uud"},
  };
  const ColourValue text = GetButtonTextColour(14), shade = GetButtonShadeColour(14);
  ASSERT_NE(text, shade);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetItems(c.items);
    OptionBar.multiSampleEditor = c.multi;
    BrowserListMode = c.mode;
    PressedControl = c.held;
    RecordingSurface s;
    DrawOptionBar(s, 0);
    EXPECT_EQ(BevelRightEdge, 1);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(ModeText(i));
      const int x = BrowserItemLeft(i), y1 = PaneStripTop();
      EXPECT_EQ(x, 4 * HeaderSpread + 342 + 70 * i);
      const char look = c.looks[i];
      const DrawOp* label = LastTextOf(s, ModeText(i));
      if (look == '-') {
        EXPECT_FALSE(label);
        EXPECT_TRUE(Erased(s, x, x + 69));
        continue;
      }
      ASSERT_TRUE(label);
      const int down = look == 'd' || look == 'X' ? 1 : 0;
      EXPECT_EQ(label->font, UiFont::Small);
      EXPECT_EQ(label->rect.right, x + 69 + down);
      EXPECT_EQ(label->rect.left, x + down) << "a pressed text moves right";
      EXPECT_GE(label->rect.top, y1);
      EXPECT_EQ(label->pen, look == 'x' || look == 'X' ? shade : text);
      EXPECT_EQ(HasRightBevel(s, i), i == 2) << "the first two have no right bevel edge";
    }
  }
}

// The check box shows the preview's Timestretch option beside its word, only while the selection
// can be stretched.
TEST_F(BrowserItemsPainting, TheTimestretchCheckBoxFollowsTheOption) {
  const struct Case {
    uint8_t offered;
    int16_t option;
  } cases[] = {{1, 0}, {1, 1}, {0, 1}};
  const int x = BrowserItemLeft(3), y1 = PaneStripTop();
  EXPECT_EQ(x, 4 * HeaderSpread + 552);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered * 10 + c.option);
    SetItems({1, 1, 1, c.offered, 1, 0});
    FileWindowLoopSetting = c.option;
    RecordingSurface s;
    DrawOptionBar(s, 0);
    const DrawOp* word = TextOf(s, "Timestretch");
    EXPECT_EQ(CheckMarks(s, ControlBitmaps[CbCheckOn].handle), c.offered && c.option ? 1 : 0);
    EXPECT_EQ(CheckMarks(s, ControlBitmaps[CbCheckOff].handle), c.offered && !c.option ? 1 : 0);
    if (!c.offered) {
      EXPECT_FALSE(word);
      EXPECT_TRUE(Erased(s, x, x + 90)) << "an older box goes away";
      continue;
    }
    ASSERT_TRUE(word);
    EXPECT_EQ(word->rect.left, x + 26);
    EXPECT_EQ(word->rect.top, y1 + 1);
    EXPECT_EQ(word->font, UiFont::Small);
    EXPECT_EQ(word->pen, Rgb(10, 20, 30)) << "in the strip's text colour";
    for (const DrawOp& op : s.OpsOf(DrawOp::Copy))
      if (op.bitmap == ControlBitmaps[CbCheckOn].handle || op.bitmap == ControlBitmaps[CbCheckOff].handle) {
        EXPECT_EQ(op.rect.left, x + 9 + 1) << "the 12-pixel mark centred in the box at x + 9";
        EXPECT_EQ(op.rect.top, y1 + 1 + 1);
      }
  }
}

// Each redraw number draws its own items: 9 the browser's whole part, 10 to 13 one item each, 12
// also the two sliders; part 0 all of it. The overview's buttons stay away while the browser is
// docked.
TEST_F(BrowserItemsPainting, EachPartRedrawsItsOwnItems) {
  SetItems({1, 1, 1, 1, 1, 1});
  CurrentPreviewVelocity() = 70;
  const struct Case {
    int part;
    bool modes[3], timestretch, sliders;
  } cases[] = {
      {0, {true, true, true}, true, true},     {9, {true, true, true}, true, true},
      {10, {true, false, false}, false, false}, {11, {false, true, false}, false, false},
      {12, {false, false, true}, false, true},  {13, {false, false, false}, true, false},
      {1, {false, false, false}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    RecordingSurface s;
    DrawOptionBar(s, c.part);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TextOf(s, ModeText(i)) != nullptr, c.modes[i]) << ModeText(i);
    EXPECT_EQ(TextOf(s, "Timestretch") != nullptr, c.timestretch);
    EXPECT_EQ(TextOf(s, "100  ") != nullptr, c.sliders) << "the preview volume's read-out";
    EXPECT_EQ(TextOf(s, "+6 ") != nullptr, c.sliders) << "the velocity's read-out";
    EXPECT_FALSE(TextOf(s, "Sections") || TextOf(s, "Tempo Map"));
    EXPECT_EQ(BevelRightEdge, 1);
  }
  CurrentPreviewVelocity() = 64;
}

// The browser uses the strip itself while it serves a track that has a file; the MultiSample
// Editor shows the items whatever the browser serves.
TEST_F(BrowserItemsPainting, TheItemsGiveWayToABrowserServingATrackWithAFile) {
  MakeTrack(2, 0, "C:\\kick.wav");
  MakeTrack(3, 0);
  const struct Case {
    int track;
    bool multi, shown;
  } cases[] = {
      {-1, false, true}, {3, false, true}, {2, false, false}, {2, true, true}, {SongHead.TrackCount, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track * 10 + c.multi);
    OptionBar.multiSampleEditor = c.multi;
    EXPECT_EQ(DockedBrowserItemsShown(c.track), c.shown);
  }
}

}  // namespace
