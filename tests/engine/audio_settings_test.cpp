// The Audio Settings dialog's lists without a dialog: widths and priorities to rows and back,
// the memory texts and the device lists of the four slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/audio_settings.h"
#include "engine/device_config.h"

namespace {

TEST(AudioSettingsListsTest, WidthsMapToRowsAndBack) {
  // Each case holds the width in bits, the float flag and the expected row. The flag counts only
  // at 32 bits, where it moves the row from 3 to 4: 16 with the flag stays on row 1. A width with
  // no row of its own, such as 12, also lands on row 1.
  const int cases[][3] = {{8, 0, 0}, {16, 0, 1}, {24, 0, 2}, {32, 0, 3}, {32, 1, 4}, {12, 0, 1}, {16, 1, 1}};
  for (const auto& c : cases) EXPECT_EQ(SampleWidthRow(c[0], c[1]), c[2]) << c[0] << " " << c[1];
  int16_t bits = 0, fp = 0;
  SampleWidthOfRow(4, &bits, &fp);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(fp, 1);
  SampleWidthOfRow(3, &bits, &fp);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(fp, 0);
  SampleWidthOfRow(0, &bits, &fp);
  EXPECT_EQ(bits, 8);
}

TEST(AudioSettingsListsTest, ThreePriorityClassesShowAndStoreTheirOwnWay) {
  EXPECT_EQ(PriorityRowCount(3), 3);
  EXPECT_EQ(PriorityRowCount(5), 5);
  EXPECT_STREQ(PriorityItem(3, 2), "High Priority");
  EXPECT_STREQ(PriorityItem(5, 3), "Above Normal Priority");
  // With three classes, rows 0, 1 and 2 store 0, 2 and 4. The values between them still need a
  // row: 1 shows as row 0 and 3 as row 2, so storing the shown row again turns 1 into 0 and 3 into
  // 4.
  const int shown[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}};
  for (const auto& c : shown) EXPECT_EQ(PriorityRowOfValue(3, c[0]), c[1]) << c[0];
  EXPECT_EQ(PriorityValueOfRow(3, 2), 4);  // "High Priority" stores 4
  EXPECT_EQ(PriorityValueOfRow(3, 1), 2);
  EXPECT_EQ(PriorityValueOfRow(3, 0), 0);
  EXPECT_EQ(PriorityRowOfValue(5, 3), 3);
  EXPECT_EQ(PriorityValueOfRow(5, 3), 3);
}

TEST(AudioSettingsListsTest, MemoryTextsDivideThePhysicalMemory) {
  char text[64];
  // Row 0 is a 32nd of the memory, 4096 / 32 = 128, and row 4 is half of it.
  MemoryItem(0, 4096, text, sizeof text);
  EXPECT_STREQ(text, "Minimum - 128Mb");
  MemoryItem(4, 4096, text, sizeof text);
  EXPECT_STREQ(text, "Maximum - 2048Mb");
  // 10 is raised to 32 before the division, and 32 / 8 = 4.
  MemoryItem(2, 10, text, sizeof text);  // at least 32 MB
  EXPECT_STREQ(text, "Medium - 4Mb");
}

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device list is global, so each test works on its own contents and TearDown puts the
    // saved ones back.
    saved_ = AudioDevices;
    AudioDevices = AudioDeviceList{};
    for (int i = 0; i < 3; ++i) std::snprintf(AudioDevices.outputNames[i], DeviceNameSize, "Out %d", i);
    // Zero is a real device index, so a cleared slot would hold "Out 0" unless it is set to
    // NoDeviceIndex.
    for (int32_t& d : AudioDevices.DeviceOut) d = NoDeviceIndex;
    for (int32_t& d : AudioDevices.DeviceIn) d = NoDeviceIndex;
    AudioDevices.DeviceOut[0] = 0;
  }
  void TearDown() override { AudioDevices = saved_; }
  // Joins the row texts, each closed by a bar, so one comparison checks their number, order and
  // wording. An empty list gives an empty string.
  static std::string Rows(int input, int slot, int* selected = nullptr) {
    DeviceListItem items[70];
    int sel = 0;
    const int n = BuildDeviceList(input, slot, items, 70, &sel);
    if (selected) *selected = sel;
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(items[i].text) + "|";
    return out;
  }
  AudioDeviceList saved_{};
};

TEST_F(DeviceListTest, TheFirstSlotsDeviceIsLeftOutOfTheOthers) {
  EXPECT_EQ(Rows(0, 0), "Out 0|Out 1|Out 2|");
  EXPECT_EQ(Rows(0, 1), "<None>|<Share Device 1>|Out 1|Out 2|");
}

TEST_F(DeviceListTest, WithALaterSlotHoldingADeviceNoneIsNotOffered) {
  AudioDevices.DeviceOut[2] = 2;
  int selected = -1;
  // Slot 2 holds "Out 2", so that device is missing here as well.
  EXPECT_EQ(Rows(0, 1, &selected), "<Share Device 1>|Out 1|");
  EXPECT_EQ(selected, 0) << "a slot without its device shows the first row";
  EXPECT_EQ(Rows(0, 2, &selected), "<None>|<Share Device 1>|Out 1|Out 2|");
  // A slot's own device stays in its list: row 3 is "Out 2".
  EXPECT_EQ(selected, 3);
}

TEST_F(DeviceListTest, AListIsDisabledWhenItAndTheOneBeforeShowNone) {
  // Slots are passed from 0, so this asks about the second list, whose predecessor holds "Out 0".
  EXPECT_FALSE(IsDeviceListDisabled(0, 1));  // slot 1 holds a device
  EXPECT_TRUE(IsDeviceListDisabled(0, 2));
  EXPECT_TRUE(IsDeviceListDisabled(0, 3));
  AudioDevices.DeviceOut[1] = 1;
  EXPECT_FALSE(IsDeviceListDisabled(0, 2));
  // Inputs: no input names, every list is disabled.
  EXPECT_TRUE(IsDeviceListDisabled(1, 0));
  EXPECT_TRUE(IsDeviceListDisabled(1, 1));
  EXPECT_EQ(Rows(1, 0), "");
}

}  // namespace
