// Plug-in editor windows under Wine, on the test plug-in with a small editor of its own: the
// frame "QXPLUGIN" is made at load with the plug-in's view inside "QXPLUGINCHILD", the track opens
// and closes it, the strip's program and output combos act on the plug-in (what it plays
// changes), a resizing editor resizes the frame, and a missing or odd editor rectangle is taken
// safely.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "song/song_model.h"
#include "plugins/plugin_editor.h"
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

}  // namespace plugin_editor_win_test

// ---- The common key handler through the plug-in editor's frame --------------------------------
#include "tests/sequencer/common_keys_win_check.h"

namespace plugin_editor_win_test {

TEST_F(PluginEditorTest, TheCommonKeyTablePlaysThroughTheEditorFrame) {
  ASSERT_TRUE(Frame());
  common_keys_check::CheckKeyTable(Frame());
}

}  // namespace plugin_editor_win_test
