// The toolkit's own windows under Wine with their real window procedures: the colour scheme
// editor opened from the menu command, the hover tooltip over a song-window cell, and the value
// keypad on a track's level, driven by the messages a person's actions send.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/main_window_win.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "browser/file_dialog.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/hit_test.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/colour_editor.h"
#include "ui/colour_scheme_file.h"
#include "ui/element_colour_chooser.h"
#include "ui/keypad.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"
#include "ui/toolkit_windows_win.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

namespace {

// Drives a bare test window whose procedure hands input to MainWindowProc, then reads the outcome
// from global state, window lookups and screen pixels. The fixture resets the shared globals,
// registers the window classes, creates the window and builds two small tracks before the controls
// and layout are made. Dialogs are replaced by hooks that answer from the globals chosenColour and
// schemePath, so a test sets these before it clicks. Messages are sent rather than posted, so each
// has been handled when the next line runs.
LRESULT CALLBACK ToolkitMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Claiming the erase is done avoids a separate fill, because the WM_PAINT branch draws the
  // background itself.
  if (message == WM_ERASEBKGND) return 1;
  // Only mouse, key, capture and command messages reach the real procedure. Others, such as
  // WM_SIZE, end in DefWindowProcA, which is why SetUp calls the layout by hand.
  if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_KEYDOWN || message == WM_KEYUP ||
      message == WM_CAPTURECHANGED || message == WM_COMMAND)
    return MainWindowProc(window, message, wParam, lParam);
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    // The background goes first because PaintMainWindow draws over it within the same update
    // rectangle.
    PaintWindowBackground(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom, window, dc, -3);
    PaintMainWindow(&ps.rcPaint, dc);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Registers a class once per process. SetUp runs before each test and a class outlives its
// windows, so a name already known is left alone; a later call with another procedure or brush for
// that name has no effect.
void RegisterToolkitClass(const char* name, WNDPROC procedure, HBRUSH background) {
  WNDCLASSA wc{};
  if (GetClassInfoA(GetModuleHandleA(nullptr), name, &wc)) return;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

// Read by PickChosen at the moment of the click, so a test can change it between two clicks
// without installing the hook again.
ColourValue chosenColour = 0;
int chooserCalls = 0;
int PickChosen(int, int, ColourValue* colour) {
  ++chooserCalls;
  *colour = chosenColour;
  return 1;
}
// Returns 0 for a cancelled dialog and leaves the colour argument untouched, where PickChosen
// writes it and returns 1.
int CancelChooser(int, int, ColourValue*) {
  ++chooserCalls;
  return 0;
}

std::string schemePath;
// Gives the same path for each file dialog, so a save and a later load in one test use the same
// file.
int AnswerSchemePath(const FileDialogPlan&, char* buffer, size_t size) {
  std::snprintf(buffer, size, "%s", schemePath.c_str());
  return 1;
}

// Answers Yes to whatever is asked, so a test does not stop at a question.
int AnswerEverything(const char*, const char*, unsigned) { return AnswerYes; }

int rangeMessages = 0;
// Counts only texts that contain "Valid range", so another message shown on the way does not
// disturb the count.
int CountRangeMessages(const char* text, const char*, unsigned) {
  if (std::string(text).find("Valid range") != std::string::npos) ++rangeMessages;
  return AnswerOk;
}

class ToolkitWindows : public corvina_test::SongFixture {
 protected:
  // The order matters: globals are cleared first, fonts and scheme objects exist before the window
  // can paint, and the song is filled before the controls and layout that show it.
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    GridTypeSetting = 1;
    TrackDetailsHidden = 0;
    OpenLowerPane = PaneNone;
    ToolTipsSetting = 1;
    KeypadSetting = 1;
    MixColumnMode = 0;
    // Assigning fresh records drops window handles and arming times that an earlier test may have
    // left.
    ToolTip = ToolTipStateRecord{};
    ValueEdit = ValueEditState{};
    ColourEditorState = ColourEditorStateRecord{};
    CurrentSchemeName[0] = 0;
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    AppRunning = 1;
    SetMessageAnswerHook(AnswerEverything);
    RegisterToolkitClass("QXSTATUS", StatusWndProc, GetSysColorBrush(COLOR_INFOBK));
    RegisterToolkitClass("QXCOLORS", ColourEditorWndProc, nullptr);
    RegisterToolkitClass("QXKEYPAD", KeypadWndProc, nullptr);
    RegisterToolkitClass("CorvinaToolkitTest", ToolkitMainProc, nullptr);
    // A popup style without a frame makes the client area the full 1100 by 760, which covers the
    // area FindControl scans. WS_CLIPCHILDREN keeps the parent's painting off the child controls.
    window_ = CreateWindowExA(0, "CorvinaToolkitTest", "Toolkit", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1100,
                              760, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(window_);
    // The control and layout calls below take no window argument, so the global has to be set
    // before them.
    MainWindow = window_;
    for (int t = 0; t < 2; ++t) {
      TrackRecord& r = MakeTrack(t, 1);
      r.Steps = 16;
      r.Volume = 100;
      std::snprintf(r.Name, sizeof r.Name, "Track %d", t + 1);
      SetNotes(t, {{0, 24}});
    }
    // The grid gets its 32 bars before a cell is written. Only bar 0 of track 0 is filled, which
    // leaves bar index 5 empty for EmptyCellColour.
    ResizeBarGrid(32, false);
    SetGridCell(0, 0, 1);
    // This is an index, not a count: 1 means that tracks 0 and 1 are in use.
    SongHead.HighestUsedTrack = 1;
    // With a fixed tempo the tempo cell's tooltip reads "Song BPM" instead of naming a bar.
    SongHead.FixedTempoFlag = 1;
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    CreateSongWindowControls();
    LayoutMainWindow(0);
    // RDW_UPDATENOW paints before the call returns, so a test can read pixels straight away.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  // Open edits and popups are closed while the main window still exists and the message hook still
  // answers. The scheme bitmaps and objects are freed only after the window that paints with them
  // is gone.
  void TearDown() override {
    SetColourChooserAnswerHook(nullptr);
    SetFileDialogAnswerHook(nullptr);
    if (ValueEdit.active) EndValueEdit();
    CloseKeypad(0);
    CloseToolTip();
    CloseColourSchemeEditor();
    SetMessageAnswerHook(nullptr);
    // GoogleTest also runs TearDown after a failed ASSERT in SetUp, so the window may never have
    // been created.
    if (window_) DestroyWindow(window_);
    MainWindow = nullptr;
    // Destroying a window destroys its children too, so handles kept to them would be stale in the
    // next test.
    MainHScrollBar = MainVScrollBar = HeaderListA = HeaderListB = nullptr;
    AppRunning = 0;
    CurrentSchemeName[0] = 0;
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    SongFixture::TearDown();
  }
  // Empties the queue and returns at once when nothing waits. There is no TranslateMessage, so a
  // queued key press would not produce a WM_CHAR.
  static void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // The first point of the window where the hit test finds a code on a row (-1 any row).
  bool FindControl(int code, int track, POINT* out) {
    // Scans row by row from the top left, so the hit is the leftmost point on the topmost matching
    // line. When nothing matches, out is left as it was.
    for (int y = 0; y < 700; ++y)
      for (int x = 0; x < 1100; ++x)
        if (ControlAtPoint(x, y) == code && (track < 0 || TrackAtY(y, 0) == track)) {
          *out = POINT{x + 2, y + 2};
          // The point is moved two pixels inward to stay off the control's edge; if that leaves a
          // very small control, the first hit is used instead.
          if (ControlAtPoint(out->x, out->y) != code) *out = POINT{x, y};
          return true;
        }
    return false;
  }
  // Samples the middle of bar index 5, half a bar header's height below GridTop. The mask keeps
  // the 24 colour bits, so the result compares directly with an Rgb value.
  ColourValue EmptyCellColour() {
    HDC dc = GetDC(window_);
    const int x = GridLeft + 5 * SongSettings.BarWidth + SongSettings.BarWidth / 2;
    const int y = GridTop + SongSettings.BarHeaderHeight / 2;
    const ColourValue c = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(window_, dc);
    return c;
  }
  // Coordinates are relative to the client area of w. The real pointer does not move, so only code
  // that reads the message's own position sees the click.
  static void ClickIn(HWND w, int x, int y) {
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // Aims at the middle of the column and 8 pixels below the top of the row, using the editor's own
  // geometry functions.
  static void ClickEditorCell(int column, int row) {
    int left, right;
    ColourEditorColumnSpan(column, &left, &right);
    ClickIn(static_cast<HWND>(ColourEditorState.window), (left + right) / 2, ColourEditorRowTop(row) + 8);
  }
  HWND window_ = nullptr;
};

TEST_F(ToolkitWindows, TheEditorOpensFromTheMenuAndAChosenColourShowsAtOnce) {
  SendMessageA(window_, WM_COMMAND, 40162, 0);
  HWND editor = FindWindowA("QXCOLORS", nullptr);
  ASSERT_TRUE(editor) << "Utilities > Colour Scheme Editor opens it";
  EXPECT_EQ(editor, static_cast<HWND>(ColourEditorState.window));
  EXPECT_TRUE(IsWindowVisible(editor));
  char caption[300];
  GetWindowTextA(editor, caption, sizeof caption);
  EXPECT_STREQ(caption, UntitledSchemeName);
  RECT client;
  GetClientRect(editor, &client);
  EXPECT_EQ(client.right, ColourEditorWidth);
  EXPECT_EQ(client.bottom, ColourEditorHeight);

  // The Bar Window's grid colour (row 2, column 8): the song window's empty cells take it.
  const ColourValue before = EmptyCellColour();
  chosenColour = Rgb(30, 140, 200);
  // If the cell already had the chosen colour, the later comparison would prove nothing.
  ASSERT_NE(before, chosenColour);
  SetColourChooserAnswerHook(PickChosen);
  ClickEditorCell(8, 2);
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_EQ(ColourElements[12].gcolor, static_cast<int32_t>(chosenColour));
  // Queued messages are dispatched first, then UpdateWindow forces any pending paint, so the pixel
  // read next is current.
  Pump();
  UpdateWindow(window_);
  EXPECT_EQ(EmptyCellColour(), chosenColour) << "the song window shows the new colour at once";
  // The editor's own swatch of that cell shows it too.
  HDC dc = GetDC(editor);
  int left, right;
  ColourEditorColumnSpan(8, &left, &right);
  EXPECT_EQ(GetPixel(dc, left + 20, ColourEditorRowTop(2) + 8) & 0xFFFFFF, chosenColour);
  ReleaseDC(editor, dc);

  // Cancel on a colour that is not set changes nothing.
  SetColourChooserAnswerHook(CancelChooser);
  ClickEditorCell(0, 2);
  EXPECT_EQ(ColourElements[12].tcolor, UseDefaultColour);

  // The menu command again closes the editor.
  SendMessageA(window_, WM_COMMAND, 40162, 0);
  EXPECT_FALSE(IsWindow(editor));
  EXPECT_EQ(ColourEditorState.window, nullptr);
}

TEST_F(ToolkitWindows, SaveWritesASchemeThatLoadsBackIntoTheSameColours) {
  corvina_test::TempFolder folder;
  schemePath = folder.File("Dusk.qxc");
  ToggleColourSchemeEditor();
  ASSERT_TRUE(ColourEditorState.window);
  SetColourChooserAnswerHook(PickChosen);
  chosenColour = Rgb(200, 20, 90);
  ClickEditorCell(10, 3);  // the Main Window's background
  chosenColour = Rgb(12, 34, 56);
  ClickEditorCell(0, 1);  // the Track Window's text
  SetFileDialogAnswerHook(AnswerSchemePath);
  // The save asks for a path through the hook, so schemePath and the hook must both be set by now.
  ClickIn(static_cast<HWND>(ColourEditorState.window), 80, 10);  // the save button
  const std::string bytes = corvina_test::ReadWholeFile(schemePath);
  ASSERT_GE(bytes.size(), SchemeBitmapsStart) << "the scheme file was written";
  // The scheme takes its name from the file without folder or extension: "Dusk.qxc" gives "Dusk".
  EXPECT_STREQ(CurrentSchemeName, "Dusk");
  char caption[300];
  GetWindowTextA(static_cast<HWND>(ColourEditorState.window), caption, sizeof caption);
  EXPECT_STREQ(caption, "Dusk");

  // Another change, then the file loaded back: the saved colours return.
  chosenColour = Rgb(1, 1, 1);
  ClickEditorCell(10, 3);
  // A change after saving puts a star before the name.
  EXPECT_STREQ(CurrentSchemeName, "*Dusk");
  ClickIn(static_cast<HWND>(ColourEditorState.window), 50, 10);  // the load button
  // Editor rows do not map to element numbers by a fixed offset: rows 1, 2 and 3 are elements 11,
  // 12 and 14 in these tests. The column picks the field, 0 for tcolor, 8 for gcolor and 10 for
  // wcolor.
  EXPECT_EQ(ColourElements[14].wcolor, static_cast<int32_t>(Rgb(200, 20, 90)));
  EXPECT_EQ(ColourElements[11].tcolor, static_cast<int32_t>(Rgb(12, 34, 56)));
}

TEST_F(ToolkitWindows, TheTooltipAppearsOverACellAfterTheDelayAndGoesWhenThePointerMoves) {
  POINT p;
  ASSERT_TRUE(FindControl(7, -1, &p)) << "the tempo cell";
  SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  EXPECT_NE(ToolTip.armTime, 0u);
  // This tick comes right after the arming, so the delay cannot have passed and no popup may exist
  // yet.
  SongWindowTick();
  EXPECT_EQ(FindWindowA("QXSTATUS", nullptr), nullptr) << "not before a second";
  // Moving the arming time back by the full delay stands in for waiting, so the next tick finds it
  // elapsed.
  ToolTip.armTime -= ToolTipDelayMs;
  SongWindowTick();
  HWND popup = FindWindowA("QXSTATUS", nullptr);
  ASSERT_TRUE(popup);
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_STREQ(ToolTip.text, "Song BPM");
  EXPECT_NE(GetActiveWindow(), popup) << "the popup never takes the activation";
  RECT r;
  GetWindowRect(popup, &r);
  POINT screen = p;
  // GetWindowRect reports screen coordinates, so the client point is converted before comparing.
  // The popup sits 8 pixels right of the pointer and 16 below it.
  ClientToScreen(window_, &screen);
  EXPECT_EQ(r.left, screen.x + 8);
  EXPECT_EQ(r.top, screen.y + 16);
  // Painted: the info background with text pixels of another colour on it.
  UpdateWindow(popup);
  HDC dc = GetDC(popup);
  const ColourValue face = GetSysColor(COLOR_INFOBK) & 0xFFFFFF;
  // Black is left out of the first check and counted by the second when it is the system's text
  // colour. Text of another colour counts twice, which does no harm to a simple lower bound.
  int ink = 0;
  for (int y = 0; y < r.bottom - r.top; ++y)
    for (int x = 0; x < r.right - r.left; ++x) {
      const ColourValue c = GetPixel(dc, x, y) & 0xFFFFFF;
      if (c != face && c != 0) ++ink;
      if (c == (GetSysColor(COLOR_INFOTEXT) & 0xFFFFFF)) ++ink;
    }
  ReleaseDC(popup, dc);
  EXPECT_GT(ink, 10) << "the text is drawn";
  // One pixel further: the popup goes and the hover re-arms.
  SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(p.x + 1, p.y));
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(ToolTip.popup, nullptr);
  EXPECT_NE(ToolTip.armTime, 0u);
  // A key closes the armed tooltip too.
  CloseToolTip();
  EXPECT_EQ(ToolTip.armTime, 0u);
}

TEST_F(ToolkitWindows, TheKeypadBuildsTheValueAndOkStoresItWithTheRangeChecks) {
  POINT p;
  ASSERT_TRUE(FindControl(4, 0, &p)) << "track 1's level cell";
  SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  ASSERT_TRUE(ValueEdit.active) << "the press opened the value edit";
  HWND keypad = FindWindowA("QXKEYPAD", nullptr);
  ASSERT_TRUE(keypad) << "with Keypad on, the keypad opens beside the cell";
  EXPECT_TRUE(IsWindowVisible(keypad));
  char caption[64];
  GetWindowTextA(keypad, caption, sizeof caption);
  EXPECT_STREQ(caption, " Track 1 Volume");
  // Captures keypad by reference, so after the keypad is reopened and the variable reassigned, the
  // same lambda clicks in the new window.
  auto clickKey = [&](int key) {
    const UiRect r = KeypadKeyRect(key);
    ClickIn(keypad, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  clickKey(8);  // "6"
  // The second digit comes from the keyboard to show that clicks and keys build one text: "6" then
  // "0" gives "60", with nothing left of the old level 100.
  SendMessageA(keypad, WM_KEYDOWN, '0', 1);
  SendMessageA(keypad, WM_KEYUP, '0', 0xC0000001);
  EXPECT_STREQ(ValueEdit.text, "60");
  clickKey(KeypadEnter);
  EXPECT_EQ(Track(0).Volume, 60) << "OK stored the typed value";

  // 200 is refused by the range check with its message; the level stays.
  rangeMessages = 0;
  SetMessageAnswerHook(CountRangeMessages);
  // OK may leave the keypad open or close it; the cell is pressed again only if the keypad or the
  // edit has gone.
  if (!IsWindow(keypad) || !ValueEdit.active) {
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    keypad = FindWindowA("QXKEYPAD", nullptr);
    ASSERT_TRUE(keypad);
  }
  // Key index 1 enters "2", and the two zeros make it "200".
  clickKey(1);
  clickKey(KeypadZero);
  clickKey(KeypadZero);
  EXPECT_STREQ(ValueEdit.text, "200");
  clickKey(KeypadEnter);
  EXPECT_EQ(rangeMessages, 1);
  EXPECT_EQ(Track(0).Volume, 60);
  EXPECT_FALSE(IsWindow(keypad)) << "a refused value closes the keypad";

  // Opened again and closed with Escape without typing: nothing changes.
  SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  keypad = FindWindowA("QXKEYPAD", nullptr);
  ASSERT_TRUE(keypad);
  // Escape is sent to the keypad, yet it must end the value edit behind it as well.
  SendMessageA(keypad, WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_FALSE(IsWindow(keypad));
  EXPECT_FALSE(ValueEdit.active);
  EXPECT_EQ(Track(0).Volume, 60);
}

}  // namespace
