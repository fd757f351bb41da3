// The file browser panel under Wine: the real browser dialog runs through RunFileDialog beside a
// main window of the program's class, docked for a track's sound. A driver thread waits for it
// and has the dialog's own thread (which runs the dialog's modal loop) do what a user's action
// sends: presses and moves over the list, a new place for the list, the focus, Escape, the close
// box, a file chosen. Checked: the list keeps its selection shown and edits no names, the right
// button gives name editing back, a press ends the song window's value edit, the track's sound is
// selected again after the type filter, and Escape makes the track's browser float where it
// floated last, still serving the track, until it is hidden or docked again.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "browser/browser_pane.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "browser/file_list_win.h"
#include "browser/folder_navigation_win.h"
#include "midi/midi_input.h"
#include "sequencer/note_window.h"
#include "songview/arrangement_layout.h"
#include "songview/hit_test.h"
#include "songview/song_view.h"
#include "tests/browser/file_dialog_driver_win.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/scheme_bitmaps.h"
#include "ui/value_edit.h"

namespace browser_panel_test {
namespace {

using file_dialog_test::WaitFor;

LRESULT CALLBACK PlainMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// A window of the dialog's thread that runs what the driver hands it, on that thread.
constexpr UINT kRunMessage = WM_APP + 77;
LRESULT CALLBACK RunnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunMessage) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND Browser() { return static_cast<HWND>(FileBrowserDialog); }
HWND List() { return Browser() ? static_cast<HWND>(FindDialogList(Browser())) : nullptr; }

std::string SelectedName() {
  char path[MAX_PATH] = "";
  GetBrowserSelection(path, sizeof path);
  const char* name = std::strrchr(path, '\\');
  return name ? name + 1 : path;
}

class BrowserPanelWin : public corvina_test::SongFixture {
 protected:
  // The main window's layout, which the browser's docking lays out anew.
  struct Layout {
    int16_t firstTrack, firstBar, rowsAbove, largeGrid;
    uint16_t bars, rows, gridLeft, gridTop, headerTop, headerStrip, toolbarSpread, headerSpread, extraWidth;
    int toolbarHeight;
  };
  static Layout SaveLayout() {
    return Layout{FirstVisibleTrack, FirstVisibleBar, RowsAbovePanes, LargeGrid,    VisibleBars,
                  ShownRows,         GridLeft,        GridTop,        HeaderTop,    HeaderStripTop,
                  ToolbarSpread,     HeaderSpread,    BrowserExtraWidth, ToolbarHeight};
  }
  static void RestoreLayout(const Layout& l) {
    FirstVisibleTrack = l.firstTrack, FirstVisibleBar = l.firstBar, RowsAbovePanes = l.rowsAbove;
    LargeGrid = l.largeGrid, VisibleBars = l.bars, ShownRows = l.rows, GridLeft = l.gridLeft;
    GridTop = l.gridTop, HeaderTop = l.headerTop, HeaderStripTop = l.headerStrip;
    ToolbarSpread = l.toolbarSpread, HeaderSpread = l.headerSpread, BrowserExtraWidth = l.extraWidth;
    ToolbarHeight = l.toolbarHeight;
  }

  void SetUp() override {
    SongFixture::SetUp();
    layout_ = SaveLayout();
    corvina_test::ClearElements();
    OpenLowerPane = PaneNone;
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    AppRunning = 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainMainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = ProductName;  // the browser runs only beside the program's own window
    RegisterClassA(&wc);
    main_ = CreateWindowExA(0, ProductName, "Browser panel", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1100,
                            760, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(main_);
    MainWindow = main_;
    WNDCLASSA rc{};
    rc.lpfnWndProc = RunnerProc;
    rc.hInstance = wc.hInstance;
    rc.lpszClassName = "CorvinaBrowserPanelRunner";
    RegisterClassA(&rc);
    runner_ = CreateWindowExA(0, rc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, rc.hInstance, nullptr);
    ASSERT_TRUE(runner_);
    const std::string wav = corvina_test::StereoWav16(std::vector<int16_t>(200, 0), 44100);
    for (const char* name : {"Kick.wav", "Snare.wav", "Tom.wav"})
      ASSERT_TRUE(corvina_test::WriteWholeFile(folder_.File(name), wav));
    // Listed by the general filter, left out by a sound track's.
    ASSERT_TRUE(corvina_test::WriteWholeFile(folder_.File("Comp.qx3"), std::string(64, '\0')));
    MakeTrack(0, 0, folder_.File("Kick.wav").c_str());
    SongHead.HighestUsedTrack = 0;
    RecomputeShownTracks();
    LayoutMainWindow(0);
    BrowserFloatingPosition = BrowserPanePosition{-1, -1};
    // The dialog of the systems after version 5, which this prefix reports.
    NewShellDialog = 1;
  }
  void TearDown() override {
    NewShellDialog = 0;
    if (runner_) DestroyWindow(runner_);
    if (main_) DestroyWindow(main_);
    MainWindow = nullptr;
    BrowserDocked = 0;
    OpenLowerPane = PaneNone;
    BrowserFloatingPosition = BrowserPanePosition{-1, -1};
    AppRunning = 0;
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    RestoreLayout(layout_);
    SongFixture::TearDown();
  }

  // Runs the docked browser for a sample track whose sound is Kick.wav (track 0 unless told) as a
  // track's sound choice starts it, while the driver's script runs; the script ends it (or a
  // minute's timer does).
  void RunBrowser(const std::function<void()>& script, int16_t track = 0) {
    RunBrowserFor(
        track,
        [track] {
          // Up once the list shows the sound track's filter: the three sounds without the effect.
          HWND list = List();
          return list && IsWindowVisible(list) && BrowserOwningTrack() == track &&
                 SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 3;
        },
        [&] {
          // An empty track has no sound to select.
          WaitFor([track] { return SelectedName() == "Kick.wav" || !Track(track).FileName[0]; }, 5000);
          script();
        });
  }

  // Runs the docked browser for a track (-1 general use) until up, then the script.
  void RunBrowserFor(int track, const std::function<bool()>& up, const std::function<void()>& script) {
    std::atomic<bool> ready{false}, done{false};
    std::thread driver([&] {
      ready = WaitFor(up);
      if (ready) script();
      // Whatever the script left running ends.
      OnUi([] {
        if (FileBrowserDialog) HideFileBrowser(1);
      });
      done = true;
    });
    const UINT_PTR stray = SetTimer(nullptr, 0, 90000, file_dialog_test::CancelStrayDialogs);
    BrowserDocked = 1;
    RunFileDialog(FileDialogBrowser, track, MainWindow, 0);
    KillTimer(nullptr, stray);
    // The dialog may end before the driver's last step, which this thread still runs.
    while (!done.load()) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    driver.join();
    EXPECT_TRUE(ready.load()) << "the browser did not come up for track " << track;
    EXPECT_EQ(FileBrowserDialog, nullptr);
  }

  // Runs code on the dialog's thread and waits for it.
  void OnUi(const std::function<void()>& code) {
    SendMessageA(runner_, kRunMessage, 0, reinterpret_cast<LPARAM>(&code));
  }

  LONG_PTR ListStyle() { return List() ? GetWindowLongPtrA(List(), GWL_STYLE) : 0; }

  corvina_test::TempFolder folder_;
  Layout layout_{};
  HWND main_ = nullptr;
  HWND runner_ = nullptr;
};

TEST_F(BrowserPanelWin, TheListShowsItsSelectionAndTheRightButtonLetsItEditNamesAgain) {
  LONG_PTR afterMove = 0, afterRight = 0, afterLeft = 0;
  int selectedAfterRight = -1;
  RunBrowser([&] {
    LPARAM point = 0;
    OnUi([&] {
      HWND list = List();
      // The shell styles its list anew: the next change of its place puts the browser's back.
      SetWindowLongPtrA(list, GWL_STYLE, (GetWindowLongPtrA(list, GWL_STYLE) | LVS_EDITLABELS) & ~LVS_SHOWSELALWAYS);
      RECT r{};
      GetWindowRect(list, &r);
      SetWindowPos(list, nullptr, 0, 0, r.right - r.left - 10, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
      afterMove = GetWindowLongPtrA(list, GWL_STYLE);
      RECT client{};
      GetClientRect(list, &client);
      point = MAKELPARAM(client.right - 5, client.bottom - 5);
    });
    // The right button pressed below the items and let go, as the mouse sends it; a menu the
    // shell opens for it is closed.
    PostMessageA(List(), WM_RBUTTONDOWN, MK_RBUTTON, point);
    PostMessageA(List(), WM_RBUTTONUP, 0, point);
    WaitFor([] { return FindWindowA("#32768", nullptr) != nullptr; }, 2000);
    OnUi([&] {
      EndMenu();
      afterRight = GetWindowLongPtrA(List(), GWL_STYLE);
      selectedAfterRight = static_cast<int>(SendMessageA(List(), LVM_GETSELECTEDCOUNT, 0, 0));
    });
    PostMessageA(List(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageA(List(), WM_LBUTTONUP, 0, point);
    Sleep(300);
    OnUi([&] { afterLeft = GetWindowLongPtrA(List(), GWL_STYLE); });
  });
  EXPECT_TRUE(afterMove & LVS_SHOWSELALWAYS);
  EXPECT_FALSE(afterMove & LVS_EDITLABELS);
  EXPECT_TRUE(afterRight & LVS_EDITLABELS);
  EXPECT_EQ(selectedAfterRight, 0) << "the right button clears the selection";
  EXPECT_FALSE(afterLeft & LVS_EDITLABELS);
}

// The song window's in-place value edit ends when the list is clicked (its value is kept), and
// the list taking the focus with a file selected chooses the note input target again.
TEST_F(BrowserPanelWin, APressInTheListEndsTheValueEditAndItsFocusRechoosesTheInputTarget) {
  bool editOpenBefore = false, editOpenAfter = true;
  int16_t modeAfterFocus = 77;
  RunBrowser([&] {
    OnUi([&] {
      BeginValueEdit("12", UiRect{400, 100, 440, 116}, 1, 0, MainWindow);
      editOpenBefore = ValueEditOpen.load() != 0;
      HWND list = List();
      RECT client{};
      GetClientRect(list, &client);
      const LPARAM point = MAKELPARAM(client.right - 5, client.bottom - 5);
      PostMessageA(list, WM_LBUTTONUP, 0, point);
      SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
      editOpenAfter = ValueEditOpen.load() != 0;
      // A file selected, the list takes the focus: the target is chosen again (no longer the
      // stale one set here).
      SelectFileInList(folder_.File("Kick.wav").c_str(), 0);
      SetFocus(main_);
      InputTarget.mode = 77;
      SetFocus(list);
      modeAfterFocus = InputTarget.mode;
    });
  });
  EXPECT_TRUE(editOpenBefore);
  EXPECT_FALSE(editOpenAfter);
  EXPECT_NE(modeAfterFocus, 77);
}

// The pointer moving over the list clears the song window's highlighted cell; the list's column
// header stands only in the details view (the shell may leave it shown over another view).
TEST_F(BrowserPanelWin, AMoveOverTheListClearsTheHoverAndTheHeaderShowsOnlyInDetails) {
  HoverControlState hoverAfterMove{0, 5};
  bool headerInList = true, headerInDetails = false;
  RunBrowser([&] {
    OnUi([&] { HoverControl = {0, 5}; });
    PostMessageA(List(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    Sleep(200);
    OnUi([&] {
      hoverAfterMove = HoverControl;
      HWND list = List();
      HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
      const LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE) & ~static_cast<LONG_PTR>(LVS_TYPEMASK);
      for (LONG_PTR view : {static_cast<LONG_PTR>(LVS_LIST), static_cast<LONG_PTR>(LVS_REPORT)}) {
        SetWindowLongPtrA(list, GWL_STYLE, style | view);
        if (header) ShowWindow(header, SW_SHOW);
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        (view == LVS_LIST ? headerInList : headerInDetails) = header && IsWindowVisible(header);
      }
    });
  });
  EXPECT_EQ(hoverAfterMove.track, -1);
  EXPECT_FALSE(headerInList);
  EXPECT_TRUE(headerInDetails);
}

// The browser opens on the track's folder with its sound selected, then types the sound track's
// type filter: the shell lists the folder anew (without the effect file) and the sound is
// selected again.
TEST_F(BrowserPanelWin, TheTracksSoundIsSelectedAgainAfterTheTypeFilter) {
  std::string reselected;
  RunBrowser([&] {
    WaitFor([] { return SelectedName() == "Kick.wav"; }, 10000);
    OnUi([&] { reselected = SelectedName(); });
  });
  EXPECT_EQ(reselected, "Kick.wav");
}

// Choosing a track's sound in its docked browser closes the windows of the other tracks (here
// the note window of another track); the track's own stay.
TEST_F(BrowserPanelWin, ChoosingATracksSoundClosesTheOtherTracksWindows) {
  MakeTrack(1, 0, folder_.File("Tom.wav").c_str());
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  OpenNoteWindow(1, 0);
  ASSERT_EQ(NoteWindowTrack, 1);
  int16_t noteWindowTrack = 1;
  std::string trackSound;
  RunBrowser([&] {
    OnUi([&] { SelectFileInList(folder_.File("Snare.wav").c_str(), 0); });
    WaitFor([] { return std::strstr(Track(0).FileName, "Snare.wav") != nullptr; }, 10000);
    OnUi([&] {
      noteWindowTrack = NoteWindowTrack;
      trackSound = Track(0).FileName;
    });
  });
  CloseNoteWindow();
  EXPECT_NE(trackSound.find("Snare.wav"), std::string::npos) << trackSound;
  EXPECT_EQ(noteWindowTrack, -1) << "the other track's note window stays open";
}

TEST_F(BrowserPanelWin, EscapeFloatsTheTracksBrowserWhereItFloatedLastAndItServesTheTrack) {
  BrowserFloatingPosition = BrowserPanePosition{140, 90};
  HWND parentAfterEscape = main_;  // the parent while a child window, else none
  bool visible = false, docked = true;
  int16_t owner = -1;
  RECT place{};
  std::string trackSound;
  RunBrowser([&] {
    // Escape in the list, as the user's key comes: through the dialog's own message loop.
    OnUi([&] { SetFocus(List()); });
    PostMessageA(List(), WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(List(), WM_KEYUP, VK_ESCAPE, 0xC0000001);
    WaitFor([] { return BrowserDocked == 0; }, 10000);
    OnUi([&] {
      parentAfterEscape = (GetWindowLongPtrA(Browser(), GWL_STYLE) & WS_CHILD) ? GetParent(Browser()) : nullptr;
      visible = IsWindowVisible(Browser()) != 0;
      docked = BrowserDocked != 0;
      owner = BrowserOwningTrack();
      GetWindowRect(Browser(), &place);
    });
    // The user picks another sound in the floating browser: it goes on the track.
    OnUi([&] { SelectFileInList(folder_.File("Snare.wav").c_str(), 0); });
    WaitFor([] { return std::strstr(Track(0).FileName, "Snare.wav") != nullptr; }, 10000);
    trackSound = Track(0).FileName;
  });
  EXPECT_EQ(parentAfterEscape, nullptr) << "the browser is still a child window";
  EXPECT_TRUE(visible);
  EXPECT_FALSE(docked);
  EXPECT_EQ(owner, 0);
  EXPECT_EQ(place.left, 140);
  EXPECT_EQ(place.top, 90);
  EXPECT_NE(trackSound.find("Snare.wav"), std::string::npos) << trackSound;
  EXPECT_EQ(OpenLowerPane, PaneNone) << "the track rows take the pane's place back";
}

// The browser serves track 3 (a sample track, or an empty one it was opened to give a sound),
// docked or floating, when an effect track is added for track 1 (at 2, which leaves the browser
// shown): the browser follows its track to 4, a sound chosen in it goes on that track, and the
// track that took number 3 keeps its own.
TEST_F(BrowserPanelWin, TheTracksBrowserFollowsItsTrackWhenAnEffectTrackIsAddedAbove) {
  for (const bool floating : {false, true}) {
    for (const bool empty : {false, true}) {
      SCOPED_TRACE(std::string(floating ? "floating" : "docked") + (empty ? ", an empty track" : ""));
      MakeTrack(1, 0, folder_.File("Snare.wav").c_str());
      MakeTrack(2, 0, folder_.File("Snare.wav").c_str());
      if (!empty) MakeTrack(3, 0, folder_.File("Kick.wav").c_str());
      SongHead.HighestUsedTrack = static_cast<int16_t>(empty ? 2 : 3);
      RecomputeShownTracks();
      int16_t ownerAfterInsert = -1;
      std::string moved, atThree;
      RunBrowser(
          [&] {
            if (floating) OnUi([&] { SendMessageA(Browser(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
            OnUi([&] {
              InsertTrackAt(1, 1, 0);
              ownerAfterInsert = BrowserOwningTrack();
            });
            OnUi([&] { SelectFileInList(folder_.File("Tom.wav").c_str(), 0); });
            WaitFor([] { return std::strstr(Track(4).FileName, "Tom.wav") || std::strstr(Track(3).FileName, "Tom.wav"); },
                    10000);
            OnUi([&] {
              moved = Track(4).FileName;
              atThree = Track(3).FileName;
            });
          },
          3);
      EXPECT_EQ(ownerAfterInsert, 4);
      EXPECT_NE(moved.find("Tom.wav"), std::string::npos) << moved;
      EXPECT_NE(atThree.find("Snare.wav"), std::string::npos) << "the sound went on the track now at 3: " << atThree;
      for (int t = 1; t < SongHead.TrackCount; ++t) ResetTrackRecord(static_cast<int16_t>(t));
    }
  }
}

// The track the browser serves is removed (the record below moves up over it, as a removal
// does): at once nothing chosen goes on the track that took its number; then, once the edit is
// over, the docked browser goes back to general use (its list shows every kind again) and the
// floating one hides.
TEST_F(BrowserPanelWin, TheTracksBrowserIsReleasedWhenItsTrackGoes) {
  for (const bool floating : {false, true}) {
    SCOPED_TRACE(floating ? "floating" : "docked");
    MakeTrack(1, 0, folder_.File("Snare.wav").c_str());
    int16_t ownerAtOnce = 0;
    bool released = false;
    RunBrowser([&] {
      if (floating) OnUi([&] { SendMessageA(Browser(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
      OnUi([&] {
        MoveTrackRecord(0, 1);
        ownerAtOnce = BrowserOwningTrack();
      });
      if (floating) {
        released = WaitFor([] { return FileBrowserDialog == nullptr; }, 10000);
      } else {
        released = WaitFor(
            [] {
              HWND list = List();
              return BrowserDocked && list && IsWindowVisible(Browser()) && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 4;
            },
            10000);
      }
    });
    EXPECT_EQ(ownerAtOnce, -1);
    EXPECT_TRUE(released);
    MakeTrack(0, 0, folder_.File("Kick.wav").c_str());
  }
}

// The floating browser is moved, then hidden by its track's name cell (a release of the name
// cell of the track it serves) or by its close box: it keeps the place where it was; "Track
// Files" docks it again for general use.
TEST_F(BrowserPanelWin, TheFloatingBrowserKeepsItsPlaceWhenHiddenAndDocksAgain) {
  struct Case {
    const char* how;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"name cell", [] { ReleaseBrowserFromTrack(0); }},
      {"close box", [] { SendMessageA(Browser(), WM_CLOSE, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    BrowserFloatingPosition = BrowserPanePosition{-1, -1};
    bool gone = false;
    RunBrowser([&] {
      OnUi([&] { SendMessageA(Browser(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
      OnUi([&] { SetWindowPos(Browser(), nullptr, 210, 170, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
      OnUi(c.end);
      gone = WaitFor([] { return FileBrowserDialog == nullptr; }, 10000);
    });
    EXPECT_TRUE(gone);
    EXPECT_EQ(BrowserFloatingPosition.left, 210);
    EXPECT_EQ(BrowserFloatingPosition.top, 170);
  }
  HWND parent = nullptr;
  int16_t owner = 0;
  bool docked = false;
  RunBrowser([&] {
    OnUi([&] { SendMessageA(Browser(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    OnUi([&] {
      DockFloatingBrowser(-1);
      parent = GetParent(Browser());
      owner = BrowserOwningTrack();
      docked = BrowserDocked != 0;
    });
  });
  EXPECT_EQ(parent, main_);
  EXPECT_EQ(owner, -1);
  EXPECT_TRUE(docked);
}

// The older file dialog (of the systems up to version 5) cannot be filtered by a typed pattern:
// a track's browser deletes the files its owner has no use for from the list, when the list
// shows a folder and when the owner changes. Two neighbouring folders hold one file of each kind
// the browser lists and a folder.
const char* const kEveryKind[] = {"Loop.mp3",  "Kick.wav",   "Keys.set",  "Organ.mdf", "Drums.kit", "Pad.qxx",
                                  "Lead.qxs",  "Song.mid",   "Groove.seq", "Dark.qxc", "Slice.qx1", "Split.qx2",
                                  "Edit.qx8",  "Echo.qx3",   "Arp.qx4",   "Verb.qx5",  "Chorus.qx6"};

// The filters the program typed into the dialog's file-name box (a pattern confirmed with OK).
std::vector<std::string>* g_olderDialogTyped = nullptr;
LRESULT CALLBACK OlderDialogTypedHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && g_olderDialogTyped && m->message == WM_COMMAND && LOWORD(m->wParam) == IDOK &&
      m->hwnd == Browser()) {
    char text[512] = "";
    GetDlgItemTextA(m->hwnd, 1152, text, sizeof text);
    if (std::strchr(text, '*')) g_olderDialogTyped->push_back(text);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class BrowserOlderDialogWin : public BrowserPanelWin {
 protected:
  void SetUp() override {
    BrowserPanelWin::SetUp();
    if (HasFatalFailure()) return;
    NewShellDialog = 0;
    const std::string wav = corvina_test::StereoWav16(std::vector<int16_t>(200, 0), 44100);
    for (const char* sub : {"One", "Two"}) {
      const std::string dir = folder_.File(sub);
      ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
      ASSERT_TRUE(CreateDirectoryA((dir + "\\Sub").c_str(), nullptr));
      for (const char* name : kEveryKind)
        ASSERT_TRUE(corvina_test::WriteWholeFile(dir + "\\" + name, std::strstr(name, ".wav") ? wav : std::string(64, '\0')));
    }
    // A sample track with its audio effect, a MIDI track with its MIDI effect.
    MakeTrack(0, 0, (folder_.File("One") + "\\Kick.wav").c_str());
    MakeTrack(1, 3);
    MakeTrack(2, 1);
    MakeTrack(3, 3);
    SongHead.HighestUsedTrack = 3;
    RecomputeShownTracks();
    LayoutMainWindow(0);
    std::snprintf(BrowserStartFolder, sizeof BrowserStartFolder, "%s\\", folder_.File("One").c_str());
    g_olderDialogTyped = &typed_;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, OlderDialogTypedHook, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    if (hook_) UnhookWindowsHookEx(hook_);
    g_olderDialogTyped = nullptr;
    BrowserStartFolder[0] = '\0';
    BrowserPanelWin::TearDown();
  }

  // The last name of the folder the browser shows, and the files and folders its list holds
  // (sorted), asked on the dialog's thread.
  void Listed(std::string* folder, std::string* names) {
    OnUi([&] {
      char path[MAX_PATH] = "";
      GetBrowserFolder(path, sizeof path);
      std::string f = path;
      if (!f.empty() && f.back() == '\\') f.pop_back();
      *folder = f.substr(f.find_last_of('\\') + 1);
      std::vector<std::string> all;
      HWND list = List();
      const int count = list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
      for (int item = 0; item < count; ++item) {
        char name[MAX_PATH] = "";
        all.push_back(ListItemFileName(list, item, path, name, sizeof name) ? name : "?");
      }
      std::sort(all.begin(), all.end());
      names->clear();
      for (const std::string& n : all) *names += (names->empty() ? "" : " ") + n;
    });
  }

  // Presses the bar's "Left" or "Right" button: the browser goes to the neighbouring folder.
  void PressNeighbourButton(int id) {
    OnUi([&] {
      for (HWND child = GetWindow(Browser(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (HWND button = GetDlgItem(child, id)) {
          SendMessageA(button, BM_CLICK, 0, 0);
          return;
        }
    });
  }

  std::vector<std::string> typed_;
  HHOOK hook_ = nullptr;
};

TEST_F(BrowserOlderDialogWin, ATracksBrowserDeletesTheFilesItsOwnerHasNoUseForFromTheList) {
  const char* const sounds = "Drums.kit Keys.set Kick.wav Lead.qxs Loop.mp3 Organ.mdf Pad.qxx Sub";
  const char* const audioEffects = "Chorus.qx6 Echo.qx3 Sub Verb.qx5";
  const char* const midiEffects = "Arp.qx4 Sub";
  const char* const everything =
      "Arp.qx4 Chorus.qx6 Dark.qxc Drums.kit Echo.qx3 Edit.qx8 Groove.seq Keys.set Kick.wav Lead.qxs Loop.mp3 "
      "Organ.mdf Pad.qxx Slice.qx1 Song.mid Split.qx2 Sub Verb.qx5";
  // The browser opens for the audio effect track, then serves one owner after the other (the
  // sample track's sound takes it back to its folder, where it is selected); each owner's list is
  // seen as shown and after a press of "Left" or "Right".
  struct Step {
    int owner;
    const char* owns;
    const char* listed;
  };
  const Step steps[] = {
      {1, "audio effect track", audioEffects}, {0, "sample track", sounds},  {3, "MIDI effect track", midiEffects},
      {-1, "general use", everything},         {1, "audio effect track", audioEffects},
      {0, "sample track", sounds},
  };
  struct Seen {
    std::string folder, names, typed, selected;
  };
  std::vector<Seen> seen;
  RunBrowserFor(
      1,
      [] {
        HWND list = List();
        return list && IsWindowVisible(list) && BrowserOwningTrack() == 1 && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0;
      },
      [&] {
        for (const Step& step : steps) {
          OnUi([&] { ShowFileBrowser(step.owner, 0); });
          for (int pass = 0; pass < 2; ++pass) {
            Seen s;
            std::string before;
            if (pass == 1) {
              Listed(&before, &s.names);
              PressNeighbourButton(before == "One" ? BrowserButtonRight : BrowserButtonLeft);
            }
            WaitFor(
                [&] {
                  Listed(&s.folder, &s.names);
                  return s.folder != before && s.names == step.listed;
                },
                5000);
            OnUi([&] {
              for (const std::string& t : typed_) s.typed += t + " ";
              typed_.clear();
              s.selected = SelectedName();
            });
            seen.push_back(s);
          }
        }
      });
  ASSERT_EQ(seen.size(), 2 * (sizeof steps / sizeof steps[0]));
  for (size_t i = 0; i < seen.size(); ++i) {
    const Step& step = steps[i / 2];
    SCOPED_TRACE(testing::Message() << step.owns << (i % 2 ? " after the folder change" : " as shown") << " in "
                                    << seen[i].folder);
    EXPECT_EQ(seen[i].names, step.listed);
    EXPECT_EQ(seen[i].typed, "") << "a filter was typed into the older dialog";
    if (i % 2) EXPECT_NE(seen[i].folder, seen[i - 1].folder) << "no folder change";
    // The sample track's sound is selected as its browser is shown; a folder change deselects.
    EXPECT_EQ(seen[i].selected, step.owner == 0 && i % 2 == 0 ? "Kick.wav" : "");
  }
}

// Files the shell adds to the list while a track's browser shows the folder (a file saved there)
// are filtered in the list's upkeep.
TEST_F(BrowserOlderDialogWin, FilesTheShellAddsLaterAreFilteredToo) {
  std::string folder, names;
  RunBrowserFor(
      0,
      [] {
        HWND list = List();
        return list && IsWindowVisible(list) && BrowserOwningTrack() == 0 && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0;
      },
      [&] {
        for (const char* name : {"Later.mid", "Later.mp3", "Later.qx3"}) {
          const std::string path = folder_.File("One") + "\\" + name;
          corvina_test::WriteWholeFile(path, std::string(64, '\0'));
          SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA | SHCNF_FLUSH, path.c_str(), nullptr);
        }
        WaitFor(
            [&] {
              Listed(&folder, &names);
              return names.find("Later.mp3") != std::string::npos;
            },
            5000);
        // The list's next upkeep.
        OnUi([] { RedrawWindow(List(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); });
        Listed(&folder, &names);
      });
  EXPECT_EQ(folder, "One");
  EXPECT_EQ(names, "Drums.kit Keys.set Kick.wav Later.mp3 Lead.qxs Loop.mp3 Organ.mdf Pad.qxx Sub");
}

}  // namespace
}  // namespace browser_panel_test
