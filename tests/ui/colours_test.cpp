/*
 * Checks how an element's colours are looked up, named and reset. A lookup starts at the element's
 * own field, where 1 means unset, may go on to element 15, and ends at a system colour, a fixed
 * colour or 1 itself, depending on the getter and the element. The tests write the global
 * ColourElements and ElementBackgrounds directly before calling the getters, so leftovers in
 * either would change a result.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "tests/ui/ui_fixture.h"
#include "ui/colours.h"
#include "ui/draw_surface.h"

namespace {

using corvina_test::UiFixture;
class ColoursTest : public UiFixture {};

// One lookup to try. The field is held as a byte offset into ColourElement, so one loop can set
// whichever colour the getter reads.
struct FallbackCase {
  const char* what;
  ColourValue (*getter)(int);
  int element;
  size_t field;
  int32_t own;       // the element's own value (1: unset)
  int32_t fifteen;   // element 15's value
  bool bitmap;       // the element has a loaded background bitmap
  ColourValue expected;
};

constexpr int32_t kRed = static_cast<int32_t>(Rgb(200, 10, 10));
constexpr int32_t kBlue = static_cast<int32_t>(Rgb(10, 10, 200));

// Most rows follow own value, element 15, system colour. The exceptions matter: a loaded bitmap
// hides the element's own background colour, unset highlights of 5, 6 and 11 ignore element 15,
// negative elements go straight to a default, and the button background and inactive grid getters
// return 1 when nothing is set.
TEST_F(ColoursTest, GettersFallBackThroughElementFifteenAndTheSystem) {
  const FallbackCase cases[] = {
      {"own text", GetTextColour, 3, offsetof(ColourElement, tcolor), kRed, kBlue, false, Rgb(200, 10, 10)},
      {"text from 15", GetTextColour, 3, offsetof(ColourElement, tcolor), 1, kBlue, false, Rgb(10, 10, 200)},
      {"text from system", GetTextColour, 3, offsetof(ColourElement, tcolor), 1, 1, false, SystemColour(SysColourWindowText)},
      {"negative text", GetTextColour, -1, offsetof(ColourElement, tcolor), kRed, kBlue, false, SystemColour(SysColourWindowText)},
      {"background", GetBackgroundColour, 2, offsetof(ColourElement, wcolor), kRed, kBlue, false, Rgb(200, 10, 10)},
      {"background with bitmap", GetBackgroundColour, 2, offsetof(ColourElement, wcolor), kRed, kBlue, true, SystemColour(SysColourButtonFace)},
      {"background system", GetBackgroundColour, 2, offsetof(ColourElement, wcolor), 1, 1, false, SystemColour(SysColourButtonFace)},
      {"grid system", GetGridColour, 0, offsetof(ColourElement, gcolor), 1, 1, false, SystemColour(SysColourWindow)},
      {"highlight 5", GetHighlightColour, 5, offsetof(ColourElement, hcolor), 1, kBlue, false, SystemColour(SysColourHighlight)},
      {"highlight 6", GetHighlightColour, 6, offsetof(ColourElement, hcolor), 1, kBlue, false, SystemColour(SysColourHighlight)},
      {"highlight 11 skips 15", GetHighlightColour, 11, offsetof(ColourElement, hcolor), 1, kBlue, false, Rgb(235, 235, 64)},
      {"highlight own", GetHighlightColour, 11, offsetof(ColourElement, hcolor), kRed, kBlue, false, Rgb(200, 10, 10)},
      {"highlight negative", GetHighlightColour, -2, offsetof(ColourElement, hcolor), kRed, kBlue, false, Rgb(235, 235, 64)},
      {"highlight text 5", GetHighlightTextColour, 5, offsetof(ColourElement, htcolor), 1, kBlue, false, SystemColour(SysColourHighlightText)},
      {"highlight text 4", GetHighlightTextColour, 4, offsetof(ColourElement, htcolor), 1, kBlue, false, 0},
      {"shadow system", GetShadowColour, 1, offsetof(ColourElement, shcolor), 1, 1, false, SystemColour(SysColourButtonShadow)},
      {"selection from 15", GetSelectionColour, 1, offsetof(ColourElement, scolor), 1, kBlue, false, Rgb(10, 10, 200)},
      {"edit system", GetEditColour, 1, offsetof(ColourElement, ecolor), 1, 1, false, SystemColour(SysColourButtonFace)},
      {"button background unset", GetButtonBackgroundColour, 7, offsetof(ColourElement, bbcolor), 1, 1, false, 1},
      {"button background negative", GetButtonBackgroundColour, -1, offsetof(ColourElement, bbcolor), kRed, kBlue, false, 1},
      {"inactive grid unset", GetInactiveGridColour, 7, offsetof(ColourElement, dscolor), 1, 1, false, 1},
      {"inactive grid from 15", GetInactiveGridColour, 7, offsetof(ColourElement, dscolor), 1, kBlue, false, Rgb(10, 10, 200)},
  };
  for (const FallbackCase& c : cases) {
    corvina_test::ClearElements();
    for (SchemeBitmap& b : ElementBackgrounds) b = SchemeBitmap{};
    // A negative element has no record, so there is nothing to set for it.
    if (c.element >= 0) SetElementField(ColourElements[c.element], c.field, c.own);
    SetElementField(ColourElements[15], c.field, c.fifteen);
    // No picture is created; the entry's own address makes the handle non-null, and it must not be
    // freed.
    if (c.bitmap) ElementBackgrounds[c.element].handle = &ElementBackgrounds[c.element];
    EXPECT_EQ(c.getter(c.element), c.expected) << c.what;
  }
  // Keeps such a handle from outliving the test if the last row sets one.
  for (SchemeBitmap& b : ElementBackgrounds) b = SchemeBitmap{};
}

// Element 15's button text comes before the element's own text colour, which in turn comes before
// element 15's text colour. So kRed is returned until element 15's btcolor is set, then kBlue.
TEST_F(ColoursTest, ButtonTextFallsBackToTheElementsOwnTextNotFifteensButtonText) {
  ColourElements[9].tcolor = kRed;
  ColourElements[15].tcolor = kBlue;
  EXPECT_EQ(GetButtonTextColour(9), Rgb(200, 10, 10));
  ColourElements[15].btcolor = kBlue;
  EXPECT_EQ(GetButtonTextColour(9), Rgb(10, 10, 200));
  EXPECT_EQ(GetButtonTextColour(-1), SystemColour(SysColourWindowText));
}

// The row picks the element and the number passed in picks the property. Rows are not element
// numbers: row 4, Dialog Windows, is element 6.
TEST_F(ColoursTest, ElementNamesFollowTheEditorRowAndColumn) {
  char name[80];
  ColourEditorRow = 0;
  GetElementName(name, sizeof name, -11);
  EXPECT_STREQ(name, "Default Window Colour");
  ColourEditorRow = 4;
  GetElementName(name, sizeof name, 0);
  EXPECT_STREQ(name, "Dialog Windows Window Bitmap");
  GetElementName(name, sizeof name, 7);
  EXPECT_STREQ(name, "Dialog Windows Text Colour");
  GetElementName(name, sizeof name, -4);
  EXPECT_STREQ(name, "Dialog Windows Disabled/Shaded Colour");
  EXPECT_EQ(ElementOfRow[4], 6);
  // The row is a global, so it is put back to the first one.
  ColourEditorRow = 0;
}

// Colours return to 1 and the bitmap name to empty, while the version must stay at 6.
TEST_F(ColoursTest, ResetClearsColoursAndTheBitmapNameButKeepsTheVersion) {
  ColourElement& e = ColourElements[12];
  e.wcolor = e.tcolor = e.htcolor = kRed;
  std::strcpy(e.background, "C:\\pics\\bar.bmp");
  e.version = 6;
  ResetElement(0, 12);
  EXPECT_EQ(+e.wcolor, 1);
  EXPECT_EQ(+e.tcolor, 1);
  EXPECT_EQ(+e.htcolor, 1);
  EXPECT_STREQ(e.background, "");
  EXPECT_EQ(+e.version, 6);
}

}  // namespace
