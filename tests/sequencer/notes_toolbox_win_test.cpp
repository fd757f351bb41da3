// The Notes Toolbox's combos as real combo boxes in a panel window that hands their messages on
// as the keyboard window does: filled with the toolbox's lists, a list closing on an item sets
// the toolbox's choice and marks, and the combos follow the state (the root and type the marked
// keys name, the notes combo and the length combo shown or hidden).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/notes_toolbox.h"
#include "sequencer/notes_toolbox_win.h"
#include "song/song_model.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/gdi_surface_win.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"
#include "tests/sequencer/note_view_fixture.h"
#include "tests/sequencer/tool_window_win_fixture.h"

namespace {

// Offers each WM_COMMAND to NotesToolboxCommand first and answers 0 when it takes the message.
// What it declines goes on to DefWindowProcA like everything else. Choose depends on this route,
// as it sends its notification to the panel and not to the toolbox.
LRESULT CALLBACK NotesPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && NotesToolboxCommand(wParam, lParam)) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Builds the panel and five combos anew for each test, binds them to the toolbox and fills them.
// The tests then act through Choose and read the result back from the combos or from the toolbox's
// globals.
class NotesToolboxCombosTest : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    AppInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = NotesPanelProc;
    wc.hInstance = static_cast<HINSTANCE>(AppInstance);
    wc.lpszClassName = "NotesPanelTest";
    // The result is not checked: the class outlives the test that registered it, so a later test
    // in the same process fails to register it again and uses the existing one.
    RegisterClassA(&wc);
    // The panel itself has to be visible, because IsWindowVisible on a combo is true only if its
    // parents are shown too.
    panel = CreateWindowExA(0, "NotesPanelTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 608, 40, nullptr, nullptr,
                            static_cast<HINSTANCE>(AppInstance), nullptr);
    ASSERT_TRUE(panel);
    // Each row holds x, width and control id, in the order of the combo indices: the first combo
    // is at x 244, 44 wide, with id 1. The 220 used as height below includes the dropped list.
    const int places[NotesComboCount][3] = {{244, 44, 1}, {290, 84, 2}, {380, 118, 3}, {51, 90, 4}, {148, 48, 5}};
    for (int i = 0; i < NotesComboCount; ++i)
      combos[i] = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                                  places[i][0], 3, places[i][1], 220, panel,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(places[i][2])),
                                  static_cast<HINSTANCE>(AppInstance), nullptr);
    // Binding comes before entering and filling, since neither of those calls is handed the combo
    // windows.
    BindNotesToolboxCombos(combos[0], combos[1], combos[2], combos[3], combos[4]);
    LayNoteView(0, 0, false);
    // Rows 0 to 72 are in view, so the keys the tests mark, 24 to 40, all lie inside them.
    NoteView.lowestKey = 0;
    NoteView.keysShown = 73;
    // These are set before the toolbox is entered and the combos filled; the first test expects
    // the 3 of NoteLengthSetting as the selected length.
    NoteTypeSetting = 0;
    NoteLengthSetting = 3;
    NoteType2Setting = 0;
    EnterNotesToolbox();
    FillNotesToolboxCombos();
  }
  // The combos are unbound first, so the toolbox keeps no handles to windows about to go.
  // Destroying the panel destroys its child combos as well.
  void TearDown() override {
    BindNotesToolboxCombos(nullptr, nullptr, nullptr, nullptr, nullptr);
    LeaveNotesToolbox();
    DestroyWindow(panel);
    NoteViewFixture::TearDown();
  }
  // Picks an item as a user closing the list would. CB_SETCURSEL sends the parent no notification,
  // so CBN_CLOSEUP is sent by hand, with the control id in the low word and the combo's handle in
  // lParam.
  void Choose(int combo, int item) {
    SendMessageA(combos[combo], CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageA(panel, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combos[combo]), CBN_CLOSEUP),
                 reinterpret_cast<LPARAM>(combos[combo]));
  }
  // Gives -1 (CB_ERR) when the combo has no selection.
  int Selected(int combo) { return static_cast<int>(SendMessageA(combos[combo], CB_GETCURSEL, 0, 0)); }
  // CB_GETLBTEXT takes no buffer size, so an item may have at most 63 characters here. An index
  // outside the list leaves the buffer empty.
  std::string Item(int combo, int item) {
    char text[64] = {};
    SendMessageA(combos[combo], CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
    return text;
  }
  HWND panel = nullptr;
  HWND combos[NotesComboCount] = {};
};

TEST_F(NotesToolboxCombosTest, TheCombosHoldTheListsAndTheRememberedChoices) {
  EXPECT_EQ(SendMessageA(combos[NotesComboRoot], CB_GETCOUNT, 0, 0), 12);
  EXPECT_EQ(SendMessageA(combos[NotesComboType], CB_GETCOUNT, 0, 0), 18);
  EXPECT_EQ(Item(NotesComboType, 16), "Sus 2nd");
  EXPECT_EQ(Item(NotesComboNotes, 4), "Full Chords");
  EXPECT_EQ(Item(NotesComboRhythm, 7), "Current");
  EXPECT_EQ(Item(NotesComboLength, 10), "1/32");
  EXPECT_EQ(Selected(NotesComboLength), 3);
  EXPECT_EQ(Selected(NotesComboRoot), -1) << "no root before a chord is named";
  EXPECT_EQ(Selected(NotesComboType), -1);
}

TEST_F(NotesToolboxCombosTest, ATypeChosenMarksItsKeysAndTheRootComboShowsC) {
  // The chord is placed in the twelve keys from 24 to 35. With root 24, a suspended second marks
  // 0, 2 and 7 semitones up: 24, 26 and 31.
  NoteView.keyLow = 24;
  NoteView.keyHigh = 35;
  Choose(NotesComboType, ChordSus2nd);
  EXPECT_EQ(Selected(NotesComboRoot), 0);
  EXPECT_EQ(MarkedKeys[24] + MarkedKeys[26] + MarkedKeys[31], 3);
  EXPECT_TRUE(IsWindowVisible(combos[NotesComboNotes]));
  Choose(NotesComboType, ChordSinglePitch);
  EXPECT_FALSE(IsWindowVisible(combos[NotesComboNotes])) << "one key has nothing to spread";
}

TEST_F(NotesToolboxCombosTest, MarkedKeysNameTheirChordInTheCombos) {
  std::memset(MarkedKeys, 0, sizeof MarkedKeys);
  MarkedKeys[26] = MarkedKeys[29] = MarkedKeys[33] = 1;  // D F A
  DetectMarkedChord();
  // D is two semitones above C but stands at item 10, not 2, which fits a list running down from C
  // at item 0 (12 - 2 = 10).
  EXPECT_EQ(Selected(NotesComboRoot), 10);
  char d[16];
  FormatNoteName(26, d, sizeof d, 0);
  EXPECT_EQ(Item(NotesComboRoot, 10), d);
  EXPECT_EQ(Selected(NotesComboType), ChordMin3rd);
}

TEST_F(NotesToolboxCombosTest, RhythmCurrentHidesTheLengthAndChoicesAreKept) {
  // Checked first, so that the hidden combo below is known to be the effect of the choice.
  ASSERT_TRUE(IsWindowVisible(combos[NotesComboLength]));
  Choose(NotesComboRhythm, RhythmCurrent);
  EXPECT_FALSE(IsWindowVisible(combos[NotesComboLength]));
  // The chosen item's index is stored as it is, so the Rhythm and Spread constants must match the
  // order of their lists. Rhythm goes to NoteTypeSetting, the spread to NoteType2Setting.
  EXPECT_EQ(NoteTypeSetting, RhythmCurrent);
  Choose(NotesComboRhythm, RhythmOffBeat);
  EXPECT_TRUE(IsWindowVisible(combos[NotesComboLength]));
  Choose(NotesComboLength, 8);
  EXPECT_EQ(NotesToolbox.lengthIndex, 8);
  Choose(NotesComboNotes, SpreadArpeggioUp);
  EXPECT_EQ(NoteType2Setting, SpreadArpeggioUp);
}

TEST_F(NotesToolboxCombosTest, UpdateAndMergeAreDrawnOnlyWhileAMarkedKeyLiesInTheRows) {
  corvina_test::ClearElements();
  CreateUiFonts();
  CreateSchemeObjects();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, because a new memory DC holds a one-pixel monochrome bitmap and a
  // bitmap compatible with it would be monochrome too.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 608, 30);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const ColourValue back = ElementBrushColour(3, ElementBrush::Background);
  // Paints the strip in the background colour, draws the buttons over it and counts the pixels
  // that differ. The surface's inner block ends before GetPixel reads the DC. The counted area is
  // 87 by 19 pixels, 1653 in all.
  auto drawnPixels = [&](int pressed) {
    {
      GdiSurface s(dc);
      s.FillRect(UiRect{0, 0, 608, 30}, back);
      DrawNotesToolboxButtons(s, pressed);
    }
    int count = 0;
    for (int x = 504; x <= 590; ++x)
      for (int y = 4; y <= 22; ++y) count += (GetPixel(dc, x, y) & 0xFFFFFF) != back;
    return count;
  };
  std::memset(MarkedKeys, 0, sizeof MarkedKeys);
  EXPECT_EQ(drawnPixels(-1), 0);
  MarkedKeys[40] = 1;
  EXPECT_GT(drawnPixels(-1), 200);
  // The old bitmap goes back first, as a bitmap still selected into a DC must not be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  FreeSchemeObjects();
}

// In the real note window: its Notes button turns the toolbox on over the view, and the marks
// follow the notes of each range dragged along the ruler, coming back over a range without any.
class NotesToolboxNoteWindowTest : public corvina_test::ToolWindowFixture {
 protected:
  void SetUp() override {
    ToolWindowFixture::SetUp();
    TrackRecord& r = MakeTrack(0, 1);
    r.Steps = 16;
    r.NoteLengthInSteps = 1;
    r.LengthInBars = 1;
    // Pairs of time and key: 36, 40 and 43 sound together at 0 as a major chord, and 38 stands
    // alone at 16.
    SetNotes(0, {{0, 36}, {0, 40}, {0, 43}, {16, 38}});
    ResizeBarGrid(70, false);
    SongHead.HighestUsedTrack = 0;
    LeaveNotesToolbox();
  }
  void TearDown() override {
    LeaveNotesToolbox();
    ToolWindowFixture::TearDown();
  }
  // The marked rows in ascending order, so a test can compare the whole set and notice stray
  // marks.
  static std::vector<int> Marked() {
    std::vector<int> out;
    for (int r = 0; r < NotesToolboxRows; ++r)
      if (MarkedKeys[r]) out.push_back(r);
    return out;
  }
};

TEST_F(NotesToolboxNoteWindowTest, TheNotesButtonTurnsItOnAndTheMarksFollowTheSelection) {
  OpenNoteWindow(0, 1);
  ASSERT_TRUE(Note());
  int notesButton = -1;
  // Scans from the left along the button row until control 21 is hit, then steps 5 pixels in to
  // click clear of its edge. If nothing is hit, the -1 fails the assertion below.
  for (int x = 0; x < 700 && notesButton < 0; ++x)
    if (NoteWindowControlAtPoint(x, NoteView.gridHeight + 2) == 21) notesButton = x + 5;
  ASSERT_GE(notesButton, 0);
  Click(Note(), notesButton, NoteView.gridHeight + 4);
  EXPECT_EQ(NotesToolbox.active, 1);
  EXPECT_EQ(NoteView.selFirst, NoteView.firstColumn) << "the view's columns are selected";
  SelectColumns(0, 7);
  EXPECT_EQ(Marked(), (std::vector<int>{36, 40, 43}));
  EXPECT_EQ(NotesToolbox.type, ChordMaj3rd);
  SelectColumns(16, 23);
  EXPECT_EQ(Marked(), (std::vector<int>{38}));
  EXPECT_EQ(NotesToolbox.type, ChordSinglePitch);
  SelectColumns(24, 31);
  EXPECT_EQ(Marked(), (std::vector<int>{38})) << "a range without notes keeps the marks";
}

}  // namespace
