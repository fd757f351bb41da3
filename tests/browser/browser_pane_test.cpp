// The browser's pane settings: the start-up copies the general-use preview mode back, and a
// floating browser that serves a track keeps its place.
#include <gtest/gtest.h>

#include "browser/browser_pane.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "songview/button_commands.h"

TEST(BrowserPaneTest, StartUpTakesTheGeneralUsePreviewModeBack) {
  // The two modes start out different, so the 2 can only have come from the restore.
  GeneralBrowserListMode = 2;
  BrowserListMode = 0;
  RestoreBrowserPaneSetting();
  EXPECT_EQ(BrowserListMode, 2);
  GeneralBrowserListMode = 0;
  BrowserListMode = 0;
}

// A place is kept only when all three hold: not docked, a track of 0 or more, and browser mode.
// Track 0 is a real track; -1 means none.
TEST(BrowserPaneTest, OnlyAFloatingBrowserOfATrackKeepsItsPlace) {
  struct Case {
    bool docked;
    int track;
    int mode;
    bool keeps;
  } cases[] = {
      {false, 3, FileDialogModeBrowser, true},      {true, 3, FileDialogModeBrowser, false},
      {false, -1, FileDialogModeBrowser, false},    {false, 0, FileDialogModeSoundPreview, false},
      {false, 0, FileDialogModeBrowser, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeepsFloatingPosition(c.docked, c.track, c.mode), c.keeps)
        << c.docked << " " << c.track << " " << c.mode;
}

TEST(BrowserPaneTest, APlaceIsKeptWithinItsSixteenBitFields) {
  StoreBrowserFloatingPosition(120, 340);
  EXPECT_EQ(BrowserFloatingPosition.left, 120);
  EXPECT_EQ(BrowserFloatingPosition.top, 340);
  // Values beyond 16 bits stop at the nearest limit. A plain cast would wrap instead: 70000 -
  // 65536 = 4464, a believable but wrong place.
  StoreBrowserFloatingPosition(70000, -70000);
  EXPECT_EQ(BrowserFloatingPosition.left, 32767);
  EXPECT_EQ(BrowserFloatingPosition.top, -32768);
  // The position is a global, so it goes back to -1, -1 for later tests.
  BrowserFloatingPosition = BrowserPanePosition{-1, -1};
}
