// The audio export dialogs' format lists: the entries shown, which format shows which list, and
// the "Audio Output" entries for one or several output devices.
#include <gtest/gtest.h>

#include <string>

#include "browser/export_options.h"

namespace {

// Checks the export lists' fixed tables and the composed device entries as plain function results,
// with no dialog open.
TEST(ExportOptions, ListsAndTheirFormats) {
  EXPECT_EQ(ExportComboCount(ExportRateCombo), 8);
  EXPECT_STREQ(ExportComboEntries(ExportRateCombo)[4], "48 kHz");
  EXPECT_EQ(ExportComboCount(ExportBitsCombo), 5);
  EXPECT_STREQ(ExportComboEntries(ExportBitsCombo)[4], "32 Bit FP");
  EXPECT_EQ(ExportComboCount(ExportMp3RateCombo), 18);
  EXPECT_STREQ(ExportComboEntries(ExportMp3RateCombo)[0], "8 Kb/s");
  EXPECT_STREQ(ExportComboEntries(ExportMp3RateCombo)[17], "320 Kb/s");
  // The rate is looked up by list position: 8 gives 80, while 18 is one past the last of the 18
  // entries and gives 0.
  EXPECT_EQ(ExportMp3Rate(8), 80);
  EXPECT_EQ(ExportMp3Rate(18), 0);
  // This list has no fixed entries; ExportOutputEntry composes them from the devices.
  EXPECT_EQ(ExportComboEntries(ExportOutputCombo), nullptr);
  struct Case {
    int control, format;
    bool shown;
  };
  const Case cases[] = {
      {ExportRateCombo, 1, true},     {ExportChannelsCombo, 1, true}, {ExportMp3RateCombo, 1, false},
      {ExportMp3ModeCombo, 2, true},  {ExportBitsCombo, 2, false},    {ExportRateCombo, 3, false},
      {ExportMp3RateCombo, 3, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportComboShown(c.control, c.format), c.shown) << c.control << " " << c.format;
}

TEST(ExportOptions, AudioOutputEntries) {
  char text[96];
  // With one device the name and share arrays may be null, and position 0 is the only entry.
  ASSERT_TRUE(ExportOutputEntry(0, 1, nullptr, nullptr, text, sizeof text));
  EXPECT_STREQ(text, "Single Device");
  EXPECT_FALSE(ExportOutputEntry(1, 1, nullptr, nullptr, text, sizeof text));
  // The number in a shared device's name counts from 1, so "<Share Device 1>" takes the name
  // "Speakers" and is listed as "2.  Shared Speakers".
  const char* names[] = {"Speakers", "<Share Device 1>", "Headphones"};
  const bool shared[] = {false, true, false};
  std::string all;
  // With three devices, position 0 is the merged output and position i shows names[i - 1];
  // position 4 returns false and ends the loop.
  for (int i = 0; ExportOutputEntry(i, 3, names, shared, text, sizeof text); ++i) all += std::string(text) + "|";
  EXPECT_EQ(all, "Merged Output|1.  Speakers|2.  Shared Speakers|3.  Headphones|");
}

}  // namespace
