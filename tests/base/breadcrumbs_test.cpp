/*
 * Checks how numbers stored by SetBreadcrumb become one line of hexadecimal text in
 * FormatBreadcrumbs. The slots are shared by the whole process, so the fixture zeroes them around
 * each test.
 */
#include "base/breadcrumbs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class BreadcrumbsTest : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (int16_t slot = 0; slot < BreadcrumbSlotCount; ++slot) SetBreadcrumb(slot, 0);
  }
  static std::string Format() {
    char text[BreadcrumbTextSize];
    FormatBreadcrumbs(text, sizeof text);
    return text;
  }
};

struct CrumbCase {
  uint32_t slots[BreadcrumbSlotCount];
  const char* expected;
};

TEST_F(BreadcrumbsTest, FormatsSlotZeroAlwaysAndOtherSlotsOnlyWhenSet) {
  // Values have at least four digits and grow when needed: 1015 gives 03F7, 70000 gives 11170.
  const CrumbCase cases[] = {
      {{0, 0, 0, 0, 0, 0}, "0000"},
      {{40002, 0, 0, 0, 0, 0}, "9C42"},
      {{0, 0, 0, 0x1F, 0, 0}, "0000 - 3:001F"},
      {{1, 1015, 0, 0, 0, 70000}, "0001 - 1:03F7 - 5:11170"},
      {{0xFFFFFFFFu, 1, 2, 3, 4, 5}, "FFFFFFFF - 1:0001 - 2:0002 - 3:0003 - 4:0004 - 5:0005"},
  };
  for (const CrumbCase& c : cases) {
    // Zeros are written too, so nothing remains from the case before.
    for (int16_t slot = 0; slot < BreadcrumbSlotCount; ++slot) SetBreadcrumb(slot, c.slots[slot]);
    EXPECT_EQ(Format(), c.expected);
  }
}

TEST_F(BreadcrumbsTest, LongestTextFitsAndSmallBuffersStayTerminated) {
  for (int16_t slot = 0; slot < BreadcrumbSlotCount; ++slot) SetBreadcrumb(slot, 0xFFFFFFFFu);
  std::string full = Format();
  // The longest text has 8 + 5 * 13 = 73 characters.
  EXPECT_LT(full.size(), BreadcrumbTextSize);
  EXPECT_EQ(full, "FFFFFFFF - 1:FFFFFFFF - 2:FFFFFFFF - 3:FFFFFFFF - 4:FFFFFFFF - 5:FFFFFFFF");

  char small[12];
  // Filled with x so that a missing terminator would show; 12 bytes hold 11 characters.
  std::memset(small, 'x', sizeof small);
  FormatBreadcrumbs(small, sizeof small);
  EXPECT_EQ(std::string(small), full.substr(0, sizeof small - 1));
}

TEST_F(BreadcrumbsTest, SlotsOutsideTheTableAreIgnored) {
  // The nearest indexes outside either end.
  SetBreadcrumb(-1, 7);
  SetBreadcrumb(BreadcrumbSlotCount, 7);
  EXPECT_EQ(Format(), "0000");
  SetBreadcrumb(BreadcrumbFileThread, 7);
  EXPECT_EQ(Format(), "0000 - 5:0007");
}

}  // namespace
