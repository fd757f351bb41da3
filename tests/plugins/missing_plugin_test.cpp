// A song whose plug-in is not installed here: its track is switched off and the user told, no
// other plug-in takes the track's place in the table, and the track's stored state survives a
// save, so that the song plays as before where the plug-in exists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/vst_loader.h"
#include "samples/effect_chain.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "tests/plugins/host_fixture.h"

#ifdef ORIEL_PLUGIN_PATH

namespace {

constexpr int kOrielSustain = 19;

std::string NativePath(std::string path) {
#if defined(_WIN32)
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

class MissingPluginTest : public host_test::HostFixture {
 protected:
  // The table as plugins.dat gives it: names and identifiers known without a load.
  void UseNamedTable(const std::vector<std::pair<std::string, std::string>>& plugins) {
    std::vector<std::string> paths;
    for (const auto& p : plugins) paths.push_back(p.second);
    UseTable(paths, PluginKindVstInstrument);
    for (size_t i = 0; i < plugins.size(); ++i) {
      std::snprintf(PluginTable[i].EffectName, sizeof PluginTable[i].EffectName, "%s", plugins[i].first.c_str());
      PluginTable[i].UniqueId = plugins[i].first == "Oriel" ? orielId_ : 0x54455354;
    }
  }
  static PluginInstance* Instance(int16_t track) {
    PluginInstance* in = nullptr;
    FindTrackPluginInstance(track, nullptr, &in, nullptr);
    return in;
  }
  static std::vector<uint8_t> StoredState(int track) {
    const uint8_t* b = static_cast<const uint8_t*>(BlocksOfTrack(track).PluginState);
    const int32_t n = Track(track).PluginStateLength;
    return b && n > 0 ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
  }
  int32_t orielId_ = 0;
};

TEST_F(MissingPluginTest, TheTrackIsSwitchedOffToldAndKeepsItsStateForWhereThePlugInExists) {
  const std::string oriel = NativePath(ORIEL_PLUGIN_PATH);
  const std::string other = host_test::TestPluginPath("synth4");
  // The song is made where orielsynth is installed.
  UseTable({oriel}, PluginKindVstInstrument);
  ASSERT_TRUE(GrowTrackTable(4, false));
  ASSERT_TRUE(ResizeBarGrid(4, false));
  for (int t = 0; t < 2; ++t) {
    TrackRecord& r = Track(t);
    r.Kind = 2;
    r.Enabled = 1;
    r.PluginIndex = 0;
    r.InstanceIndex = -1;
    std::snprintf(r.Name, sizeof r.Name, "Oriel");
  }
  ReconcilePluginInstances();
  PluginInstance* in = Instance(0);
  ASSERT_NE(in, nullptr) << "orielsynth did not load";
  orielId_ = PluginTable[0].UniqueId;
  ASSERT_NE(orielId_, 0);
  SetPluginParameter(in, kOrielSustain, 0.2f);
  SaveTrackPluginState(0, 1);
  SaveTrackPluginState(1, 1);
  const float sustain = in->Effect->getParameter(in->Effect, kOrielSustain);
  // The second track the user switched off himself.
  Track(1).Enabled = 0;
  const std::vector<uint8_t> state = StoredState(0);
  ASSERT_FALSE(state.empty());
  const std::string made = folder_.path() + "/made.trk";
  ASSERT_TRUE(SaveSongFile(made.c_str(), SaveModeSilent));

  // Opened where orielsynth is not installed: another instrument has its place in the table.
  CloseComLibrary();
  UseNamedTable({{"Other", other}});
  Messages().clear();
  ASSERT_TRUE(LoadSongFile(made.c_str(), 0, 0, 0));
  EXPECT_EQ(Track(0).Enabled, 0);
  EXPECT_EQ(static_cast<int16_t>(Track(0).PluginIndex), -1);
  EXPECT_EQ(Instance(0), nullptr);
  EXPECT_EQ(PluginTable[0].Instances, nullptr) << "the other instrument was loaded for the track";
  ASSERT_EQ(Messages().size(), 1u) << "one warning, none for the track switched off by the user";
  EXPECT_EQ(Messages()[0],
            "Audio Plugins|Oriel is used in track 1 of the current song and is currently disabled or not available "
            "on your system.\r\n\r\nYou can reconfigure your audio plugins by selecting the Plugins option from the "
            "Settings menu.");
  EXPECT_EQ(StoredState(0), state);
  EXPECT_EQ(static_cast<int32_t>(Track(0).PluginUniqueId), orielId_);
  const std::string kept = folder_.path() + "/kept.trk";
  ASSERT_TRUE(SaveSongFile(kept.c_str(), SaveModeSilent));

  // Opened again where orielsynth exists: the track plays with its state; the other stays off.
  CloseComLibrary();
  UseNamedTable({{"Other", other}, {"Oriel", oriel}});
  Messages().clear();
  ASSERT_TRUE(LoadSongFile(kept.c_str(), 0, 0, 0));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Track(0).Enabled, 1);
  EXPECT_EQ(Track(1).Enabled, 0);
  EXPECT_EQ(static_cast<int16_t>(Track(0).PluginIndex), 1);
  PluginInstance* again = Instance(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Effect->getParameter(again->Effect, kOrielSustain), sustain);
  EXPECT_EQ(StoredState(0), state);
}

// The Plugins dialog disables a plug-in while a song uses it: the plug-ins after it move up in
// the table, and the track's stored index would name the next one.
TEST_F(MissingPluginTest, ATableChangeSwitchesTheTrackOffAndBackOn) {
  const std::string oriel = NativePath(ORIEL_PLUGIN_PATH);
  const std::string other = host_test::TestPluginPath("synth4");
  orielId_ = 0x4f52494c;
  UseNamedTable({{"Oriel", oriel}, {"Other", other}});
  ASSERT_TRUE(GrowTrackTable(4, false));
  TrackRecord& r = Track(0);
  r.Kind = 2;
  r.Enabled = 1;
  r.PluginIndex = 0;
  r.InstanceIndex = -1;
  r.PluginUniqueId = orielId_;
  std::snprintf(r.Name, sizeof r.Name, "Oriel");
  UseNamedTable({{"Other", other}});
  RebuildTrackEffects(-1, 0);
  EXPECT_EQ(Track(0).Enabled, 0);
  EXPECT_EQ(static_cast<int16_t>(Track(0).PluginIndex), -1);
  EXPECT_EQ(PluginTable[0].Instances, nullptr);
  EXPECT_TRUE(Messages().empty()) << "no warning was asked for";
  UseNamedTable({{"Other", other}, {"Oriel", oriel}});
  RebuildTrackEffects(-1, 0);
  EXPECT_EQ(Track(0).Enabled, 1);
  EXPECT_EQ(static_cast<int16_t>(Track(0).PluginIndex), 1);
}

}  // namespace

#endif
