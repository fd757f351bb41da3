// The preview panel's items by the browser's selection, row by row of the rule, with and
// without the keyboard-velocity option.
#include <gtest/gtest.h>

#include <string>

#include "browser/preview_panel.h"

namespace {

// Turns a panel state into one comparable string, a digit for each item in array order and then
// the kind, so "111011 kind 2" means that all but the fourth item are available.
std::string Items(const PreviewPanelState& s) {
  std::string out;
  for (uint8_t a : s.available) out += static_cast<char>('0' + a);
  return out + " kind " + std::to_string(s.kind);
}

// The starting point for the tests: both options on and the other facts at their defaults, so each
// test changes just the facts it is about.
PreviewPanelFacts Selected(const char* path) {
  PreviewPanelFacts f;
  f.path = path;
  f.keyboardVelocity = true;
  f.soundPreviewReady = true;
  return f;
}

}  // namespace

TEST(PreviewPanelTest, EachKindOfSelectionHasItsItems) {
  struct Case {
    const char* path;
    const char* items;
  } cases[] = {
      {"", "111010 kind 0"},           {"C:\\a.WAV", "111111 kind 0"},  {"C:\\a.mp3", "111111 kind 0"},
      {"C:\\a.set", "000011 kind 0"},  {"C:\\a.kit", "000011 kind 1"},  {"C:\\a.mdf", "111011 kind 1"},
      {"C:\\a.qxs", "111011 kind 2"},  {"C:\\a.qxx", "111011 kind 2"},  {"C:\\a.mid", "000010 kind 3"},
      {"C:\\a.txt", "111010 kind 0"},
  };
  // The upper-case .WAV row shows that the extension's case does not matter, and .txt gets the
  // same items as no selection.
  for (const Case& c : cases) EXPECT_EQ(Items(PreviewPanelForSelection(Selected(c.path))), c.items) << c.path;
}

TEST(PreviewPanelTest, TheSinglePlayChoiceWaitsForTheSamplePreview) {
  PreviewPanelFacts f = Selected("C:\\a.wav");
  // Against 111111 for a ready .wav, only the fourth item goes.
  f.soundPreviewReady = false;
  EXPECT_EQ(Items(PreviewPanelForSelection(f)), "111011 kind 0");
}

TEST(PreviewPanelTest, TheEditorAndATracksBrowserTakeThePanelAway) {
  PreviewPanelFacts f = Selected("C:\\a.wav");
  f.multiSampleEditor = true;
  EXPECT_EQ(Items(PreviewPanelForSelection(f)), "000100 kind 0");
  // The editor alone leaves just the fourth item; with a key selected that goes too.
  f.keySelected = true;
  EXPECT_EQ(Items(PreviewPanelForSelection(f)), "000000 kind 0");
  PreviewPanelFacts t = Selected("C:\\a.mdf");
  t.browserOwnsTrack = true;
  t.trackHasSound = true;
  EXPECT_EQ(Items(PreviewPanelForSelection(t)), "000000 kind 0");
  // Owning the track is not enough to empty the panel: without a sound on the track, the .mdf gets
  // its usual 111011 again.
  t.trackHasSound = false;
  EXPECT_EQ(Items(PreviewPanelForSelection(t)), "111011 kind 0");
}

TEST(PreviewPanelTest, WithoutKeyboardVelocityPlainSoundsLoseTheVelocitySlider) {
  PreviewPanelFacts f = Selected("C:\\a.wav");
  f.keyboardVelocity = false;
  const PreviewPanelState s = PreviewPanelForSelection(f);
  // The last digit is the velocity slider, the one item lost against 111111.
  EXPECT_EQ(Items(s), "111110 kind 0");
  EXPECT_TRUE(s.resetPlainVelocity);
  PreviewPanelFacts m = Selected("C:\\a.mdf");
  m.keyboardVelocity = false;
  EXPECT_FALSE(PreviewPanelForSelection(m).resetPlainVelocity) << "a MIDI sound keeps its velocity";
}
