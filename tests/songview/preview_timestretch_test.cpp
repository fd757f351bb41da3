// The option bar's Timestretch option of the browser's preview: the option flips, and a WAV or
// MP3 the browser previews is loaded again with it (in time with the playing song when its tempo
// is known), its default note heard again under the mouse preview; the time-stretch window's
// preview settings take the same way. The song "plays" without devices, so that the preview uses
// the song's outputs and needs none of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/preferences.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "browser/track_length.h"
#include "engine/preview_voices.h"
#include "samples/timestretch.h"
#include "samples/timestretch_window.h"
#include "songview/button_commands.h"
#include "songview/hit_test.h"
#include "songview/pointer_input.h"
#include "tests/songview/painting_fixture.h"
#include "tests/support/test_support.h"
#include "ui/option_bar.h"

namespace {

class PreviewTimestretch : public corvina_test::PaintingFixture {
 protected:
  void SetUp() override {
    PaintingFixture::SetUp();
    savedOption_ = FileWindowLoopSetting;
    savedPreviewType_ = PreviewType;
    SongSettings.SongTempo = 12000;
    wav_ = folder_.File("loop.wav");
    std::vector<int16_t> frames(44100 * 2, 1000);
    ASSERT_TRUE(corvina_test::WriteWholeFile(wav_, corvina_test::StereoWav16(frames, 44100)));
    SaveFileTempo(wav_.c_str(), 6000);
    std::snprintf(LastPreviewedPath, sizeof LastPreviewedPath, "%s", wav_.c_str());
    BrowserDocked = 1;
    IsPlaying.store(1);
  }
  void TearDown() override {
    StopPreview();
    StopSoundPreview(0);
    ClosePreviewStreams();
    IsPlaying.store(0);
    BrowserDocked = 0;
    LastPreviewedPath[0] = '\0';
    OptionBar.multiSampleEditor = false;
    PreviewType = savedPreviewType_;
    FileWindowLoopSetting = savedOption_;
    TimestretchWindowTrack = TimestretchNone;
    PaintingFixture::TearDown();
  }
  // The browser previews its selection as it does on a click: loaded with the option as it is;
  // a sound in time with the song waits for a bar start, which the test lets go.
  void PreviewSelection() {
    ASSERT_EQ(LoadPreviewSound(LastPreviewedPath, -2, 0), 1);
    PreviewStartState.store(PreviewStartRunning);
    StopPreview();
  }
  // The preview was loaded again: a sound in time with the song waits for a bar start again.
  static bool ReloadedInTime() { return PreviewState.load() == 1 && PreviewStartState.load() == PreviewStartWaiting; }

  corvina_test::TempFolder folder_;
  std::string wav_;
  int16_t savedOption_ = 0;
  int16_t savedPreviewType_ = 2;
};

TEST_F(PreviewTimestretch, TheOptionFlipsAndThePreviewedSoundIsLoadedAgainWithIt) {
  struct Case {
    const char* what;
    int track;          // the caller's way of naming the preview
    bool multiSample;   // the MultiSample Editor is shown
    const char* file;   // the browser's selection, null the WAV
    bool previewed;     // the browser previews the selection
    int16_t previewType;
    bool reloaded, noteHeard;
  };
  const Case cases[] = {
      {"the option bar's button", -1, false, nullptr, true, 2, true, true},
      {"the preview bit of the time-stretch window", static_cast<int16_t>(PreviewTrackBit), false, nullptr, true, 2,
       true, true},
      {"the preview bit as a positive number", 0x8000, false, nullptr, true, 2, true, true},
      {"the mouse preview only on a file change", -1, false, nullptr, true, 1, true, false},
      {"with the MultiSample Editor shown", -1, true, nullptr, true, 2, false, false},
      {"nothing previewed", -1, false, nullptr, false, 2, false, false},
      {"a MIDI file selected", -1, false, "song.mid", true, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileWindowLoopSetting = 0;
    PreviewType = c.previewType;
    PreviewSelection();
    if (!c.previewed) StopSoundPreview(0);
    OptionBar.multiSampleEditor = c.multiSample;
    if (c.file) std::snprintf(LastPreviewedPath, sizeof LastPreviewedPath, "%s", folder_.File(c.file).c_str());
    ToggleTimestretch(c.track, 1);
    EXPECT_EQ(FileWindowLoopSetting, 1) << "the option flips on";
    EXPECT_EQ(ReloadedInTime(), c.reloaded);
    if (c.reloaded) EXPECT_EQ(PreviewFileTempo, 6000) << "the file's remembered tempo";
    EXPECT_EQ(NotePreviewActive != 0, c.noteHeard);
    EXPECT_EQ(PreviewReloadCounter, 0);
    // And off again: loaded as it is, no longer waiting for a bar.
    StopPreview();
    ToggleTimestretch(c.track, 1);
    EXPECT_EQ(FileWindowLoopSetting, 0) << "the option flips off";
    if (c.reloaded) EXPECT_EQ(PreviewStartState.load(), PreviewStartRunning);
    StopPreview();
    OptionBar.multiSampleEditor = false;
    std::snprintf(LastPreviewedPath, sizeof LastPreviewedPath, "%s", wav_.c_str());
  }
}

// The time-stretch window of the preview: its rhythm and fade choices are the preview's, and the
// sound is loaded again with them while the option stays as it is; its toggle-only open flips the
// option.
TEST_F(PreviewTimestretch, TheTimestretchWindowsPreviewChoicesLoadThePreviewAgain) {
  FileWindowLoopSetting = 1;
  PreviewSelection();
  ApplyTimestretchChoice(TimestretchPreview, 0, 3);
  EXPECT_EQ(PreviewRhythmSetting, 1);
  EXPECT_EQ(PreviewFadeSetting, 3);
  EXPECT_EQ(FileWindowLoopSetting, 1) << "a choice leaves the option";
  EXPECT_TRUE(ReloadedInTime());
  EXPECT_EQ(NotePreviewActive, 1);
  StopPreview();
  PreviewStartState.store(PreviewStartRunning);
  EXPECT_EQ(PrepareTimestretchOpen(TimestretchPreview, 1), TimestretchNone);
  EXPECT_EQ(FileWindowLoopSetting, 0);
}

// The press on the option bar's code 56: over the docked browser's panel it is the Timestretch
// check box and flips the option at once; over the overview pane it is the tempo navigator's
// button, which leaves the option alone (its release opens the navigator).
TEST_F(PreviewTimestretch, ThePressOnTheBrowsersCheckBoxFlipsTheOptionAndTheOverviewsButtonDoesNot) {
  IsPlaying.store(0);
  struct Case {
    LowerPane pane;
    int16_t option;  // after the press
  };
  for (const Case& c : {Case{PaneBrowser, 1}, Case{PaneOverview, 0}}) {
    SCOPED_TRACE(c.pane);
    OpenLowerPane = c.pane;
    BrowserDocked = c.pane == PaneBrowser ? 1 : 0;
    SongHead.FixedTempoFlag = 0;
    Lay(0);
    PaneFacts.browserButtonsShown = 8;
    FileWindowLoopSetting = 0;
    int x = -1, y = -1;
    for (int px = 0; px < 1272 && x < 0; px += 2)
      for (int py = 0; py < 900; ++py)
        if (ControlAtPoint(px, py) == 56) {
          x = px;
          y = py;
          break;
        }
    ASSERT_GE(x, 0) << "code 56 is on the strip";
    SongWindowPress(x, y);
    EXPECT_EQ(PressedControl, 56);
    EXPECT_EQ(FileWindowLoopSetting, c.option);
    PressedControl = -1;
  }
  OpenLowerPane = PaneNone;
  PaneFacts = SongWindowPaneFacts{};
}

}  // namespace
