// The note window while loop recording runs under Wine: started from its own button, the real
// "QXNOTE" window shows the bar the loop plays as the output reaches it (the first loop bar during
// the count-in), so its ruler's labels name that bar, and it comes back to the first bar as the
// loop wraps; the notes played appear in the grid and its overview before the take is committed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "sequencer/note_window_platform.h"
#include "sequencer/note_window_win.h"
#include "sequencer/recording_playback.h"
#include "song/song_model.h"
#include "songview/grid_paint.h"
#include "tests/sequencer/recording_win_fixture.h"
#include "tests/sequencer/tool_window_win_fixture.h"
#include "ui/palette.h"
#include "ui/toolbar.h"

namespace {

constexpr int64_t kRulerBar = 44100;  // 240 BPM

class RecordingRulerWine : public corvina_test::RecordingWineFixture {
 protected:
  void SetUp() override {
    RecordingWineFixture::SetUp();
    corvina_test::SetUpToolWindows();
    RecordedTrack(1);  // a MIDI track: the loop is silent
    LoopFirstTwoBars();
    MetronomeOn = 0;
    IntroSetting = 1;
    RecordingChoice[1] = 4;  // "1/16"
    OpenNoteWindow(0, 1);
    ASSERT_TRUE(Window());
    UpdateWindow(Window());
  }
  void TearDown() override {
    StopNoteRecordingMode();
    corvina_test::TearDownToolWindows();
    IntroSetting = 0;
    SelectionFirstBar = SelectionLastBar = -1;
    RecordingChoice[1] = 0;
    RecordingWineFixture::TearDown();
  }
  static HWND Window() { return static_cast<HWND>(NoteWindow()); }
  // Which pixels of the ruler's first labels are text, as the window shows them now.
  static std::vector<bool> RulerText() {
    UpdateWindow(Window());
    std::vector<bool> text;
    HDC dc = GetDC(Window());
    const ColourValue colour = GetTextColour(0);
    for (int y = NoteView.gridTop - 22; y < NoteView.gridTop - 10; ++y)
      for (int x = NoteView.gridLeft; x < NoteView.gridLeft + 60; ++x)
        text.push_back((GetPixel(dc, x, y) & 0xFFFFFF) == colour);
    ReleaseDC(Window(), dc);
    return text;
  }
  static int Count(const std::vector<bool>& v) {
    int n = 0;
    for (bool b : v) n += b;
    return n;
  }
  // The press and release a user makes on a panel button.
  static void ClickButton(int code) {
    const int y = NoteView.gridHeight + 2;
    int x = -1;
    for (int at = 0; at < NoteView.gridLeft + NoteView.gridWidth && x < 0; ++at)
      if (NoteWindowControlAtPoint(at, y) == code) x = at + 10;
    ASSERT_GE(x, 0);
    SendMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(Window(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
};

TEST_F(RecordingRulerWine, TheWindowShowsTheBarTheLoopPlays) {
  const std::vector<bool> first = RulerText();
  ASSERT_GT(Count(first), 5) << "the ruler's labels of bar 1";
  HWND across = FindWindowExA(Window(), nullptr, "QXHSCROLL", nullptr);
  HWND down = FindWindowExA(Window(), nullptr, "QXVSCROLL", nullptr);
  ASSERT_TRUE(across && down);
  EXPECT_TRUE(IsWindowEnabled(across));
  ClickButton(0);  // "Loop Recording"
  ASSERT_EQ(NoteRecordingActive, 1);
  ASSERT_EQ(RecordingPlayback.countIn, 1);
  EXPECT_FALSE(IsWindowEnabled(across)) << "the view follows the loop, not the scroll bar";
  EXPECT_FALSE(IsWindowEnabled(down));
  struct Moment {
    const char* what;
    int64_t heard;
    int firstColumn;
  };
  const Moment moments[] = {
      {"the count-in: the loop's first bar", kRulerBar / 2, 0},
      {"the loop's first bar", kRulerBar + kRulerBar / 2, 0},
      {"its second bar", 2 * kRulerBar + kRulerBar / 2, 32},
      {"the loop again", 3 * kRulerBar + kRulerBar / 2, 0},
  };
  std::vector<std::vector<bool>> rulers;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    ASSERT_TRUE(corvina_test::FeedRecordingUntil(m.heard));
    EXPECT_EQ(NoteView.page, 0);
    EXPECT_EQ(NoteView.firstColumn, m.firstColumn);
    rulers.push_back(RulerText());
  }
  EXPECT_EQ(rulers[0], first);
  EXPECT_EQ(rulers[1], first);
  EXPECT_NE(rulers[2], first) << "the labels name bar 2";
  EXPECT_GT(Count(rulers[2]), 5);
  EXPECT_EQ(rulers[3], first);

  // A key played in the loop's first bar shows in the grid before the take is committed.
  ASSERT_TRUE(corvina_test::FeedRecordingUntil(5 * kRulerBar));  // the first bar once more
  ASSERT_EQ(NoteView.firstColumn, 0);
  // (Late in the bar: the overview's first cell lies partly under the page-left button's place.)
  corvina_test::HoldRecordedKey(40, 5 * kRulerBar + 11 * kRulerBar / 16, 5 * kRulerBar + 15 * kRulerBar / 16);
  ASSERT_EQ(RecordingBuffer.count, 1);
  const int step = RecordingBuffer.notes[0].time;
  ASSERT_LT(step, 32);
  UpdateWindow(Window());
  const int x = NoteView.gridLeft + step * NoteColumnWidth() + 2;
  const int y = NoteView.gridTop + (NoteView.lowestKey + NoteView.keysShown - 1 - 40) * NoteView.rowHeight + 2;
  HDC dc = GetDC(Window());
  const ColourValue cell = GetPixel(dc, x, y) & 0xFFFFFF;
  ReleaseDC(Window(), dc);
  EXPECT_EQ(cell, TrackShadeColour(64 + RecordingBuffer.notes[0].velocity, false, SequenceBlue));
  // And as a dot in the page's overview, in the first bar's cell.
  dc = GetDC(Window());
  const int dotX = step + 2, dotY = NoteView.gridTop + NoteView.gridHeight + 41 - 40 / 3;
  EXPECT_EQ(GetPixel(dc, dotX, dotY) & 0xFFFFFF, GetTextColour(0));
  ReleaseDC(Window(), dc);
  EXPECT_EQ(Track(0).NoteCount, 0);
  ClickButton(0);  // the running mode's button stops the recording
  EXPECT_EQ(NoteRecordingActive, 0);
  EXPECT_EQ(Track(0).NoteCount, 1);
  EXPECT_TRUE(IsWindowEnabled(across));
  EXPECT_TRUE(IsWindowEnabled(down));
}

}  // namespace
