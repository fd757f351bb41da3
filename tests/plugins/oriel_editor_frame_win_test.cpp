// orielsynth's own editor in the track's plug-in frame under Wine: the frame opened from the track
// holds the 724 x 266 editor, the editor's window lives in the frame's child, a knob dragged with
// the mouse moves the parameter the host reads and, with automation on, is recorded, and the frame
// closed and opened again keeps the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "song/song_model.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/vst_loader.h"
#include "tests/plugins/host_fixture.h"

#ifdef ORIEL_PLUGIN_PATH

namespace oriel_editor_frame_win_test {

constexpr int kMainVolume = 44;
constexpr int kSustain = 19;  // "Amp-Env Sustain", a knob of the main page

class OrielEditorFrameTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    std::string path = ORIEL_PLUGIN_PATH;
    for (char& c : path)
      if (c == '/') c = '\\';
    UseTable({path}, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
    FreshPluginTrack(0, 2);
    ASSERT_NE(In(), nullptr) << "orielsynth did not load";
  }
  void TearDown() override {
    if (In()) ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
    ActiveEditorTrack = -1;
    HostFixture::TearDown();
  }
  PluginInstance* In() { return TrackInstance(0); }
  HWND Frame() { return static_cast<HWND>(In()->EditorFrame); }
  HWND Child() { return static_cast<HWND>(In()->EditorChild); }
  HWND Editor() { return FindWindowExA(Child(), nullptr, "OrielEditorFrame", nullptr); }
  static SIZE ClientSize(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return SIZE{r.right, r.bottom};
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // The mouse as a hand gives it to the editor's window: press, move through points, release.
  // A user picks an entry of a strip combo: the selection moves and the list closes up.
  void Choose(void* combo, int entry) {
    HWND c = static_cast<HWND>(combo);
    SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageA(Frame(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), CBN_CLOSEUP), reinterpret_cast<LPARAM>(c));
  }
  void Drag(HWND w, POINT from, const std::vector<POINT>& through) {
    PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    for (POINT p : through) PostMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    const POINT last = through.empty() ? from : through.back();
    PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(last.x, last.y));
    Pump();
    DispatchPlugin(In(), effEditIdle, 0, 0, nullptr, 0.0f);
    Pump();
  }
};

TEST_F(OrielEditorFrameTest, TheFrameHoldsTheEditorAndItsKnobsReachTheHost) {
  // An automation track on "Main Volume": the frame opens with automation recording on.
  host_test::MakePluginAutomationTrack(1, 0, kMainVolume);
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Frame()));
  EXPECT_EQ(ClientSize(Child()).cx, 724);
  EXPECT_EQ(ClientSize(Child()).cy, 266);
  EXPECT_EQ(ClientSize(Frame()).cx, 724 + 8);  // a border of four pixels each side
  EXPECT_GE(ClientSize(Frame()).cy, 266 + EditorStripHeight);
  HWND editor = Editor();
  ASSERT_NE(editor, nullptr) << "the editor's window is not in the frame's child";
  EXPECT_TRUE(IsWindowVisible(editor));
  EXPECT_EQ(ClientSize(editor).cx, 724);
  EXPECT_EQ(ClientSize(editor).cy, 266);

  ActiveEditorTrack = 0;  // the frame is the active window
  EXPECT_EQ(In()->AutomationMode, 1);
  ResetRecordingGesture();

  ASSERT_EQ(DispatchPlugin(In(), effSetEditKnobMode, 0, 2, nullptr, 0.0f), 1);  // linear: up is more
  SetPluginParameter(In(), kMainVolume, 0.8f);
  // "Main Volume" at (512, 153): dragged down by 180 pixels.
  Drag(editor, POINT{524, 165}, {POINT{524, 200}, POINT{524, 260}, POINT{524, 345}});
  EXPECT_LT(In()->Effect->getParameter(In()->Effect, kMainVolume), 0.1f);
  EXPECT_EQ(LastTouchedParam, kMainVolume) << "the host did not hear the drag";
  EXPECT_EQ(RecordedParams[0], kMainVolume) << "the drag was not recorded";
  EXPECT_EQ(RecordedTracks[0], 1);
  ActiveEditorTrack = -1;

  // Track settings: the program's sound is edited in the editor ("Amp-Env Sustain" at (362, 25)
  // dragged down), and the frame closed and opened again keeps the program and its sound.
  Choose(In()->ModeCombo, 0);
  EXPECT_EQ(In()->AutomationMode, 0);
  ActiveEditorTrack = 0;
  SetPluginParameter(In(), kSustain, 0.9f);
  Drag(Editor(), POINT{374, 37}, {POINT{374, 80}, POINT{374, 150}, POINT{374, 217}});
  ActiveEditorTrack = -1;
  const float sustain = In()->Effect->getParameter(In()->Effect, kSustain);
  EXPECT_LT(sustain, 0.3f);
  char name[64] = "";
  DispatchPlugin(In(), effGetProgramName, 0, 0, name, 0.0f);
  SendMessageA(Frame(), WM_CLOSE, 0, 0);
  EXPECT_EQ(In()->EditorOpen, 0);
  ASSERT_TRUE(ToggleTrackPluginEditor(0));
  Choose(In()->ModeCombo, 0);
  EXPECT_EQ(Track(0).PluginProgram, 0);
  EXPECT_EQ(DispatchPlugin(In(), effGetProgram, 0, 0, nullptr, 0.0f), 0);
  EXPECT_FLOAT_EQ(In()->Effect->getParameter(In()->Effect, kSustain), sustain);
  char again[64] = "";
  DispatchPlugin(In(), effGetProgramName, 0, 0, again, 0.0f);
  EXPECT_STREQ(again, name);
  EXPECT_EQ(SendMessageA(static_cast<HWND>(In()->ProgramCombo), CB_GETCURSEL, 0, 0), 0);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Editor()));
  DispatchPlugin(In(), effSetEditKnobMode, 0, 0, nullptr, 0.0f);  // the stored movement mode back
  SendMessageA(Frame(), WM_CLOSE, 0, 0);
}

}  // namespace oriel_editor_frame_win_test

#endif
