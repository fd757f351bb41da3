#include <gtest/gtest.h>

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

}  // namespace
