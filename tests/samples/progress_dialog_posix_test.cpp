// The progress dialog's rules, shown through the native build's record of what it displays.
#include <gtest/gtest.h>

#include <cstdio>

#include "samples/progress_dialog_posix.h"

namespace {

uint32_t g_now = 0;
uint32_t Clock() { return g_now; }

class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgressView();
    g_now = 10000;
    SetProgressClock(Clock);
    SetProgressPumpHook(nullptr);
    OpenProgressDialog(nullptr, "mix.wav");
  }
  void TearDown() override {
    CloseProgressDialog();
    SetProgressClock(nullptr);
    SetProgressPumpHook(nullptr);
    ResetProgressView();
  }
};

TEST_F(ProgressDialogTest, PercentAndBarDecideWhatTheDialogShows) {
  UpdateProgressDialog(150, 3, "Copying", nullptr, 0);
  EXPECT_TRUE(ProgressView.barVisible);
  EXPECT_EQ(ProgressView.percent, 100);
  EXPECT_STREQ(ProgressView.mainText, "Copying bar 3");
  UpdateProgressDialog(40, -1, "Searching c:\\plugins", "second", 0);
  EXPECT_FALSE(ProgressView.barVisible);
  EXPECT_STREQ(ProgressView.mainText, "Searching c:\\plugins");
  EXPECT_STREQ(ProgressView.secondText, "second");
  EXPECT_EQ(ProgressView.pumps, 2);
}

TEST_F(ProgressDialogTest, AnUpdateInsideTheThrottleDoesNothingAtAll) {
  UpdateProgressDialog(10, 1, "Copying", nullptr, 250);
  ASSERT_EQ(ProgressView.pumps, 1);
  g_now += 100;
  UpdateProgressDialog(20, 2, "Copying", nullptr, 250);
  EXPECT_EQ(ProgressView.pumps, 1);
  EXPECT_STREQ(ProgressView.mainText, "Copying bar 1");
  EXPECT_EQ(ProgressView.percent, 10);
  g_now += 150;
  UpdateProgressDialog(30, 3, "Copying", nullptr, 250);
  EXPECT_EQ(ProgressView.pumps, 2);
  EXPECT_STREQ(ProgressView.mainText, "Copying bar 3");
  // Without a throttle every update counts; the clock wrapping around changes nothing.
  g_now = 5;
  UpdateProgressDialog(40, 4, "Copying", nullptr, 250);
  EXPECT_EQ(ProgressView.pumps, 3);
}

TEST_F(ProgressDialogTest, TextsEqualInAnyCaseAreNotPaintedAgainButMessagesArePumped) {
  static int paints;
  UpdateProgressDialog(0, -1, "Reading", "Track 1", 0);
  // Repaint the record behind the dialog's back: an unchanged text leaves it so.
  std::snprintf(ProgressView.mainText, sizeof ProgressView.mainText, "untouched");
  std::snprintf(ProgressView.secondText, sizeof ProgressView.secondText, "untouched");
  paints = ProgressView.pumps;
  UpdateProgressDialog(0, -1, "READING", "track 1", 0);
  EXPECT_STREQ(ProgressView.mainText, "untouched");
  EXPECT_STREQ(ProgressView.secondText, "untouched");
  EXPECT_EQ(ProgressView.pumps, paints + 1);
  // A null second text leaves the second line alone.
  UpdateProgressDialog(0, -1, "Writing", nullptr, 0);
  EXPECT_STREQ(ProgressView.mainText, "Writing");
  EXPECT_STREQ(ProgressView.secondText, "untouched");
}

TEST_F(ProgressDialogTest, OpeningWhileOpenOnlyRenamesAndKeepsTheCancelFlag) {
  ProgressDialogState.Cancel.store(1);
  OpenProgressDialog(nullptr, "second job");
  EXPECT_EQ(ProgressDialogState.Cancel.load(), 1);
  EXPECT_EQ(ProgressView.opened, 1);
  EXPECT_STREQ(ProgressView.caption, "second job");
  // Closing keeps the flag for the job to read; the next opening clears it.
  CloseProgressDialog();
  EXPECT_EQ(ProgressDialogState.Cancel.load(), 1);
  UpdateProgressDialog(50, 1, "Copying", nullptr, 0);  // no dialog: nothing happens
  EXPECT_EQ(ProgressView.pumps, 0);
  OpenProgressDialog(nullptr, "third job");
  EXPECT_EQ(ProgressDialogState.Cancel.load(), 0);
  EXPECT_EQ(ProgressView.opened, 2);
}

}  // namespace
