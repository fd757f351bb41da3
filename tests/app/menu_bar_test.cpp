// The menu bar's rules that need no window: mnemonics, measuring, hit tests and keyboard steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/menu_bar.h"

namespace {

// Every character 6 pixels wide, so that widths are easy to check.
int SixPerCharacter(const char* text, void*) { return 6 * static_cast<int>(std::strlen(text)); }

class MenuBarRules : public ::testing::Test {
 protected:
  void SetUp() override { ResetMenuBarState(); }
  void TearDown() override { ResetMenuBarState(); }

  // Lays a popup out from labels; "-" is a separator, a leading "~" marks a greyed item.
  int Popup(std::vector<std::string> labels) {
    texts_ = std::move(labels);
    std::vector<MenuSourceEntry> entries;
    int id = 100;
    for (const std::string& t : texts_) {
      MenuSourceEntry e{};
      e.id = id++;
      e.separator = t == "-";
      bool greyed = !t.empty() && t[0] == '~';
      e.text = greyed ? t.c_str() + 1 : t.c_str();
      e.state = greyed ? unsigned{MenuStateGreyed} : 0u;
      entries.push_back(e);
    }
    return LayoutPopupItems(entries.data(), static_cast<int>(entries.size()), 10, SixPerCharacter,
                            nullptr);
  }

  void Bar(std::vector<const char*> texts) {
    LayoutMenuBarItems(texts.data(), static_cast<int>(texts.size()), SixPerCharacter, nullptr);
  }

  std::vector<std::string> texts_;
};

TEST(MenuMnemonicTest, LetterAfterAmpersandInUpperCase) {
  struct Case {
    const char* text;
    int letter;
  } cases[] = {
      {"&File", 'F'},          {"Save &As...", 'A'},  {"Close A&ll", 'L'},
      {"E&xit", 'X'},          {"Undo\tCtrl+Z", 0},   {"R&&D &Notes", 'N'},
      {"Trailing &", 0},       {"", 0},               {"Cut\t&Ctrl+X", 0},
      {"&contents", 'C'},
  };
  for (const Case& c : cases) EXPECT_EQ(MenuMnemonic(c.text), c.letter) << c.text;
  EXPECT_EQ(MenuMnemonic(nullptr), 0);
}

TEST(MenuMnemonicTest, SplitsTheAcceleratorText) {
  char label[32], accel[16];
  SplitMenuText("&Open...\tCtrl+O", label, sizeof label, accel, sizeof accel);
  EXPECT_STREQ(label, "&Open...");
  EXPECT_STREQ(accel, "Ctrl+O");
  SplitMenuText("Save &As...", label, sizeof label, accel, sizeof accel);
  EXPECT_STREQ(label, "Save &As...");
  EXPECT_STREQ(accel, "");
  // A label longer than its buffer is cut, never overrun.
  char small[5];
  SplitMenuText("Contents and Index\t<F1>", small, sizeof small, accel, sizeof accel);
  EXPECT_STREQ(small, "Cont");
  EXPECT_STREQ(accel, "<F1>");
}

TEST_F(MenuBarRules, BarItemsStartAtTwoAndAreTextPlusEightWide) {
  Bar({"&File", "&Edit", "&Help"});
  ASSERT_EQ(MenuBarItemCount, 3);
  // "&File" is 5 characters: 30 + 8.
  EXPECT_EQ(MenuBarItems[0].x, 2);
  EXPECT_EQ(MenuBarItems[0].width, 38);
  EXPECT_EQ(MenuBarItems[1].x, 40);
  EXPECT_EQ(MenuBarItems[2].x, 78);
  EXPECT_EQ(MenuBarWidth(), 78 + 38);
  EXPECT_EQ(MenuBarBuilt, 1);
}

TEST_F(MenuBarRules, BarHitTestFindsTheItemOnTheBarOnly) {
  Bar({"&File", "&Edit"});
  struct Case {
    int x, y, item;
  } cases[] = {
      {1, 5, -1},   // left of the first item
      {2, 5, 0},    {39, 5, 0}, {40, 5, 1}, {77, 5, 1},
      {78, 5, -1},  // beyond the last item
      {10, 18, 0},  // the bar is 20 high: y up to 18
      {10, 19, -1}, {10, -1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MenuBarItemAt(c.x, c.y), c.item) << c.x << "," << c.y;
  ResetMenuBarState();
  EXPECT_EQ(MenuBarWidth(), 0);
  EXPECT_EQ(MenuBarItemAt(10, 5), -1);
}

TEST_F(MenuBarRules, PopupHeightsTopsAndWidth) {
  int height = Popup({"&New\tCtrl+N", "-", "Save &As...", "E&xit"});
  ASSERT_EQ(PopupItemCount, 4);
  EXPECT_EQ(height, 19 + 9 + 19 + 19);
  EXPECT_EQ(PopupItems[0].top, 2);
  EXPECT_EQ(PopupItems[1].top, 21);
  EXPECT_EQ(PopupItems[1].height, 9);
  EXPECT_TRUE(PopupItems[1].separator);
  EXPECT_EQ(PopupItems[2].top, 30);
  EXPECT_EQ(PopupItems[3].top, 49);
  EXPECT_STREQ(PopupItems[0].text, "&New");
  EXPECT_STREQ(PopupItems[0].accelerator, "Ctrl+N");
  // Widest text "Save &As..." (11 chars) = 66 + 2 x 10 + 16; accelerator "Ctrl+N" 36 + 8.
  EXPECT_EQ(PopupWidth, 66 + 20 + 16 + 36 + 8);
}

TEST_F(MenuBarRules, PopupWithoutAcceleratorsHasNoAcceleratorColumn) {
  Popup({"&Audio...", "&Options..."});
  EXPECT_EQ(PopupWidth, 66 + 20 + 16);
}

TEST_F(MenuBarRules, TrailingSeparatorIsDroppedAndStatesAreRead) {
  int height = Popup({"Tidy &Up", "~Set Maximum &Level", "-", "-"});
  ASSERT_EQ(PopupItemCount, 2);
  EXPECT_EQ(height, 38);
  EXPECT_FALSE(PopupItems[0].greyed);
  EXPECT_TRUE(PopupItems[1].greyed);
  MenuSourceEntry ticked{7, "Ticked", MenuStateTicked, false};
  MenuSourceEntry disabled{8, "Disabled", MenuStateDisabled, false};
  MenuSourceEntry both[] = {ticked, disabled};
  LayoutPopupItems(both, 2, 10, SixPerCharacter, nullptr);
  EXPECT_TRUE(PopupItems[0].tick);
  EXPECT_FALSE(PopupItems[0].greyed);
  EXPECT_TRUE(PopupItems[1].greyed);
}

TEST_F(MenuBarRules, APopupShowsAtMostSixtyThreeItems) {
  std::vector<std::string> many(70, "Item");
  Popup(many);
  EXPECT_EQ(PopupItemCount, 63);
  EXPECT_EQ(PopupItems[62].top, 2 + 62 * 19);
}

TEST_F(MenuBarRules, PopupHitTestByTopAndHeight) {
  Popup({"&New", "-", "&Open"});
  struct Case {
    int x, y, item;
  } cases[] = {
      {5, 1, -1}, {5, 2, 0}, {5, 20, 0}, {5, 21, 1}, {5, 29, 1}, {5, 30, 2}, {5, 48, 2},
      {5, 49, -1}, {-1, 5, -1}, {PopupWidth, 5, 0}, {PopupWidth + 1, 5, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(PopupItemAt(c.x, c.y), c.item) << c.x << "," << c.y;
}

TEST_F(MenuBarRules, UpAndDownWrapAndSkipSeparators) {
  // The File menu with song windows off.
  Popup({"&New", "&Open...", "&Save...", "Save &As...", "-", "Copy to &WAV File", "-", "E&xit"});
  struct Case {
    int hot, direction, next;
  } cases[] = {
      {-1, +1, 0},  // the first Down from no item
      {0, +1, 1},   {3, +1, 5},  // over the separator
      {5, +1, 7},   {7, +1, 0},  // the last wraps to the first
      {0, -1, 7},   // the first wraps to the last
      {5, -1, 3},   {-1, -1, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepPopupItem(c.hot, c.direction), c.next) << c.hot << " " << c.direction;
}

TEST_F(MenuBarRules, ASeparatorAtTheVeryStartIsNotSteppedPast) {
  Popup({"-", "&One", "&Two"});
  // Up from the first real item meets the separator at the start: one further would leave the
  // popup, so the step stops there.
  EXPECT_EQ(StepPopupItem(1, -1), 0);
  EXPECT_EQ(StepPopupItem(2, +1), 1);  // wraps to the separator, then one further
  ResetMenuBarState();
  EXPECT_EQ(StepPopupItem(-1, +1), -1);
}

TEST_F(MenuBarRules, LeftAndRightWrapOverTheBar) {
  Bar({"&File", "&Edit", "&Settings", "&Utilities", "&Help"});
  EXPECT_EQ(StepMenuBarItem(0, -1), 4);
  EXPECT_EQ(StepMenuBarItem(4, +1), 0);
  EXPECT_EQ(StepMenuBarItem(2, +1), 3);
  EXPECT_EQ(StepMenuBarItem(-1, +1), 0);
  EXPECT_EQ(StepMenuBarItem(-1, -1), 4);
}

TEST_F(MenuBarRules, MnemonicSearchInPopupAndBar) {
  Bar({"&File", "&Edit", "&Settings", "&Utilities", "&Window", "&Help"});
  EXPECT_EQ(FindMenuBarMnemonic('f'), 0);
  EXPECT_EQ(FindMenuBarMnemonic('W'), 4);
  EXPECT_EQ(FindMenuBarMnemonic('h'), 5);
  EXPECT_EQ(FindMenuBarMnemonic('q'), -1);
  EXPECT_EQ(FindMenuBarMnemonic(0), -1);

  Popup({"&New", "&Save...", "Save &As...", "-", "&Close", "Close A&ll", "E&xit"});
  EXPECT_EQ(FindPopupMnemonic('s'), 1);  // the first with that letter
  EXPECT_EQ(FindPopupMnemonic('A'), 2);
  EXPECT_EQ(FindPopupMnemonic('l'), 5);
  EXPECT_EQ(FindPopupMnemonic('x'), 6);
  EXPECT_EQ(FindPopupMnemonic('z'), -1);
}

TEST(MenuBarHelpTopicTest, TopicsFollowTheItemsAndTheWindowMenu) {
  struct Case {
    int hot;
    bool window;
    uint16_t topic;
  } cases[] = {
      {0, true, 198}, {1, true, 199}, {2, true, 200}, {3, true, 201}, {4, true, 126},
      {5, true, 202}, {4, false, 202}, {5, false, 0}, {-1, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MenuBarHelpTopic(c.hot, c.window), c.topic) << c.hot;
}

}  // namespace
