// The caption of a plug-in editor: the track and plug-in, the "-pluginid" suffix with the
// scrambled identifier and the library's name, and the bars recorded automation writes to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ios>
#include <set>
#include <string>

#include "app/transport.h"
#include "base/app_state.h"
#include "engine/device_config.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "song/song_model.h"
#include "tests/plugins/host_fixture.h"
#include "ui/colours.h"

namespace plugin_window_title_test {

class WindowTitleTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    UseTable({host_test::TestPluginPath("synthplain")}, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(8, false));
    FreshPluginTrack(1, 2);
    ASSERT_NE(TrackInstance(1), nullptr);
    std::snprintf(PluginTable[0].EffectName, sizeof PluginTable[0].EffectName, "Plain");
  }
  void TearDown() override {
    ShowPluginIds = 0;
    SelectionFirstBar = SelectionLastBar = -1;
    CurrentBar = 0;
    if (TrackInstance(1)) ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(1).InstanceIndex));
    HostFixture::TearDown();
  }
  static std::string Title() {
    char text[300];
    BuildPluginWindowTitle(1, text, sizeof text);
    return text;
  }
};

TEST_F(WindowTitleTest, ThePluginIdSuffixAndTheAutomationBarsFollowTheName) {
  const std::string plain = Title();
  ASSERT_EQ(plain.rfind("Track 2 - Plain", 0), 0u) << plain;
  ShowPluginIds = 1;
  PluginTable[0].UniqueId = 0x12345678;
  char suffix[200];
  std::snprintf(suffix, sizeof suffix, " - < %08x : ", ScramblePluginId(0x12345678));
  const std::string withId = Title();
  EXPECT_EQ(withId.substr(0, plain.size()), plain);
  EXPECT_EQ(withId.substr(plain.size(), std::string(suffix).size()), suffix);
  const std::string library = host_test::TestPluginPath("synthplain");
  const std::string file = library.substr(library.find_last_of("/\\") + 1);
  EXPECT_EQ(withId.substr(withId.size() - file.size() - 2), file + " >");
  ShowPluginIds = 0;

  // Following recorded automation: the current bar, or a selection the song is outside.
  PluginInstance* in = TrackInstance(1);
  in->AutomationMode = 1;
  CurrentBar = 2;
  EXPECT_EQ(Title(), plain + " - Bar 3");
  SelectionFirstBar = 4;
  SelectionLastBar = 6;
  EXPECT_EQ(Title(), plain + " - Bars 5 to 7");
  in->AutomationMode = 0;
  EXPECT_EQ(Title(), plain);
}

// A plug-in effect track routed on its own is named by where it plays: the preview output, the
// input it monitors or the output it plays straight to, by the device's name.
TEST_F(WindowTitleTest, ARoutedEffectTrackIsNamedByItsDevice) {
  const AudioDeviceList saved = AudioDevices;
  std::snprintf(AudioDevices.outputNames[0], DeviceNameSize, "Speakers");
  std::snprintf(AudioDevices.outputNames[3], DeviceNameSize, "ASIO Out 3/4");
  std::snprintf(AudioDevices.inputNames[2], DeviceNameSize, "Line In");
  AudioDevices.inputNameCount = 3;
  AudioDevices.DeviceOut[0] = 0;
  AudioDevices.DeviceOut[1] = 3;
  AudioDevices.DeviceOut[2] = SharedDeviceIndex;
  AudioDevices.DeviceOut[3] = NoDeviceIndex;
  AudioDevices.DeviceIn[0] = 2;
  AudioDevices.DeviceIn[1] = NoDeviceIndex;
  TrackRecord& r = Track(1);
  r.Kind = 3;
  r.SubKind = 99;
  const struct {
    int16_t routing;
    const char* title;
  } cases[] = {
      {99, "Track 2 - Preview Output"},
      {1, "Track 2 - Speakers Direct Output"},
      {2, "Track 2 - ASIO Out 3/4 Direct Output"},
      {3, "Track 2 - Shared Speakers Direct Output"},
      {4, "Track 2 - Output 4 Direct Output"},
      {-1, "Track 2 - Line In Input Monitor"},
      {-2, "Track 2 - Input 2 Input Monitor"},
  };
  for (const auto& c : cases) {
    r.AudioRouting = c.routing;
    EXPECT_EQ(Title(), c.title) << c.routing;
  }
  // Not routed: the plug-in's own caption.
  r.AudioRouting = 0;
  EXPECT_EQ(Title().rfind("Track 2 - Plain", 0), 0u) << Title();
  // Following recorded automation, the bars still follow.
  r.AudioRouting = 99;
  TrackInstance(1)->AutomationMode = 1;
  CurrentBar = 1;
  EXPECT_EQ(Title(), "Track 2 - Preview Output - Bar 2");
  TrackInstance(1)->AutomationMode = 0;
  r.AudioRouting = 0;
  r.Kind = 2;
  AudioDevices = saved;
}

TEST(PluginIdScrambleTest, EveryDigitIsMovedAndReplacedOneToOne) {
  EXPECT_NE(ScramblePluginId(0x12345678), 0x12345678u);
  // One to one, digit by digit: each value of one digit gives its own result.
  for (int place = 0; place < 8; ++place) {
    std::set<uint32_t> seen;
    for (uint32_t d = 0; d < 16; ++d) seen.insert(ScramblePluginId(d << (4 * place)));
    EXPECT_EQ(seen.size(), 16u) << place;
  }
}

}  // namespace plugin_window_title_test

namespace plugin_window_title_test {

TEST(PluginTextColourTest, WhiteOnDarkBlackOnLight) {
  PluginInstance in{};
  in.Colour = -1;
  EXPECT_EQ(PluginTextColour(&in), GetTextColour(14)) << "no colour of its own";
  const struct {
    int32_t colour;
    uint32_t text;
  } cases[] = {
      {0x000000, 0xFFFFFF}, {0x7F7F7F, 0xFFFFFF}, {0x80807F, 0xFFFFFF},  // sums 0, 381, 383
      {0x808080, 0x000000}, {0xFFFFFF, 0x000000}, {0x0000FF, 0xFFFFFF},  // 384, 765, 255
  };
  for (const auto& c : cases) {
    in.Colour = c.colour;
    EXPECT_EQ(PluginTextColour(&in), c.text) << std::hex << c.colour;
  }
}

}  // namespace plugin_window_title_test
