// The names of effect settings and automation targets: the list entries each effect offers, the
// display form of the track list's target column and the "??" names of links whose target is gone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/preferences.h"
#include "song/song_model.h"
#include "songview/effect_settings.h"
#include "songview/track_lists.h"
#include "tests/support/song_fixture.h"

namespace {

class EffectSettings : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    TrackDetailsHidden = 0;
  }
  // Every entry of a track's setting list, as the effect-setting list fills itself.
  static std::vector<std::string> ListEntries(int t) {
    std::vector<std::string> out;
    char text[260];
    for (int i = 0; i < 20 && EffectSettingName(t, i, text, 1); ++i) out.push_back(text);
    return out;
  }
  static std::string Shown(int t, int index) {
    char text[260];
    EffectSettingName(t, index, text, 0);
    return text;
  }
  // An effect track of a code under track 0, a sample track of the given steps.
  static TrackRecord& EffectUnderSample(int code, int steps) {
    MakeTrack(0, 0, "loop.wav").Steps = static_cast<uint16_t>(steps);
    TrackRecord& e = MakeTrack(1, 3);
    e.SubKind = static_cast<uint8_t>(code);
    return e;
  }
};

TEST_F(EffectSettings, EachEffectOffersItsOwnSettings) {
  struct Case {
    int code;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {2, {"High", "Low"}},
      {7, {"0 - 100%", "0 - 200%"}},
      {8, {"High", "Medium", "Low", "Bar Sync"}},
      {10, {"Pan", "Crossover"}},
      {11, {"Bass", "Treble"}},
      {15, {"2 Band", "4 Band", "8 Band", "16 Band"}},
      {21, {"bars", "ms"}},
      {125, {"bars", "ms"}},
      {121, {"Offset", "Length", "Velocity", "Stereo", "Attack", "Detune", "Slide"}},
      {4, {"Audio", "Notes"}},    // the owner is a sample track with a step grid
      {127, {"Audio", "Notes"}},
      {6, {}},                     // other effects have no settings
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ResetSongToDefaults(1);
    EffectUnderSample(c.code, 16);
    EXPECT_EQ(ListEntries(1), c.entries);
  }
  // A plug-in effect names every setting alike.
  ResetSongToDefaults(1);
  EffectUnderSample(99, 16);
  EXPECT_EQ(Shown(1, 5), "<Settings>");
}

TEST_F(EffectSettings, NotesExistOnlyOverAStepGridAndNoteSettingsShrinkUnderAnInstrument) {
  // Reverse over a plain sound (no step grid): no "Notes" entry, and the display marks it.
  EffectUnderSample(4, 36);
  EXPECT_EQ(ListEntries(1), (std::vector<std::string>{"Audio"}));
  EXPECT_EQ(Shown(1, 1), "Notes??");
  // Note Settings under an instrument track offers only the first three.
  ResetSongToDefaults(1);
  MakeTrack(0, 2, "synth.dll");
  MakeTrack(1, 3).SubKind = 121;
  EXPECT_EQ(ListEntries(1), (std::vector<std::string>{"Offset", "Length", "Velocity"}));
  EXPECT_EQ(Shown(1, 3), "Stereo??");
}

TEST_F(EffectSettings, AutomationLinksNameTheirTargetOrWhatTheyExpect) {
  struct Case {
    const char* what;
    std::function<void()> make;
    int index;
    int exists;
    const char* text;
  };
  const Case cases[] = {
      {"a mix link of a sample track",
       [] {
         MakeTrack(0, 0, "loop.wav");
         TrackRecord& l = MakeTrack(1, 3);
         l.SubKind = 98;
         l.AutomationTarget = 4;
       },
       1, 1, "Stereo Mix"},
      {"a MIDI track has no bass mix",
       [] {
         MakeTrack(0, 1);
         TrackRecord& l = MakeTrack(1, 3);
         l.SubKind = 98;
         l.AutomationTarget = 4;
       },
       2, 0, "Bass Mix??"},
      {"past the last mix value",
       [] {
         MakeTrack(0, 0, "loop.wav");
         TrackRecord& l = MakeTrack(1, 3);
         l.SubKind = 98;
         l.AutomationTarget = 4;
       },
       4, 0, ""},
      {"the mix level of a filter",
       [] {
         MakeTrack(0, 0, "loop.wav");
         MakeTrack(1, 3).SubKind = 2;
         TrackRecord& l = MakeTrack(2, 3);
         l.SubKind = 98;
         l.AutomationTarget = 3;
       },
       0, 1, "Mix Level"},
      {"a mix-level link whose effect is gone",
       [] {
         MakeTrack(0, 0, "loop.wav");
         TrackRecord& l = MakeTrack(1, 3);
         l.SubKind = 98;
         l.AutomationTarget = 3;
       },
       0, 0, "Mix Level??"},
      {"a program link without its plug-in",
       [] {
         MakeTrack(0, 0, "loop.wav");
         TrackRecord& l = MakeTrack(1, 3);
         l.SubKind = 98;
         l.AutomationTarget = 2;
         l.PluginItem = 3;
       },
       0, 0, "VST Program??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSongToDefaults(1);
    c.make();
    const int link = Track(2).Kind == 3 && Track(2).SubKind == 98 ? 2 : 1;
    char text[260];
    EXPECT_EQ(AutomationTargetName(link, text, c.index, 0), c.exists);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(EffectSettings, TheTargetColumnShowsTheCurrentSetting) {
  struct Case {
    const char* what;
    int code;
    int setting;
    const char* text;
  };
  const Case cases[] = {
      {"an echo in milliseconds", 21, 1, "ms"},
      {"a modulator in bar sync", 8, 3, "Bar Sync"},
      {"a volume up to 200%", 7, 1, "0 - 200%"},
      {"a setting past the list", 2, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSongToDefaults(1);
    TrackRecord& e = EffectUnderSample(c.code, 16);
    e.TrackParameter = static_cast<int16_t>(c.setting);
    char text[300];
    TrackValueText(13, 1, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(EffectSettings, TimingInBarsFollowsTheSettingAndTheOwnersGrid) {
  TrackRecord& e = EffectUnderSample(4, 16);
  e.TrackParameter = 0;
  EXPECT_TRUE(EffectTimingApplies(1, 4));
  e.TrackParameter = 1;
  EXPECT_FALSE(EffectTimingApplies(1, 4));  // notes over a step grid: no bar lengths
  Track(0).Steps = 36;
  EXPECT_TRUE(EffectTimingApplies(1, 4));  // a plain sound has no steps to follow
  EXPECT_FALSE(EffectTimingApplies(1, 127));  // another effect code
}

}  // namespace
