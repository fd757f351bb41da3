#include <gtest/gtest.h>

#include <cstddef>

#include "tests/ui/ui_fixture.h"
#include "ui/palette.h"

namespace {

using corvina_test::UiFixture;

class PaletteTest : public UiFixture {};

// The status objects keep their own colours whatever the scheme; a display of 8 bits or fewer
// gets plain primaries for the coloured ones.
TEST_F(PaletteTest, StatusObjectsByDisplayDepth) {
  struct Case {
    StatusObject object;
    bool pen;
    ColourValue rich, poor;
  } cases[] = {
      {StatusObject::YellowBrush, false, Rgb(235, 235, 64), Rgb(255, 255, 0)},
      {StatusObject::GreenBrush, false, Rgb(0, 172, 0), Rgb(0, 96, 0)},
      {StatusObject::RedBrush, false, Rgb(255, 64, 64), Rgb(255, 0, 0)},
      {StatusObject::BlueBrush, false, Rgb(112, 112, 192), Rgb(0, 0, 255)},
      {StatusObject::LightRedPen, true, Rgb(255, 128, 128), Rgb(255, 0, 0)},
      {StatusObject::StrongRedBrush, false, Rgb(255, 32, 32), Rgb(255, 0, 0)},
      {StatusObject::MagentaBrush, false, Rgb(192, 120, 192), Rgb(255, 0, 255)},
      {StatusObject::LightGreyBrush, false, Rgb(192, 192, 192), Rgb(192, 192, 192)},
      {StatusObject::WhiteBrush, false, Rgb(255, 255, 255), Rgb(255, 255, 255)},
      {StatusObject::GreyBrush, false, Rgb(128, 128, 128), Rgb(128, 128, 128)},
      {StatusObject::GreyTextBrush, false, SystemColour(SysColourGreyText), SystemColour(SysColourGreyText)},
      {StatusObject::WindowBrush, false, SystemColour(SysColourWindow), SystemColour(SysColourWindow)},
      {StatusObject::SoftBlueBrush, false, Rgb(112, 112, 191), Rgb(112, 112, 191)},
      {StatusObject::SecondRedBrush, false, Rgb(255, 64, 64), Rgb(255, 64, 64)},
      {StatusObject::LightGreyPen, true, Rgb(192, 192, 192), Rgb(192, 192, 192)},
      {StatusObject::GreyPen, true, Rgb(128, 128, 128), Rgb(128, 128, 128)},
      {StatusObject::BlackPen, true, Rgb(0, 0, 0), Rgb(0, 0, 0)},
      {StatusObject::GreenPen, true, Rgb(0, 192, 0), Rgb(0, 192, 0)},
  };
  ASSERT_EQ(sizeof cases / sizeof cases[0], static_cast<size_t>(StatusObject::Count));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.object));
    EXPECT_EQ(StatusObjectIsPen(c.object), c.pen);
    EXPECT_EQ(StatusObjectColour(c.object, 32), c.rich);
    EXPECT_EQ(StatusObjectColour(c.object, 16), c.rich);
    EXPECT_EQ(StatusObjectColour(c.object, 8), c.poor);
    EXPECT_EQ(StatusObjectColour(c.object, 4), c.poor);
  }
  // The scheme does not reach them.
  ColourElements[15].wcolor = static_cast<int32_t>(Rgb(1, 2, 3));
  EXPECT_EQ(StatusObjectColour(StatusObject::GreenBrush, 24), Rgb(0, 172, 0));
}

// The keyboard's pens follow element 3 (white grid and black shadow when unset); the bar grid's
// blend is half way between element 12's shadow and grid.
TEST_F(PaletteTest, KeyboardAndBarGridObjects) {
  EXPECT_EQ(SharedObjectColour(SharedObject::KeyboardGridPen), Rgb(255, 255, 255));
  EXPECT_EQ(SharedObjectColour(SharedObject::KeyboardShadowPen), Rgb(0, 0, 0));
  ColourElements[3].gcolor = static_cast<int32_t>(Rgb(10, 20, 30));
  EXPECT_EQ(SharedObjectColour(SharedObject::KeyboardGridPen), Rgb(10, 20, 30));
  EXPECT_EQ(SharedObjectColour(SharedObject::KeyboardGreyBrush), Rgb(128, 128, 128));
  ColourElements[12].shcolor = static_cast<int32_t>(Rgb(100, 0, 50));
  ColourElements[12].gcolor = static_cast<int32_t>(Rgb(200, 100, 51));
  EXPECT_EQ(SharedObjectColour(SharedObject::BarGridBlendBrush), Rgb(150, 50, 50));
  EXPECT_EQ(SharedObjectColour(SharedObject::BarGridBlendPen), Rgb(150, 50, 50));
  EXPECT_EQ(SharedObjectColour(SharedObject::BarGridShadowPen), Rgb(100, 0, 50));
  EXPECT_TRUE(SharedObjectIsPen(SharedObject::BarGridBlendPen));
  EXPECT_FALSE(SharedObjectIsPen(SharedObject::BarGridBlendBrush));
}

// Each element's brushes: its own colour, else the common one of element 15; the keyboard's white
// grid and black shadow; the blend (shadow + 4 x grid) / 5 of the two chosen colours, fixed for the
// keyboard; the inactive grid falling back to that blend; no button brush when element 15 has no
// button background.
TEST_F(PaletteTest, EachElementsBrushesFollowItsColoursOrTheCommonOnes) {
  // The records are packed: their fields are written through the field helper.
  auto set = [](int e, size_t field, ColourValue c) {
    SetElementField(ColourElements[e], field, static_cast<int32_t>(c));
  };
  set(15, offsetof(ColourElement, gcolor), Rgb(100, 100, 100));
  set(15, offsetof(ColourElement, shcolor), Rgb(50, 0, 5));
  set(15, offsetof(ColourElement, wcolor), Rgb(11, 12, 13));
  set(6, offsetof(ColourElement, gcolor), Rgb(200, 100, 50));
  set(6, offsetof(ColourElement, shcolor), Rgb(0, 50, 0));
  set(6, offsetof(ColourElement, dscolor), Rgb(1, 2, 3));
  set(7, offsetof(ColourElement, bbcolor), Rgb(70, 70, 7));
  struct Case {
    const char* name;
    int element;
    ElementBrush brush;
    ColourValue colour;
  } cases[] = {
      {"own grid", 6, ElementBrush::Grid, Rgb(200, 100, 50)},
      {"common grid", 9, ElementBrush::Grid, Rgb(100, 100, 100)},
      {"common background", 9, ElementBrush::Background, Rgb(11, 12, 13)},
      {"blend of its own", 6, ElementBrush::Blend, Rgb(160, 90, 40)},
      {"blend of the common", 9, ElementBrush::Blend, Rgb(90, 80, 81)},
      {"own inactive grid", 6, ElementBrush::InactiveGrid, Rgb(1, 2, 3)},
      {"inactive grid is the blend", 9, ElementBrush::InactiveGrid, Rgb(90, 80, 81)},
      {"keyboard grid", 3, ElementBrush::Grid, Rgb(255, 255, 255)},
      {"keyboard shadow", 3, ElementBrush::Shadow, Rgb(0, 0, 0)},
      {"keyboard blend", 3, ElementBrush::Blend, Rgb(208, 208, 208)},
      {"keyboard inactive grid", 3, ElementBrush::InactiveGrid, Rgb(208, 208, 208)},
      {"own button", 7, ElementBrush::Button, Rgb(70, 70, 7)},
      {"no common button", 9, ElementBrush::Button, NoColour},
  };
  for (const Case& c : cases) EXPECT_EQ(ElementBrushColour(c.element, c.brush), c.colour) << c.name;
  // With a common button background every element without its own has that brush.
  set(15, offsetof(ColourElement, bbcolor), Rgb(30, 31, 32));
  EXPECT_EQ(ElementBrushColour(9, ElementBrush::Button), Rgb(30, 31, 32));
  // The keyboard's own grid and shadow are taken when set.
  set(3, offsetof(ColourElement, gcolor), Rgb(9, 9, 9));
  set(3, offsetof(ColourElement, shcolor), Rgb(8, 8, 8));
  EXPECT_EQ(ElementBrushColour(3, ElementBrush::Grid), Rgb(9, 9, 9));
  EXPECT_EQ(ElementBrushColour(3, ElementBrush::Shadow), Rgb(8, 8, 8));
}

// The shades painters make for one drawing: a track's own colour lifted by 64 - level (clamped),
// the default shade wrapping modulo 256, a level's red taken as a signed byte, and the blends.
TEST_F(PaletteTest, ShadesAndBlends) {
  struct Case {
    int level;
    bool own;
    ColourValue colour, shade;
  } shades[] = {
      {0, true, Rgb(100, 200, 250), Rgb(164, 255, 255)},
      {100, true, Rgb(100, 20, 250), Rgb(64, 0, 214)},
      {0, false, 0, Rgb(176, 176, 255)},
      {200, false, 0, Rgb(232, 232, 55)},  // 176 - 200 and 255 - 200, modulo 256
  };
  for (const Case& c : shades) EXPECT_EQ(TrackShadeColour(c.level, c.own, c.colour), c.shade) << c.level;
  EXPECT_EQ(LevelRedColour(0), Rgb(255, 128, 128));
  EXPECT_EQ(LevelRedColour(100), Rgb(255, 28, 28));
  EXPECT_EQ(LevelRedColour(200), Rgb(255, 184, 184));  // 200 is -56 as a signed byte
  EXPECT_EQ(BlendColours(Rgb(30, 60, 90), Rgb(0, 0, 0), 2), Rgb(20, 40, 60));
  // A button shade: the shadow without a button background, else a blend towards the text.
  ColourElements[4].shcolor = static_cast<int32_t>(Rgb(7, 7, 7));
  EXPECT_EQ(GetButtonShadeColour(4), Rgb(7, 7, 7));
  ColourElements[4].bbcolor = static_cast<int32_t>(Rgb(90, 90, 90));
  ColourElements[4].btcolor = static_cast<int32_t>(Rgb(0, 0, 0));
  EXPECT_EQ(GetButtonShadeColour(4), Rgb(60, 60, 60));
}

}  // namespace
