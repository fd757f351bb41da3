/*
 * Checks the message dialog's arithmetic and its calling rules without opening a window. The
 * layout and picture marker tests pass fixed measurements and texts to plain functions and compare
 * the numbers or strings that come back. The AppMessageTest cases choose the answer in advance
 * with AnswerWith, call the real entry points, and read from Shown() what reached the user. Cases
 * with a worker thread join it before looking at any result.
 */
#include "base/message_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "song/song_model.h"
#include "tests/base/exception_report_fixture.h"

namespace {

using corvina_test::ReportTest;

constexpr int kButtonHeight = 23;

// The default text is wide enough to escape the minimum width: 300 + 80 gives a dialog of 380,
// above 320.
MessageLayout Layout(unsigned type, int textWidth = 300, int textHeight = 60, bool okToAll = false) {
  // A 1280 x 1024 desktop, a caption of 20 and a window 6 wider than its client area.
  return ComputeMessageLayout(textWidth, textHeight, kButtonHeight, type, 1280, 1024, 20, 6, okToAll);
}

// One row per type: count says how many entries of ids and offsets are used, and width is that of
// each single button. A focus of -1 goes with a type that has no buttons.
struct ButtonCase {
  unsigned type;
  int count;
  int ids[4];
  int offsets[4];  // from the centre
  int width;
  int focus;
};

// The sets are symmetrical about the centre. Two buttons of 80 span -96 to -16 and 16 to 96; three
// leave gaps of 20; four shrink to 65 with gaps of 8, from -142 to 142.
TEST(MessageLayout, ButtonSetsPositionsAndFocusByType) {
  const ButtonCase cases[] = {
      {MessageOk, 1, {1168}, {-40}, 80, 1168},
      {MessageOkCancel, 2, {1168, 2}, {-96, 16}, 80, 1168},
      {MessageYesNoCancel, 3, {6, 7, 2}, {-140, -40, 60}, 80, 6},
      {MessageYesNoCancel | MessageDefaultButton2, 3, {6, 7, 2}, {-140, -40, 60}, 80, 7},
      {MessageYesNo, 2, {6, 7}, {-96, 16}, 80, 6},
      {MessageYesNo | MessageDefaultButton2, 2, {6, 7}, {-96, 16}, 80, 7},
      {MessageYesNoAllCancel, 4, {6, 7, 0, 2}, {-142, -69, 4, 77}, 65, 6},
      {MessageOkOkToAll, 2, {1168, 5}, {-96, 16}, 80, 1168},
      {0x5, 0, {}, {}, 0, -1},
      {0x2, 0, {}, {}, 0, -1},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.type);
    MessageLayout l = Layout(c.type | MessageIconQuestion);
    // Offsets count from the middle of the client area, which is 6 narrower than the window: 380 -
    // 6 = 374, so the centre is 187 and the first of three buttons starts at 47.
    int centre = (l.dialogWidth - 6) / 2;
    ASSERT_EQ(l.buttonCount, c.count);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(l.buttons[i].id, c.ids[i]);
      EXPECT_EQ(l.buttons[i].x, centre + c.offsets[i]);
      EXPECT_EQ(l.buttons[i].width, c.width);
    }
    EXPECT_EQ(l.focusId, c.focus);
  }
}

TEST(MessageLayout, SizesFromTheText) {
  MessageLayout l = Layout(MessageOk, 300, 60);
  EXPECT_EQ(l.dialogWidth, 380);
  // With these numbers the client area is 60 + 10 + 46 = 116 high and the buttons start at 80. The
  // caption is taken off the desktop height before centring, giving y = (1004 - 116) / 2 = 444.
  EXPECT_EQ(l.clientHeight, 60 + 10 + 2 * kButtonHeight);
  EXPECT_EQ(l.buttonY, 60 + 10 + kButtonHeight - 13);
  EXPECT_EQ(l.x, (1280 - 380) / 2);
  EXPECT_EQ(l.y, (1024 - 20 - l.clientHeight) / 2);

  // Narrow texts keep the dialog 320 wide; a one-line text counts three times its height.
  MessageLayout oneLine = Layout(MessageOk, 90, 13);
  EXPECT_EQ(oneLine.dialogWidth, 320);
  EXPECT_EQ(oneLine.textHeight, 39);
  EXPECT_EQ(oneLine.clientHeight, 39 + 10 + 2 * kButtonHeight);

  // The desktop limits the text.
  MessageLayout huge = ComputeMessageLayout(400, 5000, kButtonHeight, MessageOk, 300, 600, 20, 6, false);
  // The 5000 by 400 text is cut to 528 high and 268 wide, margins that leave room for the rest of
  // the dialog.
  EXPECT_EQ(huge.textHeight, 600 - 72);
  EXPECT_EQ(huge.textWidth, 300 - 32);
}

TEST(MessageLayout, SaveQuestionLabelsAndOkToAll) {
  MessageLayout save = Layout(MessageYesNoCancel);
  EXPECT_STREQ(save.buttons[0].label, "&Save");
  EXPECT_STREQ(save.buttons[1].label, "&Don't Save");
  // A null label means the layout supplies no caption of its own for this button.
  EXPECT_EQ(save.buttons[2].label, nullptr);
  MessageLayout series = Layout(MessageOkCancel, 300, 60, true);
  EXPECT_STREQ(series.buttons[1].label, "OK to &All");
}

// The end is one past the closing brace: "Corvina" and its line break take 8 characters and the
// marker 10, giving 8 to 18. An unclosed or longer name does not match.
TEST(PictureMarker, FindsTheFirstKnownMarkerWithoutRegardToCase) {
  const struct {
    const char* text;
    int id;
    size_t start, end;
  } cases[] = {
      {"Corvina\n{sc_about}\nmore", 244, 8, 18},
      {"{TC_About}", 245, 0, 10},
      {"{other} then {Sc_About}", 244, 13, 23},
      {"no marker", -1, 0, 0},
      {"{sc_about", -1, 0, 0},
      {"{sc_aboutx}", -1, 0, 0},
  };
  for (const auto& c : cases) {
    size_t start = 0, end = 0;
    EXPECT_EQ(FindPictureMarker(c.text, &start, &end), c.id) << c.text;
    // Without a match only the id of -1 counts; callers should not use the positions.
    if (c.id >= 0) {
      EXPECT_EQ(start, c.start) << c.text;
      EXPECT_EQ(end, c.end) << c.text;
    }
  }
}

TEST(PictureMarker, ReplacedByLineBreaksAndTheRestFollows) {
  const char text[] = "Top\n{sc_about}Below";
  char block[sizeof text + 63];
  std::strcpy(block, text);
  size_t start, end;
  // Stops the test on a miss, since start and end have no value until a marker is found. Both
  // positions serve the second call too, because the same text is copied in again.
  ASSERT_EQ(FindPictureMarker(block, &start, &end), 244);
  ApplyPictureMarker(block, sizeof block, start, end, 4);  // a picture 56 high
  EXPECT_STREQ(block, "Top\n\r\n\r\n\r\n\r\nBelow");

  // A picture taller than the block has room for gets as many breaks as fit.
  std::strcpy(block, text);
  // 500 breaks would need 1000 characters in a block of 83, so the count must be reduced while the
  // text on both sides survives.
  ApplyPictureMarker(block, sizeof block, start, end, 500);
  EXPECT_LT(std::strlen(block), sizeof block);
  EXPECT_EQ(std::string(block).substr(0, 4), "Top\n");
  EXPECT_EQ(std::string(block).substr(std::strlen(block) - 5), "Below");
}

class AppMessageTest : public ReportTest {};

int g_nested_answer = -1;

TEST_F(AppMessageTest, HookSeesTheCallersTypeAndNestedMessagesAreRefused) {
  AnswerWith(AnswerYes);
  // Runs while the outer message is up. The refused inner one is not recorded, which is why
  // Shown() holds a single entry.
  OnShow([] { g_nested_answer = ShowAppMessage(nullptr, "inner", "Inner", MessageOk); });
  int answer = ShowAppMessage(nullptr, "Delete the track?", "Corvina",
                              MessageYesNo | MessageIconQuestion | MessageDefaultButton2);
  // Removed before the last message below, which would otherwise trigger the nested call again.
  OnShow(nullptr);
  EXPECT_EQ(answer, AnswerYes);
  EXPECT_EQ(g_nested_answer, MessageRefused);
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Delete the track?");
  EXPECT_EQ(shown[0].type, MessageYesNo | MessageIconQuestion | MessageDefaultButton2);
  // Once closed, the next message shows.
  EXPECT_EQ(ShowAppMessage(nullptr, "again", "Corvina", MessageOk), AnswerYes);
}

TEST_F(AppMessageTest, UserIconFileServesOneMessageOnly) {
  std::strcpy(MessageIconSource, "C:\\Mail\\mail.exe");
  ShowMessageDialog(nullptr, "Would you like to email details of this error?\n\n", "Corvina",
                    MessageYesNo | MessageIconUser);
  // The path is a global that the dialog uses up, so a later message cannot pick up this icon by
  // accident.
  EXPECT_STREQ(MessageIconSource, "");
}

TEST_F(AppMessageTest, OffThreadChoiceIsShownOnTheCallingThread) {
  // With a user-interface thread known, a Yes/No question from a worker still runs there.
  int answer = -1;
  AnswerWith(AnswerNo);
  std::thread worker([&] { answer = ShowMessageDialog(nullptr, "Replace?", "Corvina", MessageYesNo); });
  worker.join();
  EXPECT_EQ(answer, AnswerNo);
  EXPECT_EQ(Shown().size(), 1u);
}

// The shell's steps around a message reach the services through their hooks: beforeDialog
// before every message (also one shown on a worker thread), beforeAppMessage only before
// ShowAppMessage on the user-interface thread.
std::atomic<int> g_dialog_steps{0};
std::atomic<int> g_app_steps{0};

// "one" raises both counters, "two" and the worker's "three" only the dialog counter, and "four"
// neither, as the hooks are gone by then: 3 and 1 for four messages shown.
TEST_F(AppMessageTest, TheShellsStepsRunThroughTheMessageHooks) {
  g_dialog_steps = 0;
  g_app_steps = 0;
  SetMessageHooks({[] { ++g_dialog_steps; }, [] { ++g_app_steps; }, nullptr});
  ShowAppMessage(nullptr, "one", "Corvina", MessageOk);
  ShowMessageDialog(nullptr, "two", "Corvina", MessageOk);
  std::thread worker([] { ShowAppMessage(nullptr, "three", "Corvina", MessageYesNo); });
  worker.join();
  SetMessageHooks({});
  ShowAppMessage(nullptr, "four", "Corvina", MessageOk);
  EXPECT_EQ(Shown().size(), 4u);
  EXPECT_EQ(g_dialog_steps.load(), 3);
  EXPECT_EQ(g_app_steps.load(), 1);
}

}  // namespace
