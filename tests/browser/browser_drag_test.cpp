// The browser's drag targets: which window classes take a file let go over them, and which files
// each takes.
#include <gtest/gtest.h>

#include <string>

#include "base/app_state.h"
#include "browser/browser_drag.h"

namespace {

TEST(BrowserDrag, TargetsByWindowClass) {
  struct Case {
    const char* cls;
    BrowserDragTarget target;
  };
  // Windows compares class names without regard to case, so the lower-case "qxplugin" has to match
  // too. "QXPLUGINCHILD" begins with a known name yet gives no target: the whole name counts, not
  // its start.
  const Case cases[] = {
      {"QXPLAYLIST", DragTargetPlaylist}, {"qxplugin", DragTargetPluginWindow}, {"QXPEDIT", DragTargetPatternEditor},
      {"QXNOTE", DragTargetNoteWindow},   {"QXKEYBOARD", DragTargetKeyboard},   {"QXPLUGINCHILD", DragTargetNone},
      {"QXMIXER", DragTargetNone},        {"#32770", DragTargetNone},           {"", DragTargetNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    EXPECT_EQ(BrowserDragTargetOfClass(c.cls), c.target);
  }
  // The song window's class is the program's own name, held in a variable, so it is checked apart
  // from the table of literals.
  EXPECT_EQ(BrowserDragTargetOfClass(ProductName), DragTargetSongWindow);
  EXPECT_EQ(BrowserDragTargetOfClass(nullptr), DragTargetNone);
}

TEST(BrowserDrag, FilesEachTargetTakes) {
  struct Case {
    BrowserDragTarget target;
    const char* path;
    bool takes;
  };
  // The extension decides, in either case: the playlist takes "Song.TRK" but not "Mix.tkl". The
  // keyboard takes a .wav, so its empty path is refused for having no file, not for the target.
  const Case cases[] = {
      {DragTargetSongWindow, "C:\\a\\Kick.wav", true},   {DragTargetSongWindow, "C:\\a\\Song.trk", false},
      {DragTargetPlaylist, "C:\\a\\Song.TRK", true},     {DragTargetPlaylist, "C:\\a\\Kick.wav", false},
      {DragTargetPlaylist, "C:\\a\\Mix.tkl", false},     {DragTargetPluginWindow, "C:\\a\\Beat.mid", true},
      {DragTargetPluginWindow, "C:\\a\\Kick.wav", false}, {DragTargetKeyboard, "C:\\a\\Kick.wav", true},
      {DragTargetPatternEditor, "C:\\a\\Beat.mid", true}, {DragTargetNoteWindow, "C:\\a\\Notes.seq", true},
      {DragTargetNone, "C:\\a\\Kick.wav", false},         {DragTargetKeyboard, "", false},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop run on after a failure, so the trace tells which pair failed.
    SCOPED_TRACE(std::to_string(c.target) + " " + c.path);
    EXPECT_EQ(BrowserDragTargetTakes(c.target, c.path), c.takes);
  }
}

}  // namespace
