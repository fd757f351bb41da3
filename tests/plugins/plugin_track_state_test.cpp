// A plug-in's state lives in its track and travels with the song: an instrument track on
// orielsynth, loaded as any host loads it, is changed, saved into a song file, the instance thrown
// away and the song opened again; the new instance gets the chunk and the values back and plays
// as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/vst_loader.h"
#include "tests/plugins/host_fixture.h"

#ifdef ORIEL_PLUGIN_PATH

namespace {

constexpr int32_t kFrames = 16384;
constexpr int kSustain = 19;  // "Amp-Env Sustain"

class PluginTrackStateTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    std::string path = ORIEL_PLUGIN_PATH;
#if defined(_WIN32)
    for (char& c : path)
      if (c == '/') c = '\\';
#endif
    UseTable({path}, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
    TrackRecord& r = Track(0);
    r.Kind = 2;
    r.Enabled = 1;
    r.PluginIndex = 0;
    r.InstanceIndex = -1;
    std::snprintf(r.Name, sizeof r.Name, "Oriel");
    ReconcilePluginInstances();
  }
  PluginInstance* Instance() {
    PluginInstance* in = nullptr;
    FindTrackPluginInstance(0, nullptr, &in, nullptr);
    return in;
  }
  // Notes of key 57 rendered from frame 0: the mean RMS of the left side after the attack. The
  // instrument drifts from note to note (its oscillators and filter are slightly random), so
  // four notes are measured after a first one.
  double RenderNote(PluginInstance* in) {
    RenderOneNote(in);
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) sum += RenderOneNote(in);
    return sum / 4;
  }
  double RenderOneNote(PluginInstance* in) { return host_test::RenderNoteLevel(in, kFrames); }
  static std::vector<uint8_t> Chunk(PluginInstance* in) {
    void* data = nullptr;
    LockPluginInstance(in);
    const intptr_t n = DispatchPlugin(in, effGetChunk, 0, 0, &data, 0.0f);
    UnlockPluginInstance(in);
    const uint8_t* b = static_cast<const uint8_t*>(data);
    return n > 0 && b ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
  }
};

TEST_F(PluginTrackStateTest, ASavedSongBringsBackTheChunkAndTheValues) {
  PluginInstance* in = Instance();
  ASSERT_NE(in, nullptr) << "orielsynth did not load";
  ASSERT_TRUE(in->Effect->flags & effFlagsProgramChunks);
  const double plain = RenderNote(in);
  ASSERT_GT(plain, 0.005);

  // The user lowers the sustain; the track takes the instance's state.
  SetPluginParameter(in, kSustain, 0.2f);
  SaveTrackPluginState(0, 1);
  const float cutoff = in->Effect->getParameter(in->Effect, kSustain);
  const std::vector<uint8_t> chunk = Chunk(in);
  ASSERT_FALSE(chunk.empty());
  const double dark = RenderNote(in);
  EXPECT_LT(dark, plain * 0.5) << "the change was not heard";

  const std::string song = folder_.path() + "/state.trk";
  ASSERT_TRUE(SaveSongFile(song.c_str(), SaveModeSilent));
  // The instance goes; the song is opened again and makes a new one.
  ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
  ASSERT_EQ(Instance(), nullptr);
  ASSERT_TRUE(LoadSongFile(song.c_str(), 0, 0, 0));
  PluginInstance* again = Instance();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Effect->getParameter(again->Effect, kSustain), cutoff);
  EXPECT_EQ(Chunk(again), chunk);
  const double reopened = RenderNote(again);
  // It plays as the changed instrument did, not as the plain one.
  EXPECT_NEAR(reopened, dark, dark * 0.5);
  EXPECT_LT(reopened, plain * 0.5);
}

}  // namespace

#endif
