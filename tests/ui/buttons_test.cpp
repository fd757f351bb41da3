#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/ui/ui_fixture.h"
#include "ui/buttons.h"
#include "ui/palette.h"
#include "ui/recording_surface.h"

namespace {

using corvina_test::UiFixture;

class ButtonsTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    UseSliderButton = 1;
    UseSliderBar = 1;
    SliderButtonWidth = SliderButtonHeight = 8;
    ShowFunctionKeys = 0;
    FunctionKeyBadge = 0;
  }
};

TEST_F(ButtonsTest, LitLengthOfASlider) {
  EXPECT_EQ(SliderLitLength(64, 1, 127, 100), 50);
  EXPECT_EQ(SliderLitLength(5, 5, 5, 128), 128);
  EXPECT_EQ(SliderLitLength(127, 0, 127, 128), 128);
  EXPECT_EQ(SliderLitLength(200, 0, 127, 128), 128);
  EXPECT_EQ(SliderLitLength(0, -64, 63, 128), 64);
  EXPECT_EQ(SliderLitLength(-10, 0, 127, 128), -10);
}

TEST_F(ButtonsTest, MixerSlidersRecordTheirPosition) {
  RecordingSurface s;
  DrawSlider(s, 64, 10, 10, 0, 1, 127, 100, 5, 3, -1, 0);
  EXPECT_EQ(SliderPositions[1][3], 50);
}

// Hatched pieces along a horizontal slider at x 10: start and end column of each.
std::vector<std::pair<int, int>> Hatches(const RecordingSurface& s) {
  std::vector<std::pair<int, int>> out;
  for (const DrawOp& op : s.OpsOf(DrawOp::Hatch)) out.push_back({op.rect.left, op.rect.right});
  return out;
}

TEST_F(ButtonsTest, DrawnSliderPiecesWithoutBitmaps) {
  RecordingSurface s(300, 40, 0);
  DrawSlider(s, 64, 10, 20, 0, 0, 128, 128, 4, -1, -1, 0);
  // The groove bevel: 132 plus the 8-pixel button, from x - 2.
  std::vector<DrawOp> polys = s.OpsOf(DrawOp::Poly);
  ASSERT_GE(polys.size(), 4u);
  EXPECT_EQ(polys[1].points[0].x, 8);
  EXPECT_EQ(polys[1].points[1].x, 148);
  // p = 64: the lit piece from 3 to p + 3 along the groove (less the hatch's one pixel).
  const int L = 8;
  std::vector<std::pair<int, int>> h = Hatches(s);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].first, L + 3 - 1);
  EXPECT_EQ(h[0].second, L + 64 + 3 - 1);
  // The unlit piece after the button, filled with the background, up to G - 3.
  bool found = false;
  for (const DrawOp& op : s.OpsOf(DrawOp::Fill))
    if (op.rect.left == L + 64 + 3 + 8 - 1 && op.rect.right == L + 140 - 3) found = true;
  EXPECT_TRUE(found);
  // The 8 x 8 button at p + 3 with a raised edge.
  bool button = false;
  for (const DrawOp& op : s.OpsOf(DrawOp::Fill))
    if (op.rect.left == L + 64 + 3 && op.rect.right == L + 64 + 3 + 8 && op.rect.bottom - op.rect.top == 8) button = true;
  EXPECT_TRUE(button);
  EXPECT_EQ(polys.size(), 8u);
}

TEST_F(ButtonsTest, AtTheHiddenPositionNeitherButtonNorLitBarIsDrawn) {
  RecordingSurface s;
  DrawSlider(s, 40, 10, 20, 0, 0, 128, 128, 4, -1, 40, 0);
  EXPECT_TRUE(s.OpsOf(DrawOp::Hatch).empty());
  EXPECT_EQ(s.OpsOf(DrawOp::Poly).size(), 4u);  // the groove bevel only
  RecordingSurface other;
  DrawSlider(other, 41, 10, 20, 0, 0, 128, 128, 4, -1, 40, 0);
  EXPECT_EQ(other.OpsOf(DrawOp::Hatch).size(), 1u);
  EXPECT_EQ(other.OpsOf(DrawOp::Poly).size(), 8u);
}

TEST_F(ButtonsTest, ASixtyFourPixelSliderIsDrawnPlain) {
  RecordingSurface s;
  DrawSlider(s, 32, 10, 20, 0, 0, 64, 64, 4, -1, -1, 0);
  std::vector<DrawOp> polys = s.OpsOf(DrawOp::Poly);
  ASSERT_EQ(polys.size(), 4u);
  EXPECT_EQ(polys[1].points[0].y, 18);  // the groove two pixels lower
  ASSERT_EQ(s.OpsOf(DrawOp::Hatch).size(), 1u);
  EXPECT_EQ(s.OpsOf(DrawOp::Hatch)[0].rect.left, 10);
  EXPECT_EQ(s.OpsOf(DrawOp::Hatch)[0].rect.right, 10 + 32 - 1);
}

TEST_F(ButtonsTest, TextOffsetsByButtonHeight) {
  struct Case {
    int height, fontKind, pressed;
    int topShift;
  } cases[] = {
      {11, 1, 0, 0},   // SmallFont keeps its top in an 11-high button
      {12, 1, 0, 0},   // and 12 high moves it up by one from the usual one down
      {13, 1, 0, 1},
      {20, 1, 0, 2 + 3},
      {12, 0, 0, -1},
      {14, 2, 0, 6},
      {14, 3, 0, 4},
      {14, 0, 1, 1},
  };
  for (const Case& c : cases) {
    TextButtonLayout lay = LayOutButtonText(UiRect{0, 100, 50, 100 + c.height}, c.pressed, c.fontKind, 1);
    EXPECT_EQ(lay.rect.top - 100, c.topShift) << c.height << " kind " << c.fontKind;
  }
  EXPECT_EQ(LayOutButtonText(UiRect{0, 0, 50, 14}, 0, 0, 1).font, UiFont::Normal);
  EXPECT_EQ(LayOutButtonText(UiRect{0, 0, 50, 14}, 0, 3, 1).font, UiFont::LargeBold);
  EXPECT_EQ(LayOutButtonText(UiRect{0, 0, 50, 14}, 0, 9, 1).font, UiFont::Small);
}

// The text colour of each colour kind. Kind 0, the disabled look, draws the text in the button's
// shade, first in white one pixel right and down when every channel of its button text is dark.
// A pressed text button's text moves one pixel right (the whole rectangle, so that centred text
// moves too) and one down with its bottom kept; a scheme with button bitmaps keeps it still.
TEST_F(ButtonsTest, PressedTextMovesOnePixelRightAndDown) {
  const UiRect r{10, 100, 60, 114};
  for (int present : {0, 1}) {
    SCOPED_TRACE(present);
    ButtonBitmapsPresent = present;
    const UiRect up = LayOutButtonText(r, 0, 0, 1).rect;
    const UiRect down = LayOutButtonText(r, 1, 0, 1).rect;
    const int shift = present ? 0 : 1;
    EXPECT_EQ(down.left, up.left + shift);
    EXPECT_EQ(down.right, up.right + shift);
    EXPECT_EQ(down.top, up.top + shift);
    EXPECT_EQ(down.bottom, up.bottom);
    // Centred text follows: its rectangle's middle moves by the whole pixel.
    RecordingSurface s;
    DrawTextButton(s, r, 1, 0, "Solo", 1, 4);
    const std::vector<DrawOp> texts = s.OpsOf(DrawOp::TextOp);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rect.left + texts[0].rect.right, up.left + up.right + 2 * shift);
  }
  ButtonBitmapsPresent = 0;
}

TEST_F(ButtonsTest, TextButtonColourKinds) {
  SetElementField(ColourElements[4], offsetof(ColourElement, btcolor), static_cast<int32_t>(Rgb(20, 30, 191)));
  SetElementField(ColourElements[4], offsetof(ColourElement, shcolor), static_cast<int32_t>(Rgb(7, 7, 7)));
  struct Case {
    int kind;
    std::vector<ColourValue> colours;  // of the texts, in drawing order
  } cases[] = {
      {1, {Rgb(20, 30, 191)}},
      {2, {SystemColour(SysColourGreyText)}},
      {3, {Rgb(0, 96, 0)}},
      {4, {Rgb(235, 235, 64)}},
      {5, {Rgb(255, 0, 0)}},
      {0, {Rgb(255, 255, 255), Rgb(7, 7, 7)}},
  };
  const UiRect r{10, 10, 70, 24};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RecordingSurface s;
    DrawTextButton(s, r, 0, 1, "Mute", c.kind, 4);
    const std::vector<DrawOp> texts = s.OpsOf(DrawOp::TextOp);
    ASSERT_EQ(texts.size(), c.colours.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].pen, c.colours[i]) << i;
    if (texts.size() == 2) {
      EXPECT_EQ(texts[0].rect.left, texts[1].rect.left + 1);
      EXPECT_EQ(texts[0].rect.top, texts[1].rect.top + 1);
    }
  }
  // A light button text (one channel of 192 or more) gets no white shadow; with a button
  // background the shade is a blend of it towards the text.
  SetElementField(ColourElements[4], offsetof(ColourElement, btcolor), static_cast<int32_t>(Rgb(0, 0, 192)));
  SetElementField(ColourElements[4], offsetof(ColourElement, bbcolor), static_cast<int32_t>(Rgb(90, 90, 90)));
  RecordingSurface s;
  DrawTextButton(s, r, 0, 1, "Mute", 0, 4);
  const std::vector<DrawOp> texts = s.OpsOf(DrawOp::TextOp);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].pen, Rgb(60, 60, 124));
}

// An icon button's glyph: the given pen and brush when filled (the text pen becomes the element's
// button-text pen), the grey pen and no brush when not; an embossed glyph is drawn first in white
// (grey when filled), then one pixel up and left of it, down and right when pressed.
TEST_F(ButtonsTest, IconButtonPensAndEmbossing) {
  const ColourValue pen = Rgb(1, 1, 1), brush = Rgb(2, 2, 2);
  SetElementField(ColourElements[15], offsetof(ColourElement, tcolor), static_cast<int32_t>(pen));
  SetElementField(ColourElements[4], offsetof(ColourElement, btcolor), static_cast<int32_t>(Rgb(3, 3, 3)));
  struct Glyph {
    int x, y;
    ColourValue pen, brush;
  };
  struct Case {
    const char* name;
    int pressed, filled, embossed, element;
    std::vector<Glyph> glyphs;  // the glyph's rectangles, in drawing order
  } cases[] = {
      {"filled", 0, 1, 0, 5, {{14, 13, pen, brush}}},
      {"filled with a button-text pen", 0, 1, 0, 4, {{14, 13, Rgb(3, 3, 3), brush}}},
      {"not filled", 0, 0, 0, 4, {{14, 13, Rgb(128, 128, 128), NoColour}}},
      {"pressed", 1, 1, 0, 5, {{15, 14, pen, brush}}},
      {"embossed", 0, 0, 1, 5,
       {{15, 14, Rgb(255, 255, 255), NoColour}, {14, 13, Rgb(128, 128, 128), NoColour}}},
      {"embossed and filled", 0, 1, 1, 5,
       {{15, 14, Rgb(128, 128, 128), Rgb(128, 128, 128)}, {14, 13, pen, brush}}},
      {"embossed and pressed", 1, 0, 1, 5,
       {{15, 14, Rgb(255, 255, 255), NoColour}, {16, 15, Rgb(128, 128, 128), NoColour}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSurface s;
    DrawIconButton(s, 10, 10, 30, 24, c.pressed, c.filled, 1, 4, 3, 6, 5, pen, brush, c.embossed, c.element);
    std::vector<DrawOp> rects = s.OpsOf(DrawOp::Rect);
    ASSERT_GE(rects.size(), c.glyphs.size());
    rects.erase(rects.begin(), rects.end() - static_cast<std::ptrdiff_t>(c.glyphs.size()));
    for (size_t i = 0; i < c.glyphs.size(); ++i) {
      EXPECT_EQ(rects[i].rect.left, c.glyphs[i].x) << i;
      EXPECT_EQ(rects[i].rect.top, c.glyphs[i].y) << i;
      EXPECT_EQ(rects[i].pen, c.glyphs[i].pen) << i;
      EXPECT_EQ(rects[i].brush, c.glyphs[i].brush) << i;
    }
  }
}

TEST_F(ButtonsTest, FunctionKeyBadgesShiftTheContentOnlyWhenShown) {
  RecordingSurface s;
  UiRect r{10, 10, 60, 24};
  FunctionKeyBadge = 3;
  DrawButtonFace(s, r, 0, 4, 1);
  EXPECT_EQ(r.left, 10);
  EXPECT_TRUE(s.OpsOf(DrawOp::TextOp).empty());
  ShowFunctionKeys = 1;
  DrawButtonFace(s, r, 0, 4, 1);
  EXPECT_EQ(r.left, 16);
  ASSERT_EQ(s.OpsOf(DrawOp::TextOp).size(), 1u);
  EXPECT_EQ(s.OpsOf(DrawOp::TextOp)[0].text, "F3");
  EXPECT_EQ(s.OpsOf(DrawOp::TextOp)[0].rect.top, 12);
  UiRect wide{10, 10, 60, 24};
  FunctionKeyBadge = 11;
  DrawButtonFace(s, wide, 1, 4, 1);
  EXPECT_EQ(s.OpsOf(DrawOp::TextOp).back().text, "f11");
  EXPECT_EQ(s.OpsOf(DrawOp::TextOp).back().rect.left, 15);
  EXPECT_EQ(wide.left, 17);
}

TEST_F(ButtonsTest, PressedBitmapButtonsShiftUnlessTheSchemeHasButtonBitmaps) {
  Image im(4, 4, Rgb(1, 1, 1));
  SchemeBitmap b;
  b.handle = CreateDeviceBitmap(im);
  b.width = b.height = 4;
  for (int present : {0, 1}) {
    ButtonBitmapsPresent = present;
    RecordingSurface s;
    DrawBitmapButton(s, 0, 0, 12, 12, 1, b, 4);
    std::vector<DrawOp> copies = s.OpsOf(DrawOp::CopyKeyed);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].rect.left, present ? 4 : 5);
  }
  ButtonBitmapsPresent = 0;
  FreeDeviceBitmap(b.handle);
}

TEST_F(ButtonsTest, GlyphShapes) {
  RecordingSurface s;
  DrawGlyph(s, 7, 0, 0, 6, 5, 0, 0);
  ASSERT_EQ(s.ops.size(), 1u);
  EXPECT_EQ(s.ops[0].points.size(), 4u);  // odd height: the tip is two points
  s.ops.clear();
  DrawGlyph(s, 10, 10, 10, 2, 2, 0, 0);
  ASSERT_EQ(s.ops[0].points.size(), 12u);
  EXPECT_TRUE(s.ops[0].points[0] == (UiPoint{12, 9}));
  EXPECT_TRUE(s.ops[0].points[6] == (UiPoint{15, 16}));
}

// A slider button thicker than the groove image: the bands above and below the groove take the
// element's background along the slider, but not under the button.
// A bipolar slider drawn from the scheme's images lights the stretch between its centre and the
// position, on either side; at the centre nothing is lit and, without a button, a two-pixel mark
// in the text pen stands at the centre.
TEST_F(ButtonsTest, ABipolarBitmapSliderLightsFromItsCentre) {
  const ColourValue off = Rgb(30, 30, 30), on = Rgb(0, 200, 0);
  ControlBitmaps[CbSliderOff] = SolidBitmap(40, 6, off);
  ControlBitmaps[CbSliderOffStretched] = SolidBitmap(144, 6, off);
  ControlBitmaps[CbSliderOn] = SolidBitmap(40, 6, on);
  ControlBitmaps[CbSliderOnStretched] = SolidBitmap(144, 6, on);
  BitmapsLoaded = 1;  // the fixture frees them
  // Groove from x 8 (L), images from y 19; the centre c = 64 lies at L + 67 along the images.
  struct Case {
    int value;
    std::vector<int> lit, unlit;  // columns of row 21
  } cases[] = {
      {32, {76, 90, 105}, {70, 120, 140}},   // right of the centre: lit from L + 67 to L + p + 3
      {-32, {45, 58, 73}, {30, 40, 100}},    // left of it: lit from L + p + 3 to L + 67
      {0, {}, {30, 74, 76, 120}},            // at the centre: nothing lit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    RecordingSurface s(200, 40, 0);
    DrawSlider(s, c.value, 10, 20, 0, -64, 63, 128, 4, -1, -1, 0);
    for (int x : c.lit) EXPECT_EQ(s.PixelAt(x, 21), on) << x;
    for (int x : c.unlit) EXPECT_EQ(s.PixelAt(x, 21), off) << x;
    const std::vector<DrawOp> lines = s.OpsOf(DrawOp::LineOp);
    if (c.value == 0) {
      ASSERT_EQ(lines.size(), 1u) << "the centre mark";
      // At 66 + half the button's width along the groove, from its near edge (T + o).
      const int x = 8 + 66 + SliderButtonWidth / 2;
      EXPECT_TRUE(lines[0].points[0] == (UiPoint{x, 19}));
      EXPECT_TRUE(lines[0].points[1] == (UiPoint{x, 21}));
      EXPECT_EQ(lines[0].pen, TextPenColour());
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST_F(ButtonsTest, AThickButtonFillsTheBandsBesideTheGrooveExceptUnderItself) {
  const ColourValue groove = Rgb(30, 30, 30), back = Rgb(200, 10, 10);
  ColourElements[4].wcolor = static_cast<int32_t>(back);
  ControlBitmaps[CbSliderOff] = SolidBitmap(40, 6, groove);
  ControlBitmaps[CbSliderOffStretched] = SolidBitmap(144, 6, groove);
  ControlBitmaps[CbSliderButton] = SolidBitmap(10, 14, Rgb(90, 90, 90));
  BitmapsLoaded = 1;  // the fixture frees them
  SliderButtonWidth = 10;
  SliderButtonHeight = 14;
  auto bands = [&](int value, int hidden) {
    RecordingSurface s;
    DrawSlider(s, value, 10, 20, 0, 0, 128, 128, 4, -1, hidden, 0);
    std::vector<UiRect> out;
    // The button itself is composed over the element: that fill lies within its own columns.
    for (const DrawOp& op : s.OpsOf(DrawOp::Fill))
      if (op.brush == back && !(op.rect.left >= 75 && op.rect.right <= 85)) out.push_back(op.rect);
    return out;
  };
  // Groove (8, 16)-(138, 28): K 6 at o 3, button 14 high at o' -1; p 64.
  // Rows 14..20 above and 25..30 below (the fill leaves its last row out); columns 8..75 before
  // the button and 85..155 after it.
  std::vector<UiRect> drawn = bands(64, -1);
  std::vector<UiRect> expected = {{8, 14, 75, 19}, {85, 14, 155, 19}, {8, 25, 75, 29}, {85, 25, 155, 29}};
  ASSERT_EQ(drawn.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(drawn[i] == expected[i]) << i;
  // At the hidden position no button is drawn, and the bands run the whole length.
  drawn = bands(64, 64);
  expected = {{8, 14, 155, 19}, {8, 25, 155, 29}};
  ASSERT_EQ(drawn.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(drawn[i] == expected[i]) << i;
}

// A button no thicker than the groove leaves no bands to fill: only the button's own area takes
// the background.
TEST_F(ButtonsTest, AThinButtonFillsNoBands) {
  const ColourValue back = Rgb(200, 10, 10);
  ColourElements[4].wcolor = static_cast<int32_t>(back);
  ControlBitmaps[CbSliderOff] = SolidBitmap(40, 12, Rgb(30, 30, 30));
  ControlBitmaps[CbSliderOffStretched] = SolidBitmap(144, 12, Rgb(30, 30, 30));
  ControlBitmaps[CbSliderButton] = SolidBitmap(10, 12, Rgb(90, 90, 90));
  BitmapsLoaded = 1;
  SliderButtonWidth = 10;
  SliderButtonHeight = 12;
  RecordingSurface s;
  DrawSlider(s, 64, 10, 20, 0, 0, 128, 128, 4, -1, -1, 0);
  for (const DrawOp& op : s.OpsOf(DrawOp::Fill)) {
    if (op.brush == back) {
      EXPECT_TRUE(op.rect.left >= 75 && op.rect.right <= 85) << op.rect.left;
    }
  }
}

// A check mark is centred in its 14 x 14 cell: keyed over the element when it has key pixels,
// else copied; the state picks "check_on" or "check_off", and -1 erases the mark's area.
TEST_F(ButtonsTest, CheckBoxesAreCentredAndErased) {
  BitmapsLoaded = 1;  // the fixture frees them
  ControlBitmaps[CbCheckOn] = SolidBitmap(12, 10, Rgb(1, 1, 1));
  ControlBitmaps[CbCheckOn].hasKey = true;
  ControlBitmaps[CbCheckOff] = SolidBitmap(12, 10, Rgb(2, 2, 2));
  ColourElements[11].wcolor = static_cast<int32_t>(Rgb(0, 200, 0));
  RecordingSurface on;
  DrawCheckBox(on, 100, 50, 1, 11);
  ASSERT_EQ(on.OpsOf(DrawOp::CopyKeyed).size(), 1u);
  EXPECT_EQ(on.OpsOf(DrawOp::CopyKeyed)[0].bitmap, ControlBitmaps[CbCheckOn].handle);
  EXPECT_TRUE(on.OpsOf(DrawOp::CopyKeyed)[0].rect.left == 101 && on.OpsOf(DrawOp::CopyKeyed)[0].rect.top == 52);
  RecordingSurface off;
  DrawCheckBox(off, 100, 50, 0, 11);
  ASSERT_EQ(off.OpsOf(DrawOp::Copy).size(), 1u);
  EXPECT_EQ(off.OpsOf(DrawOp::Copy)[0].bitmap, ControlBitmaps[CbCheckOff].handle);
  EXPECT_TRUE(off.OpsOf(DrawOp::CopyKeyed).empty());
  RecordingSurface erased;
  DrawCheckBox(erased, 100, 50, -1, 11);
  ASSERT_EQ(erased.OpsOf(DrawOp::Fill).size(), 1u);
  EXPECT_TRUE(erased.OpsOf(DrawOp::Fill)[0].rect == (UiRect{101, 52, 115, 63}));
  EXPECT_EQ(erased.OpsOf(DrawOp::Fill)[0].brush, Rgb(0, 200, 0));
  EXPECT_TRUE(erased.OpsOf(DrawOp::Copy).empty() && erased.OpsOf(DrawOp::CopyKeyed).empty());
}

}  // namespace
