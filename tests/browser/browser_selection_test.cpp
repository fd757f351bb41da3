// The browser's rules for a selected file and the autocue's timing: which files a track's browser
// takes, the list's type filters, when a selection is previewed, how long the autocue lets each
// file sound and which files it steps to.
#include <gtest/gtest.h>

#include <string>

#include "browser/autocue.h"
#include "browser/browser_selection.h"

namespace {

TEST(BrowserSelection, ATrackTakesTheFilesOfItsKind) {
  struct Case {
    const char* path;
    bool effectTrack;
    bool taken;
  };
  const Case cases[] = {
      {"C:\\a\\Kick.WAV", false, true},  {"C:\\a\\b.mp3", false, true},   {"C:\\a\\b.kit", false, true},
      {"C:\\a\\b.qxs", false, true},     {"C:\\a\\b.qx3", false, false},  {"C:\\a\\b.mid", false, false},
      {"C:\\a\\b.qx8", false, false},    {"C:\\a\\b.wav", true, false},   {"C:\\a\\b.qx3", true, true},
      {"C:\\a\\b.qx4", true, true},      {"C:\\a\\b.qx6", true, true},    {"C:\\a\\b.qxs", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.effectTrack ? " effect" : " note"));
    EXPECT_EQ(TrackTakesBrowserFile(c.path, c.effectTrack), c.taken);
  }
}

TEST(BrowserSelection, TypeFiltersByOwner) {
  EXPECT_STREQ(BrowserTypeFilter(2), "*.qx3;*.qx5;*.qx6");
  EXPECT_STREQ(BrowserTypeFilter(3), "*.qx4");
  EXPECT_EQ(std::string(BrowserTypeFilter(1)).find("qx3"), std::string::npos);
  EXPECT_NE(std::string(BrowserTypeFilter(0)).find("*.qx3;*.qx4"), std::string::npos);
}

// The files a track's browser deletes from a list it cannot filter by pattern, by owner: one
// file of each kind the list shows; 'x' is left out, '.' stays.
TEST(BrowserSelection, TheFilesATracksBrowserLeavesOutOfItsList) {
  const char* const names[] = {"a.mp3", "a.WAV", "a.set", "a.mdf", "a.kit", "a.qxx", "a.qxs", "a.mid", "a.seq",
                               "a.qxc", "a.qx1", "a.qx2", "a.qx8", "a.qx3", "a.qx4", "a.qx5", "a.qx6", "Loops"};
  struct Case {
    int kind;
    const char* hidden;  // one mark per name above
  };
  const Case cases[] = {
      {0, ".................."},  // general use: the dialog's own filter alone
      {1, ".......xxxxxxxxxx."},  // a sound track: its sounds
      {2, "xxxxxxxxxxxxx.x..."},  // an audio effect track: audio effects
      {3, "xxxxxxxxxxxxxx.xx."},  // a MIDI effect track: MIDI effects
      {-1, ".................."}, {4, ".................."},
  };
  for (const Case& c : cases) {
    std::string got;
    for (const char* name : names) got += TypeFilterHidesFile(name, c.kind) ? 'x' : '.';
    EXPECT_EQ(got, c.hidden) << "kind " << c.kind;
  }
  EXPECT_FALSE(TypeFilterHidesFile(nullptr, 1));
}

TEST(BrowserSelection, PreviewDelays) {
  // 20 ms, half the double-click time more after a file of the other kind, never while playing
  // or for a right-button selection or a file that does not sound.
  EXPECT_EQ(BrowserPreviewDelay("a.wav", "", 500, false, false), 20u);
  EXPECT_EQ(BrowserPreviewDelay("a.wav", "b.mp3", 500, false, false), 20u);
  EXPECT_EQ(BrowserPreviewDelay("a.wav", "b.mid", 500, false, false), 270u);
  EXPECT_EQ(BrowserPreviewDelay("a.mid", "b.wav", 500, false, false), 270u);
  EXPECT_EQ(BrowserPreviewDelay("a.wav", "", 500, true, false), 0u);
  EXPECT_EQ(BrowserPreviewDelay("a.wav", "", 500, false, true), 0u);
  EXPECT_EQ(BrowserPreviewDelay("a.trk", "", 500, false, false), 0u);
}

TEST(BrowserSelection, ThreeLetterExtensions) {
  EXPECT_TRUE(PathHasThreeLetterExtension("C:\\a\\b.qx8"));
  EXPECT_FALSE(PathHasThreeLetterExtension("C:\\a\\folder"));
  EXPECT_FALSE(PathHasThreeLetterExtension("C:\\a\\b.jpeg"));
  EXPECT_FALSE(PathHasThreeLetterExtension(".wav"));
  EXPECT_TRUE(IsTrackOrEffectFile("x.qx1"));
  EXPECT_FALSE(IsTrackOrEffectFile("x.wav"));
}

TEST(AutoCue, WaitsPerLengthAndState) {
  const uint32_t bar = 2000;
  struct Case {
    int length;
    bool playing, sound, generalUse;
    uint32_t wait;
  };
  const Case cases[] = {
      {0, false, true, true, 1000},     // "Auto", stopped: a sound for one second
      {0, false, false, true, 2000},    // anything else for one bar
      {0, true, true, true, 3500},      // playing: two bars, less bar / max(4, buffers)
      {0, true, false, true, 3500},     // no sound preview: a quarter bar less
      {3, false, true, true, 8000},     // "4 Bars"
      {4, true, true, true, 15750},     // "8 Bars" with 8 buffers a bar: a buffer less
      {1, true, true, false, 1500},     // a track's browser: a quarter bar less
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " " << c.playing << c.sound << c.generalUse);
    EXPECT_EQ(AutoCueWaitMs(c.length, c.playing, c.sound, c.generalUse, bar, c.length == 4 ? 8 : 2), c.wait);
  }
  // A sound that ran out and waits for the next bar to start again: a whole bar less.
  EXPECT_EQ(AutoCueWaitMs(0, true, true, true, bar, 2, true), 2000u);
  EXPECT_EQ(AutoCueWaitMs(0, true, false, true, bar, 2, true), 3500u) << "no sound preview: a quarter bar";
}

TEST(AutoCue, StepsToTheFilesItPreviews) {
  EXPECT_TRUE(AutoCueTakesFile("a.wav", true, false));
  EXPECT_TRUE(AutoCueTakesFile("a.mid", true, false));
  EXPECT_FALSE(AutoCueTakesFile("a.mid", true, true));   // not while the song plays
  EXPECT_FALSE(AutoCueTakesFile("a.qx3", true, false));
  EXPECT_TRUE(AutoCueTakesFile("a.qx3", false, false));  // a track's browser takes every file
  EXPECT_FALSE(AutoCueTakesFile("", false, false));
  EXPECT_EQ(PreviewToolboxNote(0), 72);
  EXPECT_EQ(PreviewToolboxNote(3), 36);
  EXPECT_EQ(PreviewToolboxNote(6), 0);
}

}  // namespace
