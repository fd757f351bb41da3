/*
 * Checks the text builders for bar lengths and program version on plain buffers, then the message
 * boxes that show those texts. The box tests run on a report fixture whose Shown() returns the
 * messages in the order they were raised. They steer the boxes through global song and transport
 * state, so that state is put back after use.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/info_boxes.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/transport_timing.h"
#include "tests/base/exception_report_fixture.h"

namespace {

std::string BarTimes(int64_t frames, uint32_t rate) {
  char text[512];
  FormatBarTimes(frames, rate, text, sizeof text);
  return text;
}

TEST(BarTimes, OneBarAt120BpmAnd44100Hz) {
  // 44100 x 24000 / 12000 = 88200 frames: two seconds a bar.
  ASSERT_EQ(FramesPerBar(44100, 12000), 88200);
  // A bar is 2000 ms here, so a third is 666.67 and prints as 667, while 1/32 is 62.5 and rounds
  // up to 063. Values below 100 are padded to three digits.
  EXPECT_EQ(BarTimes(FramesPerBar(44100, 12000), 44100),
            "1/2 bar\t\t1000 ms  \t1/3 bar\t\t667 ms\n"
            "1/4 bar\t\t500 ms  \t1/6 bar\t\t333 ms\n"
            "1/8 bar\t\t250 ms  \t1/12 bar\t167 ms\n"
            "1/16 bar\t125 ms  \t1/24 bar\t083 ms\n"
            "1/32 bar\t063 ms  \t1/48 bar\t042 ms\n"
            "1/64 bar\t031 ms  \t1/96 bar\t021 ms\n");
}

TEST(BarTimes, RoundsToTheNearestMillisecondAndSurvivesARateOfZero) {
  // 130 BPM at 48000 Hz: 88615 frames; 1/2 bar = 923.07 ms, 1/96 bar = 19.23 ms.
  std::string text = BarTimes(FramesPerBar(48000, 13000), 48000);
  EXPECT_EQ(text.substr(0, 15), "1/2 bar\t\t923 ms");
  EXPECT_NE(text.find("1/96 bar\t019 ms\n"), std::string::npos);
  // A rate of zero must give zeros, not a division fault. The prefix is 15 characters: 7 of label,
  // 2 tabs and 6 for the time.
  EXPECT_EQ(BarTimes(0, 0).substr(0, 15), "1/2 bar\t\t000 ms");
}

TEST(BarTimes, Titles) {
  char title[64];
  // A negative bar stands for no particular bar, and the tempo given with it is left out too.
  FormatBarTimesTitle(-1, 12000, title, sizeof title);
  EXPECT_STREQ(title, "Bar Times");
  // Bars count from 0 and tempo is in hundredths of a BPM, so 4 and 12550 give bar 5 at 125.50.
  FormatBarTimesTitle(4, 12550, title, sizeof title);
  EXPECT_STREQ(title, "Bar 5 Times (125.50 bpm)");
}

// The song state Bar Times reads, set to a song with tempo changes and the cursor at bar 1.
class BarTimesBoxTest : public corvina_test::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    savedFixed_ = SongHead.FixedTempoFlag;
    savedFirst_ = SelectionFirstBar;
    savedTempo_ = SongSettings.SongTempo;
    SongSettings.SongTempo = 12000;  // 120 BPM, without a grid: every bar at the song tempo
    SongHead.FixedTempoFlag = 0;
    SelectionFirstBar = -1;
    IsPlaying = 0;
    CurrentBar = 0;
  }
  // Undoes SetUp before the base class finishes. Playing state and cursor go back to 0, not to a
  // saved value.
  void TearDown() override {
    SongHead.FixedTempoFlag = savedFixed_;
    SelectionFirstBar = savedFirst_;
    SongSettings.SongTempo = savedTempo_;
    IsPlaying = 0;
    CurrentBar = 0;
    ReportTest::TearDown();
  }
  int16_t savedFixed_ = 0, savedFirst_ = -1;
  uint16_t savedTempo_ = 0;
};

TEST_F(BarTimesBoxTest, ShownAsAnInformationMessageForTheCursorBar) {
  ShowBarTimes();
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].type, MessageOk | MessageIconInformation);
  EXPECT_EQ(shown[0].title, "Bar 1 Times (120.00 bpm)");
  EXPECT_EQ(shown[0].text.substr(0, 16), "1/2 bar\t\t1000 ms");
}

TEST_F(BarTimesBoxTest, ChoosesTheFixedTempoTheSelectionWhilePlayingOrTheCursorBar) {
  // A fixed tempo wins over everything. Otherwise the selection counts only while playing and when
  // it is not -1; in the remaining cases the cursor bar 5 is named, as Bar 6.
  const struct {
    int16_t fixed, playing, selectionFirst, cursor;
    const char* title;
  } cases[] = {
      {1, 1, 3, 5, "Bar Times"},
      {0, 1, 3, 5, "Bar 4 Times (120.00 bpm)"},
      {0, 0, 3, 5, "Bar 6 Times (120.00 bpm)"},
      {0, 1, -1, 5, "Bar 6 Times (120.00 bpm)"},
  };
  for (const auto& c : cases) {
    SongHead.FixedTempoFlag = c.fixed;
    IsPlaying = c.playing;
    SelectionFirstBar = c.selectionFirst;
    CurrentBar = c.cursor;
    ShowBarTimes();
  }
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(shown[i].title, cases[i].title) << i;
}

// Saved versions 0 and 542 add no second line. Others print as major and two-digit minor, so 403
// becomes 4.03, while the small number 7 is named as a beta release.
TEST(AboutText, NamesAnotherSavingVersion) {
  const struct {
    unsigned version;
    const char* expected;
  } cases[] = {
      {0, "Corvina\n\nVersion 5.42"},
      {542, "Corvina\n\nVersion 5.42"},
      {520, "Corvina\n\nVersion 5.42\n<Current song saved with Version 5.20>\n"},
      {403, "Corvina\n\nVersion 5.42\n<Current song saved with Version 4.03>\n"},
      {7, "Corvina\n\nVersion 5.42\n<Current song saved with v5 Beta Release 7>\n"},
  };
  for (const auto& c : cases) {
    char text[256];
    FormatAboutText(c.version, text, sizeof text);
    EXPECT_STREQ(text, c.expected);
  }
}

class AboutBoxTest : public corvina_test::ReportTest {};

TEST_F(AboutBoxTest, UsesTheProgramIcon) {
  const uint16_t saved = SongSettings.SavedByVersion;
  SongSettings.SavedByVersion = 542;
  ShowAboutBox();
  SongSettings.SavedByVersion = 520;
  ShowAboutBox();
  // Restored ahead of the assertions, because a failing ASSERT leaves the test body at once.
  SongSettings.SavedByVersion = saved;
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "About Corvina");
  EXPECT_EQ(shown[0].type, MessageOk | MessageIconUser);
  EXPECT_EQ(shown[0].text, "Corvina\n\nVersion 5.42");
  EXPECT_EQ(shown[1].text, "Corvina\n\nVersion 5.42\n<Current song saved with Version 5.20>\n");
}

}  // namespace
