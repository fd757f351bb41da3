// The cell value pop-up and the name editor as real windows over a real song window: a person
// clicks a cell, the "IDD_FSELECT" list opens beside it with the entries of its kind, a click on
// an entry (or the Down key) stores the choice; the "IDD_STSETUP" editor takes a typed name and
// Enter stores it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window_win.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "browser/file_browser.h"
#include "midi/midi_instruments.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/cell_picker.h"
#include "songview/hit_test.h"
#include "songview/name_editor.h"
#include "songview/pointer_input.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/drawing.h"
#include "ui/option_bar.h"
#include "ui/scheme_bitmaps.h"

namespace {

// Gives the test window the song window's handling of mouse, keys, commands and painting, and
// nothing more. Other messages, such as those for sizing and destroying, get the system's default,
// so destroying this window does not run MainWindowProc's own handling.
LRESULT CALLBACK PickerTestMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Tells Windows that the background is done, so it is not wiped before PaintMainWindow draws.
  if (message == WM_ERASEBKGND) return 1;
  if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_KEYDOWN || message == WM_KEYUP ||
      message == WM_COMMAND)
    return MainWindowProc(window, message, wParam, lParam);
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as drawn. Without the pair Windows would keep sending
    // WM_PAINT.
    HDC dc = BeginPaint(window, &ps);
    PaintMainWindow(&ps.rcPaint, dc);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A test makes its tracks, calls Lay to show them, clicks a cell with ClickControl and then reads
// or clicks the real list box through Picker and List. Messages are sent directly, so each is
// handled before the next line runs, and Pump then delivers whatever was posted meanwhile.
class CellPickerWindow : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    GridTypeSetting = 1;
    TrackDetailsHidden = 0;
    TimingColumnMode = 0;
    OpenLowerPane = PaneNone;
    // Fonts, scheme objects and bitmaps are made before the window, so they are in place whenever
    // PaintMainWindow is first called.
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    AppRunning = 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = PickerTestMainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvinaCellPickerTest";
    // The class stays registered for the life of the process. From the second test on this call
    // fails without harm, and the window is made from the class already there.
    RegisterClassA(&wc);
    // A bare pop-up window has no frame or caption, so its client area starts at the window's own
    // corner. The position check of the track-type list relies on this.
    window_ = CreateWindowExA(0, "CorvinaCellPickerTest", "Song window", WS_POPUP | WS_VISIBLE, 0, 0, 1100, 760,
                              nullptr, nullptr, wc.hInstance, nullptr);
    // A failure here skips the test body but not TearDown, which is why TearDown asks whether
    // there is a window.
    ASSERT_TRUE(window_);
    MainWindow = window_;
    ResizeBarGrid(32, false);
    SongPointer = SongPointerStateRecord{};
    PressedControl = -1;
  }
  void TearDown() override {
    // The list and the editor are closed and their messages delivered while the main window still
    // exists; only then is it destroyed and its handle cleared.
    CloseTrackPopups(-1);
    CommitNameEditor();
    Pump();
    if (window_) DestroyWindow(window_);
    MainWindow = nullptr;
    MainHScrollBar = MainVScrollBar = HeaderListA = HeaderListB = nullptr;
    AppRunning = 0;
    for (int i = 0; i < MidiInstrumentSlots; ++i) ClearMidiInstrument(i);
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    SongFixture::TearDown();
  }
  // To be called after the tracks are made. The highest track is set before the shown rows are
  // recomputed, the layout follows the controls, and the last call paints at once without waiting
  // for the message loop.
  void Lay(int highest) {
    SongHead.HighestUsedTrack = static_cast<int16_t>(highest);
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    CreateSongWindowControls();
    LayoutMainWindow(0);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  static void Pump() {
    MSG m;
    // PeekMessageA does not wait when the queue is empty, and the limit of 200 keeps messages that
    // go on coming from hanging the test.
    for (int i = 0; i < 200 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  // A click of the left button where the hit test finds a control on a track's row.
  void ClickControl(int track, int code) {
    const int y = TrackRowTop(track) + 5;
    int x = -1;
    // Asks the hit test pixel by pixel across the window's width, so a test needs only the
    // control's code and not its place. The click lands two pixels inside the left edge.
    for (int i = 0; i < 1100 && x < 0; ++i)
      if (ControlAtPoint(i, y) == code) x = i + 2;
    // Leaves only this helper when the control is not found; the calling test goes on and fails at
    // its own check for the list.
    ASSERT_GE(x, 0) << "no control " << code << " on the row of track " << track;
    SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump();
  }
  static HWND Picker() { return static_cast<HWND>(CellPopupState.pickerWindow); }
  // Null once the list has closed, and the helpers that read the list test for that.
  static HWND List() { return Picker() ? GetDlgItem(Picker(), 1011) : nullptr; }
  static std::string Caption(HWND w) {
    char text[300] = "";
    if (w) GetWindowTextA(w, text, sizeof text);
    return text;
  }
  // The texts the real list holds.
  static std::vector<std::string> Entries() {
    std::vector<std::string> out;
    HWND list = List();
    if (!list) return out;
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      // LB_GETTEXT is given no buffer size, so an entry has to fit these 300 bytes with its
      // closing zero.
      char text[300] = "";
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  static std::string SelectedEntry() {
    HWND list = List();
    // A closed list and a list without a selection both give LB_ERR and so an empty text. A test
    // that expects "" has to check separately that the list is open.
    const LRESULT i = list ? SendMessageA(list, LB_GETCURSEL, 0, 0) : LB_ERR;
    if (i == LB_ERR) return "";
    char text[300] = "";
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // A click on the list's entry with this text, as the mouse gives it.
  static void ClickEntry(const std::string& text) {
    HWND list = List();
    ASSERT_TRUE(list);
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char item[300] = "";
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      if (text != item) continue;
      // Scrolls the entry into view first, because the rectangle of an entry out of sight lies
      // outside the list, where a click would not reach it.
      SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(i), 0);
      RECT r{};
      SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
      const LPARAM at = MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2);
      SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
      // The list box tells its parent of a mouse choice when the button is released, so the press
      // alone would store nothing.
      SendMessageA(list, WM_LBUTTONUP, 0, at);
      Pump();
      return;
    }
    FAIL() << "the list has no entry " << text;
  }
  static void KeyInto(HWND w, int key) {
    SendMessageA(w, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
    // The two top bits mark a release of a key that was down. If the press has already closed the
    // window, this call simply fails.
    SendMessageA(w, WM_KEYUP, static_cast<WPARAM>(key), 0xC0000001);
    Pump();
  }
  HWND window_ = nullptr;
};

using EntryList = std::vector<std::string>;

TEST_F(CellPickerWindow, AFreeRowsKindButtonOffersTheTrackTypes) {
  MakeTrack(0, 0, "loop.wav");
  // Only track 0 counts as used, yet rows below it are laid out too; the click goes to the free
  // row of track 2.
  Lay(0);
  ClickControl(2, 36);
  ASSERT_TRUE(Picker()) << "the track-type list opened";
  EXPECT_TRUE(IsWindowVisible(Picker()));
  EXPECT_EQ(Caption(Picker()), "Track 3");
  EXPECT_EQ(Entries(), (EntryList{"Section Track", "Audio Effect", "Cutoff Sequence", "New Sound"}));
  EXPECT_EQ(SelectedEntry(), "") << "nothing is chosen at first";
  RECT main{}, pop{};
  GetWindowRect(window_, &main);
  GetWindowRect(Picker(), &pop);
  // lastX is where the press fell in the client area, so adding the window's left edge gives the
  // screen position to compare with.
  EXPECT_NEAR(pop.left, main.left + SongPointer.lastX + 32, 2) << "beside the pressed button";
  ClickEntry("Section Track");
  EXPECT_FALSE(Picker()) << "a click chooses and closes";
  EXPECT_EQ(Track(2).Kind, 4);
  EXPECT_TRUE(IsTrackUsed(2));
  EXPECT_EQ(TrackPopupCode[2], -1);
}

TEST_F(CellPickerWindow, ASecondClickOnTheKindButtonClosesTheList) {
  Lay(0);
  ClickControl(1, 36);
  ASSERT_TRUE(Picker());
  ClickControl(1, 36);
  EXPECT_FALSE(Picker());
  // Closing the list by the button chooses nothing, so the row must still be free.
  EXPECT_FALSE(IsTrackUsed(1));
}

TEST_F(CellPickerWindow, TheStepListTakesTheDownKeyAndCloses) {
  TrackRecord& r = MakeTrack(0, 1);
  r.OnePitch = 0;
  r.Steps = 16;
  Lay(0);
  ClickControl(0, 2);
  ASSERT_TRUE(Picker());
  EXPECT_EQ(Caption(Picker()), "Track 1 Play Length");
  EXPECT_EQ(SelectedEntry(), "1/16 bar");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(Picker(), 1060))) << "the Triplets box";
  // The selection moves from "1/16 bar" to the entry after it, and the list box reports that move
  // like any choice, so Steps becomes 32 without Enter.
  KeyInto(List(), VK_DOWN);
  EXPECT_EQ(r.Steps, 32) << "Down chooses the next size at once";
  ASSERT_TRUE(Picker()) << "and keeps the list open";
  KeyInto(List(), VK_ESCAPE);
  EXPECT_FALSE(Picker());
}

TEST_F(CellPickerWindow, EachListKindShowsItsEntriesAndStoresTheChoice) {
  std::snprintf(MidiInstruments[0].name, sizeof MidiInstruments[0].name, "synth");
  for (int c = 0; c < 16; ++c) MidiInstruments[0].noteChannels[c] = 1;
  struct Case {
    const char* what;
    int kind, subKind, code;
    EntryList firstEntries;
    const char* choose;
  };
  const Case cases[] = {
      {"MIDI channel", 1, 255, 13, {"Channel 1", "Channel 2", "Channel 3"}, "Channel 3"},
      {"cutoff kind", 6, 7, 5, {"Level Cutoff", "Note Cutoff", "Always On"}, "Note Cutoff"},
      {"sustain", 0, 255, 46, {"Off", "Choked", "Always On"}, "Always On"},
      {"timing length", 3, 21, 39, {"1 bar", "15/16 bar", "7/8 bar"}, "7/8 bar"},
      {"play mode", 1, 255, 85, {"Single Play", "Percussion", "Notes"}, "Percussion"},
      {"effect setting", 3, 10, 13, {"Pan", "Crossover"}, "Crossover"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseTrackPopups(-1);
    // Both rows are emptied, so that no field set by the case before can decide what this one
    // shows.
    ResetTrackRecord(0);
    ResetTrackRecord(1);
    MakeTrack(0, 0, "loop.wav");
    TrackRecord& r = MakeTrack(1, c.kind, c.kind == 0 ? "hit.wav" : "");
    r.SubKind = static_cast<uint8_t>(c.subKind);
    r.OnePitch = c.kind == 0 ? 1 : 0;
    // Reads as "Off" in the sustain list, so choosing "Always On" is a real change.
    r.StepCut = 1;
    // Makes the note track a single play, which lets the play-mode case switch it to percussion.
    r.Steps = 33;
    r.MidiInstrument = c.kind == 1 ? 0 : -1;
    r.MidiSoundValue = -1;
    // Setting 0 is "Pan" for the stereo effect, so "Crossover" has to store 1. For the effect of
    // code 21 it means a delay in bars, as the timing case needs.
    r.TrackParameter = 0;
    Lay(1);
    ClickControl(1, c.code);
    ASSERT_TRUE(Picker());
    EntryList shown = Entries();
    ASSERT_GE(shown.size(), c.firstEntries.size());
    // Only the start of the list is compared, since the channel and timing lists run on past the
    // three entries given.
    shown.resize(c.firstEntries.size());
    EXPECT_EQ(shown, c.firstEntries);
    ClickEntry(c.choose);
    switch (c.code) {
      // Control 13 serves two cases: on an effect track the choice goes to TrackParameter, on a
      // note track to the channel, where "Channel 3" is stored as 2.
      case 13: EXPECT_EQ(c.kind == 3 ? static_cast<int>(r.TrackParameter) : r.MidiChannel, c.kind == 3 ? 1 : 2); break;
      case 5: EXPECT_EQ(r.SubKind, 126); break;
      case 46: EXPECT_EQ(r.GridValue, 1); break;
      // 7/8 of a bar at 128 units is 112.
      case 39: EXPECT_EQ(r.Delay, 112); break;
      case 85: EXPECT_EQ(r.OnePitch, 1); break;
      default: break;
    }
  }
}

TEST_F(CellPickerWindow, TheNameEditorStoresATypedSectionNameOnEnter) {
  TrackRecord& r = MakeTrack(0, 4);
  std::snprintf(r.FileName, sizeof r.FileName, "Verse");
  Lay(0);
  ClickControl(0, 5);
  HWND editor = static_cast<HWND>(CellPopupState.editorWindow);
  ASSERT_TRUE(editor) << "the name cell of a section opens the name editor";
  EXPECT_EQ(Caption(editor), "Track 1 Section Name");
  HWND edit = GetDlgItem(editor, 1023);
  char text[64] = "";
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "Verse");
  // Selects the whole old name, so the first typed character replaces it; otherwise "Verse" would
  // remain in the text.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  // The cast keeps the accented letter at 0xE9. A signed char would be widened to a huge value
  // that is no character code.
  for (const char* p = "Caf\xE9"; *p; ++p) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*p), 1);
  KeyInto(edit, VK_RETURN);
  EXPECT_FALSE(CellPopupState.editorWindow) << "Enter stores and closes";
  // The saved handle is checked as well as the global, since clearing the global alone would not
  // prove that the window is gone.
  EXPECT_FALSE(IsWindow(editor));
  EXPECT_STREQ(r.FileName, "Caf\xE9");
}

}  // namespace

namespace {

// A MIDI file of two channels, each with a program and one note.
std::string WriteTwoChannelMidiFile() {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string path = std::string(folder) + "corvina_two_channels.mid";
  const unsigned char track[] = {0x00, 0xC0, 0x21, 0x00, 0xC1, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x00,
                                 0x00, 0x91, 0x40, 0x64, 0x30, 0x81, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  // The last length byte is taken from the array itself and the three above it are zero, so the
  // track data has to stay below 256 bytes.
  const unsigned char head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                                static_cast<unsigned char>(sizeof track)};
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  std::fwrite(head, 1, sizeof head, f);
  std::fwrite(track, 1, sizeof track, f);
  // Closed before the path is returned, so the bytes are on disk when the drop reads them.
  std::fclose(f);
  return path;
}

TEST_F(CellPickerWindow, AMidiFileDroppedOnANoteTrackOffersItsChannels) {
  const std::string path = WriteTwoChannelMidiFile();
  ASSERT_FALSE(path.empty());
  TrackRecord& r = MakeTrack(0, 1);
  r.OnePitch = 0;
  r.Steps = 1;
  r.MidiInstrument = -1;
  Lay(0);
  ASSERT_EQ(DropPathOnGrid(path.c_str(), 0, 0, 0), 1);
  ASSERT_TRUE(Picker()) << "the file's channels are offered";
  EXPECT_EQ(Caption(Picker()), "Track 1 Midi Import");
  const EntryList entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  // rfind from position 0 finds the text only at the very start, so this checks the prefix and
  // leaves open what the entry says after it.
  EXPECT_EQ(entries[0].rfind("Ch 1 : ", 0), 0u) << entries[0];
  EXPECT_EQ(entries[1].rfind("Ch 2 : ", 0), 0u) << entries[1];
  EXPECT_EQ(SelectedEntry(), "");
  ClickEntry(entries[1]);
  EXPECT_GT(r.NoteCount, 0) << "the chosen channel's notes came into the track";
  ASSERT_TRUE(Picker()) << "with more than one entry the list stays to try another";
  // Unlike the other lists, a click here does not close it even though nothing is playing, so
  // Enter is needed to finish.
  KeyInto(List(), VK_RETURN);
  EXPECT_FALSE(Picker());
  DeleteFileA(path.c_str());
}

}  // namespace
