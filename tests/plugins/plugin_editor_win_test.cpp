// Plug-in editor windows under Wine, on the test plug-in with a small editor of its own: the
// frame "QXPLUGIN" is made at load with the plug-in's view inside "QXPLUGINCHILD", the track opens
// and closes it, the strip's program and output combos act on the plug-in (what it plays
// changes), a resizing editor resizes the frame, and a missing or odd editor rectangle is taken
// safely.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "song/song_model.h"
#include "song/undo_history.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/plugin_page_view.h"
#include "mixer/mixer_windows_win.h"
#include "mixer/song_mixer.h"
#include "app/edit_menu.h"
#include "app/main_window_win.h"
#include "app/menu_bar.h"
#include "app/note_preview.h"
#include "plugins/fx_transfer.h"
#include "ui/palette.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_programs.h"
#include "plugins/vst_loader.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "tests/plugins/host_fixture.h"

namespace plugin_editor_win_test {

// The rectangle the test plug-in reports (its C runtime reads the environment: both are set).
void SetEditorRect(const char* rect) {
  SetEnvironmentVariableA("CORVINA_TEST_EDITOR_RECT", rect);
  std::string entry = std::string("CORVINA_TEST_EDITOR_RECT=") + (rect ? rect : "");
  _putenv(entry.c_str());
}

class PluginEditorTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    SetEditorRect(nullptr);
    UseTable({host_test::TestPluginPath("editsynth")}, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
    FreshPluginTrack(0, 2);
    ASSERT_NE(In(), nullptr);
  }
  void TearDown() override {
    if (In()) ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
    SetEditorRect(nullptr);
    HostFixture::TearDown();
  }
  PluginInstance* In() { return TrackInstance(0); }
  HWND Frame() { return static_cast<HWND>(In()->EditorFrame); }
  HWND Child() { return static_cast<HWND>(In()->EditorChild); }
  static SIZE ClientSize(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return SIZE{r.right, r.bottom};
  }
  std::string Caption() {
    char text[300] = "";
    GetWindowTextA(Frame(), text, sizeof text);
    return text;
  }
  // A user picks an entry of a strip combo: the selection moves and the list closes up.
  void Choose(void* combo, int entry) {
    HWND c = static_cast<HWND>(combo);
    SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageA(Frame(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), CBN_CLOSEUP), reinterpret_cast<LPARAM>(c));
  }
  // Handles the program's messages until the condition holds, for at most two seconds.
  template <typename Condition>
  static bool PumpUntil(Condition done) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      if (done()) return true;
      if (GetTickCount() - start > 2000) return false;
      Sleep(10);
    }
  }
  // A user's press and release of the left button at the middle of a window, through the input
  // system, as the hand gives them (the window's ancestors hear of the press).
  bool ClickThroughInput(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    SetForegroundWindow(Frame());
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT press[2] = {};
    press[0].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    press[1] = press[0];
    press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    if (SendInput(2, press, sizeof(INPUT)) != 2) return false;
    return PumpUntil([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0; });
  }
  // The level of a note as the track's output choice takes it from the plug-in.
  double TrackLevel() {
    return host_test::RenderNoteLevel(In(), 8192, 1024, Track(0).PluginOutputs, Track(0).SingleOutputs != 0);
  }
};

TEST(EditorPlacementTest, TheFrameGoesWhereTheDesktopLeavesRoom) {
  const struct {
    int W, H, w, h, x, y;
  } cases[] = {
      {1024, 768, 400, 300, 280, 200},  // room to spare: the fixed corner
      {1024, 768, 600, 500, 212, 134},  // centred
      {800, 600, 1000, 700, 0, 0},      // larger than the desktop: never off its corner
  };
  for (const auto& c : cases) {
    int x = -1, y = -1;
    PlaceEditor(c.W, c.H, c.w, c.h, &x, &y);
    EXPECT_EQ(x, c.x) << c.w;
    EXPECT_EQ(y, c.y) << c.h;
  }
  ERect odd{10, 50, 160, 350};
  int w = 0, h = 0;
  ASSERT_TRUE(EditorSizeFromRect(&odd, &w, &h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 150);
  ERect inverted{0, 300, 150, 0};
  EXPECT_FALSE(EditorSizeFromRect(&inverted, &w, &h));
  EXPECT_FALSE(EditorSizeFromRect(nullptr, &w, &h));
  char entries[16][16];
  ASSERT_EQ(OutputChoiceEntries(4, entries, 16), 8);
  EXPECT_STREQ(entries[0], "1 x 2 Out");
  EXPECT_STREQ(entries[5], "6 x 1 Out");
  ASSERT_EQ(OutputChoiceEntries(1, entries, 16), 2);
  EXPECT_STREQ(entries[1], "Mono");
}

TEST_F(PluginEditorTest, TheTrackOpensTheFrameWithThePluginsView) {
  ASSERT_NE(Frame(), nullptr);
  char cls[64];
  GetClassNameA(Frame(), cls, sizeof cls);
  EXPECT_STREQ(cls, "QXPLUGIN");
  GetClassNameA(Child(), cls, sizeof cls);
  EXPECT_STREQ(cls, "QXPLUGINCHILD");
  EXPECT_FALSE(IsWindowVisible(Frame()));
  // The plug-in's view lives in the child, which has its size.
  HWND view = FindWindowExA(Child(), nullptr, "STATIC", "Test Editor");
  EXPECT_NE(view, nullptr);
  EXPECT_EQ(ClientSize(Child()).cx, 300);
  EXPECT_EQ(ClientSize(Child()).cy, 150);
  EXPECT_GE(ClientSize(Frame()).cy, 150 + EditorStripHeight);

  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  EXPECT_TRUE(IsWindowVisible(Frame()));
  EXPECT_EQ(In()->EditorOpen, 1);
  EXPECT_EQ(Caption(), "Track 1 - Corvina Test Edit Synth - Test Program 1");
  EXPECT_EQ(PluginWindowTrack(Frame()), 0);
  EXPECT_EQ(PluginWindowTrack(view), 0);
  // The plug-in button again closes it; the frame stays for the instance's life.
  EXPECT_FALSE(ToggleTrackPluginEditor(0));
  EXPECT_FALSE(IsWindowVisible(Frame()));
  EXPECT_EQ(In()->EditorOpen, 0);
  // The frame's close box and a right click on its title bar close it too.
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  SendMessageA(Frame(), WM_CLOSE, 0, 0);
  EXPECT_EQ(In()->EditorOpen, 0);
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  SendMessageA(Frame(), WM_NCRBUTTONUP, HTCAPTION, 0);
  EXPECT_EQ(In()->EditorOpen, 0);
}

// A drop as the shell hands it to the window: one file at a point of the frame.
HDROP MakeDrop(const std::string& path) {
  const size_t bytes = sizeof(DROPFILES) + path.size() + 2;
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->pt = POINT{40, 60};
  files->fNC = FALSE;
  files->fWide = FALSE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path.c_str(), path.size());
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

// The frame takes dropped files for its track: a program file dropped on it is the track's
// program again; a hidden frame hands the focus back; F1 over a plug-in's editor is no help key.
TEST_F(PluginEditorTest, AProgramFileDroppedOnTheFrameComesIntoItsTrack) {
  EXPECT_TRUE(GetWindowLongPtrA(Frame(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  In()->Effect->setParameter(In()->Effect, 0, 0.25f);
  std::string path = folder_.File("Quarter.fxp");
  for (char& c : path)
    if (c == '/') c = '\\';
  ASSERT_EQ(ExportTrackToFile(0, 1, path.c_str()), 1);
  In()->Effect->setParameter(In()->Effect, 0, 0.75f);
  SendMessageA(Frame(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(path)), 0);
  EXPECT_FLOAT_EQ(In()->Effect->getParameter(In()->Effect, 0), 0.25f) << "the dropped program";
  EXPECT_TRUE(Messages().empty());

  EXPECT_EQ(SendMessageA(Frame(), WM_KEYDOWN, VK_F1, 0), 0);
  // Closed, the frame takes no keys: the focus goes back where it came from.
  EXPECT_FALSE(ToggleTrackPluginEditor(0));
  HWND other = CreateWindowExA(0, "EDIT", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetFocus(other);
  SendMessageA(Frame(), WM_SETFOCUS, reinterpret_cast<WPARAM>(other), 0);
  EXPECT_EQ(GetFocus(), other);
  DestroyWindow(other);
}

// The menu that opened while the strip's button was released, read and closed from a timer of
// the menu's own loop.
int g_menuSeen = 0;
void CALLBACK SeeAndCloseMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_menuSeen = ContextMenuShown;
  ClosePopupMenu();
}

// The strip's menu button: pressed, it is drawn pushed; let go, the plug-in's menu opens (type 6);
// in "Automation" mode the button is a plain square and opens nothing.
TEST_F(PluginEditorTest, TheMenuButtonOpensThePluginsMenu) {
  WNDCLASSA popup{};
  popup.style = CS_SAVEBITS;
  popup.lpfnWndProc = MenuPopupWindowProc;
  popup.hInstance = GetModuleHandleA(nullptr);
  popup.lpszClassName = "QXMENU";
  RegisterClassA(&popup);
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  UpdateWindow(Frame());
  auto pixel = [this](int x, int y) {
    HDC dc = GetDC(Frame());
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(Frame(), dc);
    return c;
  };
  const COLORREF raised = pixel(8, 6);
  SendMessageA(Frame(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(14, 12));
  EXPECT_NE(pixel(8, 6), raised) << "drawn pushed while held";
  g_menuSeen = -1;
  SetTimer(nullptr, 0, 300, SeeAndCloseMenu);
  SendMessageA(Frame(), WM_LBUTTONUP, 0, MAKELPARAM(14, 12));
  EXPECT_EQ(g_menuSeen, 6 + 1) << "the plug-in's menu was shown";
  EXPECT_EQ(pixel(8, 6), raised);
  // A press beside the button opens nothing.
  g_menuSeen = -1;
  SendMessageA(Frame(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 40));
  SendMessageA(Frame(), WM_LBUTTONUP, 0, MAKELPARAM(120, 40));
  EXPECT_EQ(g_menuSeen, -1);
  // "Automation": a square in the strip's colour, no menu.
  Choose(In()->ModeCombo, 1);
  ASSERT_EQ(In()->AutomationMode, 1);
  InvalidateRect(Frame(), nullptr, FALSE);
  UpdateWindow(Frame());
  EXPECT_EQ(pixel(14, 12) & 0xFFFFFF, ElementBrushColour(6, ElementBrush::Background) & 0xFFFFFF);
  SendMessageA(Frame(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(14, 12));
  SendMessageA(Frame(), WM_LBUTTONUP, 0, MAKELPARAM(14, 12));
  EXPECT_EQ(g_menuSeen, -1);
  Choose(In()->ModeCombo, 0);
}

// The strip takes the editor's own colour from the corner of its view once it shows, and its
// controls are drawn in it with a text colour that stands out from it.
TEST_F(PluginEditorTest, TheStripTakesTheEditorsColour) {
  ASSERT_EQ(In()->Colour, -1);
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  UpdateWindow(Child());
  RedrawWindow(Frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ASSERT_TRUE(PumpUntil([this] { return In()->Colour != -1; }));
  HDC child = GetDC(Child());
  const COLORREF corner = GetPixel(child, 3, 3) & 0xFFFFFF;
  ReleaseDC(Child(), child);
  EXPECT_EQ(static_cast<COLORREF>(In()->Colour), corner);
  RedrawWindow(Frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  HDC frame = GetDC(Frame());
  EXPECT_EQ(GetPixel(frame, 1, 1) & 0xFFFFFF, corner) << "the strip in the editor's colour";
  ReleaseDC(Frame(), frame);
  // A strip control asks for its colours: the editor's brush, and a text colour apart from it.
  HDC dc = GetDC(Frame());
  const LRESULT brush = SendMessageA(Frame(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0);
  EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), static_cast<HBRUSH>(In()->SwatchBrush));
  EXPECT_EQ(GetTextColor(dc) & 0xFFFFFF, PluginTextColour(In()));
  ReleaseDC(Frame(), dc);
}

TEST_F(PluginEditorTest, TheProgramAndOutputChoicesActOnThePlugin) {
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  const double first = TrackLevel();
  ASSERT_GT(first, 0.01);
  Choose(In()->ProgramCombo, 2);
  EXPECT_EQ(Track(0).PluginProgram, 2);
  EXPECT_EQ(In()->Effect->dispatcher(In()->Effect, effGetProgram, 0, 0, nullptr, 0.0f), 2);
  EXPECT_EQ(Caption(), "Track 1 - Corvina Test Edit Synth - Test Program 3");
  const double third = TrackLevel();
  EXPECT_NEAR(third, first / 3, first * 0.05) << "program 3 plays at a third";

  // Entry 5 of four pairs: pair 2 (the third), mono.
  ASSERT_NE(In()->OutputCombo, nullptr);
  EXPECT_EQ(SendMessageA(static_cast<HWND>(In()->OutputCombo), CB_GETCOUNT, 0, 0), 8);
  Choose(In()->OutputCombo, 5);
  EXPECT_EQ(Track(0).PluginOutputs, 2);
  EXPECT_EQ(Track(0).SingleOutputs, 1);
  EXPECT_GT(std::fabs(TrackLevel() - third), third * 0.2) << "another output plays another level";

  // Closed and opened again: the track kept its program, and the strip shows it.
  SendMessageA(Frame(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  EXPECT_EQ(SendMessageA(static_cast<HWND>(In()->ProgramCombo), CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageA(static_cast<HWND>(In()->OutputCombo), CB_GETCURSEL, 0, 0), 5);

  // "Automation" hides the program and output choices; "Track Settings" brings them back.
  Choose(In()->ModeCombo, 1);
  EXPECT_EQ(In()->AutomationMode, 1);
  EXPECT_FALSE(IsWindowVisible(static_cast<HWND>(In()->ProgramCombo)));
  Choose(In()->ModeCombo, 0);
  EXPECT_EQ(In()->AutomationMode, 0);
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(In()->ProgramCombo)));
}

TEST_F(PluginEditorTest, AResizingEditorResizesTheFrame) {
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  const SIZE before = ClientSize(Frame());
  In()->Effect->setParameter(In()->Effect, 107, 420.0f);  // the editor asks for 420 x 210
  EXPECT_EQ(ClientSize(Child()).cx, 420);
  EXPECT_EQ(ClientSize(Child()).cy, 210);
  EXPECT_EQ(ClientSize(Frame()).cx - before.cx, 120);
  EXPECT_EQ(ClientSize(Frame()).cy - before.cy, 60);
}

TEST_F(PluginEditorTest, AMissingOrOddRectangleIsTakenSafely) {
  const struct {
    const char* rect;
    int width, height;
  } cases[] = {
      {"null", 100, 100},
      {"10 50 160 350", 300, 150},  // the width is right - left
      {"0 300 150 0", 100, 100},    // inverted: the child keeps its size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rect);
    ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
    SetEditorRect(c.rect);
    FreshPluginTrack(0, 2);
    ASSERT_NE(In(), nullptr);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(ClientSize(Child()).cx, c.width);
    EXPECT_EQ(ClientSize(Child()).cy, c.height);
    EXPECT_TRUE(ToggleTrackPluginEditor(0));
  }
}

// Each press into the plug-in's view begins a gesture of its own: what the plug-in reports
// during it is taken by the main timer's step, and the next press begins the next one (else
// only the first move after the editor opened would be kept as a change or recorded).
TEST_F(PluginEditorTest, EveryPressIntoTheEditorBeginsAGestureTheTimerStepTakes) {
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  ASSERT_TRUE(PumpUntil([this] { return IsWindowVisible(Frame()) != 0; }));
  ActiveEditorTrack = 0;
  PluginAutomation(1);  // the opening's own mark is taken first
  ASSERT_EQ(In()->EditorChanged, 0);
  HWND view = FindWindowExA(Child(), nullptr, "STATIC", "Test Editor");
  ASSERT_NE(view, nullptr);
  const int32_t k = ProgramValueIndex(In(), In()->CurrentProgram) + 1;
  for (float value : {0.25f, 0.75f}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(ClickThroughInput(view));
    EXPECT_TRUE(PumpUntil([this] { return In()->EditorChanged == 1; })) << "the press began no gesture";
    In()->Effect->setParameter(In()->Effect, 1, value);  // the plug-in reports its moved control
    EXPECT_EQ(In()->EditorChanged, 2);
    PluginAutomation(1);
    EXPECT_EQ(In()->EditorChanged, 0) << "the step did not take the gesture";
    EXPECT_EQ(In()->Values[k], value);
  }
  ActiveEditorTrack = -1;
}

// A change the editor reported (its display to be refreshed) is kept by the timer step as the
// track's undo step, the gesture's snapshot; in "Automation" mode it goes to automation instead.
TEST_F(PluginEditorTest, TheTimerStepKeepsAnEditorChangeAsAnUndoStep) {
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  ActiveEditorTrack = 0;
  PluginAutomation(1);
  for (const int automation : {0, 1}) {
    SCOPED_TRACE(automation);
    ClearUndoHistory();
    In()->AutomationMode = static_cast<int16_t>(automation);
    BeginEditorGesture(In());
    In()->Effect->setParameter(In()->Effect, 1, automation ? 0.5f : 0.25f);
    EditorRefreshState = 3;
    In()->EditorChanged = 1;
    PluginAutomation(1);
    EXPECT_EQ(UndoStepExists(), automation == 0);
  }
  In()->AutomationMode = 0;
  EditorRefreshState = 0;
  ActiveEditorTrack = -1;
}

// The name of a program is edited in the strip's box: typed keys and Enter take it (one undo
// step; the plug-in and the caption get it), as do a press on the frame and the frame's losing
// the focus; the box then gives its place back to the program list.
TEST_F(PluginEditorTest, AnEditedProgramNameIsTakenOnEnterAPressOrTheFocusLeaving) {
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  ASSERT_TRUE(PumpUntil([this] { return IsWindowVisible(Frame()) != 0; }));
  SetForegroundWindow(Frame());
  HWND box = static_cast<HWND>(In()->ProgramNameEdit);
  HWND list = static_cast<HWND>(In()->ProgramCombo);
  auto pluginName = [this] {
    char name[64] = "";
    In()->Effect->dispatcher(In()->Effect, effGetProgramName, 0, 0, name, 0.0f);
    return std::string(name);
  };
  auto trackName = [this] {
    char name[64] = "";
    GetProgramName(In(), 0, name, 0, 0);
    return std::string(name);
  };
  auto newestAction = [] { return UndoRing.slots[(UndoRing.next + UndoSlotCount - 1) % UndoSlotCount].action; };

  // Typed and taken with Enter.
  ClearUndoHistory();
  HandlePluginMenuCommand(CommandRenameProgram, 0, 1, Frame());
  ASSERT_TRUE(IsWindowVisible(box));
  EXPECT_FALSE(IsWindowVisible(list)) << "the box stands in the list's place";
  EXPECT_EQ(GetFocus(), box);
  char text[64] = "";
  GetWindowTextA(box, text, sizeof text);
  EXPECT_STREQ(text, "Test Program 1");
  INPUT keys[8] = {};
  const WORD typed[4] = {'P', 'A', 'D', VK_RETURN};
  for (int i = 0; i < 4; ++i) {
    keys[2 * i].type = keys[2 * i + 1].type = INPUT_KEYBOARD;
    keys[2 * i].ki.wVk = keys[2 * i + 1].ki.wVk = typed[i];
    keys[2 * i + 1].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  ASSERT_EQ(SendInput(8, keys, sizeof(INPUT)), 8u);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(box); })) << "Enter took no name";
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(trackName(), "pad");
  EXPECT_EQ(pluginName(), "pad");
  EXPECT_EQ(Caption(), "Track 1 - Corvina Test Edit Synth - pad");
  ASSERT_TRUE(UndoStepExists());
  EXPECT_EQ(newestAction(), 216);
  // Undone, the old name is back in the track, the plug-in and the caption; redone, the new one.
  ApplyUndoStep(0);
  EXPECT_EQ(trackName(), "Test Program 1");
  EXPECT_EQ(pluginName(), "Test Program 1");
  EXPECT_EQ(Caption(), "Track 1 - Corvina Test Edit Synth - Test Program 1");
  ApplyUndoStep(1);
  EXPECT_EQ(trackName(), "pad");
  EXPECT_EQ(pluginName(), "pad");

  // The same name again changes nothing and adds no step.
  ClearUndoHistory();
  HandlePluginMenuCommand(CommandRenameProgram, 0, 1, Frame());
  SendMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(IsWindowVisible(box));
  EXPECT_FALSE(UndoStepExists());

  // A press on the frame's strip takes the name.
  HandlePluginMenuCommand(CommandRenameProgram, 0, 1, Frame());
  SetWindowTextA(box, "Lead");
  SendMessageA(Frame(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(26, 12));
  SendMessageA(Frame(), WM_LBUTTONUP, 0, MAKELPARAM(26, 12));
  EXPECT_FALSE(IsWindowVisible(box));
  EXPECT_EQ(trackName(), "Lead");
  EXPECT_EQ(pluginName(), "Lead");

  // So does the frame's losing the focus; a name longer than the box takes is cut to 24.
  HandlePluginMenuCommand(CommandRenameProgram, 0, 1, Frame());
  SendMessageA(box, EM_LIMITTEXT, 0, 0);
  SetWindowTextA(box, "A Name Much Longer Than The Box");
  SendMessageA(Frame(), WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(IsWindowVisible(box));
  EXPECT_EQ(trackName(), "A Name Much Longer Than ");
  // With no name being edited, neither changes anything.
  SendMessageA(Frame(), WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(trackName(), "A Name Much Longer Than ");
  // Closing the editor while a name is typed keeps the name; the box is gone when it reopens.
  HandlePluginMenuCommand(CommandRenameProgram, 0, 1, Frame());
  SetWindowTextA(box, "Strings");
  EXPECT_FALSE(ToggleTrackPluginEditor(0));
  EXPECT_EQ(trackName(), "Strings");
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  EXPECT_FALSE(IsWindowVisible(box));
  EXPECT_TRUE(IsWindowVisible(list));
}

// A press on the frame's title bar ends the previews running elsewhere; the left press leaves the
// frame open (it moves it), the right press is swallowed and its release closes the editor.
TEST_F(PluginEditorTest, APressOnTheTitleBarEndsThePreviews) {
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "right" : "left");
    if (!In()->EditorOpen) ASSERT_TRUE(ToggleTrackPluginEditor(0));
    ASSERT_TRUE(PumpUntil([this] { return IsWindowVisible(Frame()) != 0; }));
    SetForegroundWindow(Frame());
    RECT r;
    GetWindowRect(Frame(), &r);
    POINT at{r.left + 60, r.top};
    while (at.y < r.bottom &&
           SendMessageA(Frame(), WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) != HTCAPTION)
      ++at.y;
    ASSERT_LT(at.y, r.bottom) << "no title bar";
    NotePreviewActive = 1;
    DelayedPreviewTime = 12345;
    SetCursorPos(at.x, at.y);
    INPUT press[2] = {};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    press[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, press, sizeof(INPUT)), 2u);
    EXPECT_TRUE(PumpUntil([] { return NotePreviewActive == 0; })) << "the preview went on";
    EXPECT_EQ(DelayedPreviewTime, 0u);
    PumpUntil([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0 && (GetAsyncKeyState(VK_RBUTTON) & 0x8000) == 0; });
    if (right) EXPECT_TRUE(PumpUntil([this] { return In()->EditorOpen == 0; })) << "the release closes it";
    else EXPECT_EQ(In()->EditorOpen, 1);
  }
}

// A plug-in without an editor of its own opens the mixer's plug-in page instead: a row per
// parameter named as the plug-in names it, whose fader drag reaches the plug-in and stays in the
// track as one undo step; the plug-in button closes the page again.
class PluginPageTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = MixerWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QXMIXER";
    RegisterClassA(&wc);
    UseTable({host_test::TestPluginPath("synthplain")}, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
    FreshPluginTrack(0, 2);
    ASSERT_NE(TrackInstance(0), nullptr);
    ASSERT_EQ(TrackInstance(0)->EditorFrame, nullptr) << "the plain synth has no editor";
  }
  void TearDown() override {
    CloseAllMixerWindows();
    if (TrackInstance(0)) ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
    HostFixture::TearDown();
  }
};

TEST_F(PluginPageTest, APluginWithoutAnEditorIsPlayedFromTheMixersPage) {
  PluginInstance* in = TrackInstance(0);
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  ASSERT_TRUE(IsMixerWindowOpen(PluginPageSlot));
  EXPECT_EQ(MixerPluginInstance, in);
  EXPECT_EQ(in->EditorOpen, 1);
  HWND w = static_cast<HWND>(MixerWindowHandle(PluginPageSlot));
  ASSERT_TRUE(w);
  char title[300];
  GetWindowTextA(w, title, sizeof title);
  EXPECT_EQ(std::string(title).substr(0, 10), "Track 1 - ");
  EXPECT_EQ(PluginPageItemCount(), in->Effect->numParams);
  // Parameter 1's fader dragged to three quarters.
  const int K = MixerKnobWidth(PluginPageSlot);
  const int x0 = 56 + K / 2 + 90, y = PluginPageRowTop(1) + 10;
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0 + 10, y));
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x0 + 95, y));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x0 + 95, y));
  EXPECT_NEAR(in->Effect->getParameter(in->Effect, 1), 95.0f / 127.0f, 1e-4f);
  EXPECT_NEAR(in->Effect->getParameter(in->Effect, 0), 1.0f, 0.5f) << "parameter 0 untouched";
  // The plug-in button again: the page closes and the editing ends.
  EXPECT_FALSE(ToggleTrackPluginEditor(0));
  EXPECT_FALSE(IsMixerWindowOpen(PluginPageSlot));
  EXPECT_EQ(MixerPluginInstance, nullptr);
  EXPECT_EQ(in->EditorOpen, 0);
  // Closing the page's window ends the editing too.
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  CloseMixerWindow(PluginPageSlot);
  EXPECT_EQ(in->EditorOpen, 0);
}

}  // namespace plugin_editor_win_test

// ---- The common key handler through the plug-in editor's frame --------------------------------
#include "tests/sequencer/common_keys_win_check.h"

namespace plugin_editor_win_test {

TEST_F(PluginEditorTest, TheCommonKeyTablePlaysThroughTheEditorFrame) {
  ASSERT_TRUE(Frame());
  common_keys_check::CheckKeyTable(Frame());
}

}  // namespace plugin_editor_win_test
