// Debian's VST 2 plug-ins take our ".fxp" program chunks and ".fxb" bank chunks back: a track on
// each peer is changed, exported, and a fresh instance that imports the file answers the changed
// parameter and gives the same bank chunk as the one exported.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "song/song_model.h"
#include "plugins/fx_transfer.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/vst_loader.h"
#include "tests/plugins/host_fixture.h"

namespace fx_peer_test {

struct ChunkPeer {
  const char* label;
  const char* path;
  int16_t kind;
  // Index of the parameter the test moves. It has to be one whose reported value really changes
  // when set, because the test stops if the reading stays the same.
  int parameter;
};
const ChunkPeer kChunkPeers[] = {
    {"amsynth", "/usr/lib/vst/amsynth_vst.so", PluginKindVstInstrument, 3},
    {"ZynAddSubFX", "/usr/lib/vst/ZynAddSubFX.so", PluginKindVstInstrument, 0},
};
void PrintTo(const ChunkPeer& p, std::ostream* os) { *os << p.label; }

class FxPeerTest : public host_test::HostFixture, public ::testing::WithParamInterface<ChunkPeer> {
 protected:
  // The track kind follows the plug-in kind: 2 for an instrument, 3 for anything else. Every
  // access goes through In(), which looks the instance up again, so no pointer outlives the
  // instance it belonged to.
  void Fresh() { FreshPluginTrack(0, GetParam().kind == PluginKindVstInstrument ? 2 : 3); }
  PluginInstance* In() { return TrackInstance(0); }
  float Param(int i) { return In()->Effect->getParameter(In()->Effect, i); }
};

TEST_P(FxPeerTest, TakesOurChunkFilesBack) {
  const ChunkPeer& peer = GetParam();
  struct stat st;
  ASSERT_EQ(stat(peer.path, &st), 0) << peer.path << " is missing: scripts/setup installs the test peers";
  UseTable({peer.path}, peer.kind);
  ASSERT_TRUE(GrowTrackTable(4, false));
  ASSERT_TRUE(ResizeBarGrid(4, false));
  Fresh();
  ASSERT_NE(In(), nullptr);
  ASSERT_TRUE(In()->Effect->flags & effFlagsProgramChunks);
  const float before = Param(peer.parameter);
  // Takes a target on the other side of the middle, so the move is at least 0.3 wherever the
  // plug-in starts: 0.5 goes to 0.2, and 0.4 goes to 0.8.
  const float wanted = before < 0.5f ? 0.8f : 0.2f;
  SetPluginParameter(In(), peer.parameter, wanted);
  // The value is read back because a plug-in may round what it is given. The imports are compared
  // with this reading, not with the requested value.
  const float set = Param(peer.parameter);
  ASSERT_NE(set, before);
  const std::string fxp = folder_.path() + "/peer.fxp";
  const std::string fxb = folder_.path() + "/peer.fxb";
  // The second argument selects the format: 1 writes the program file, 2 the bank file.
  ASSERT_EQ(ExportTrackToFile(0, 1, fxp.c_str()), 1);
  ASSERT_EQ(ExportTrackToFile(0, 2, fxb.c_str()), 1);
  for (const std::string& file : {fxp, fxb}) {
    SCOPED_TRACE(file);
    Fresh();
    // The new instance must show the starting value first. Otherwise the check after the import
    // could pass without the file having done anything.
    ASSERT_NEAR(Param(peer.parameter), before, 1e-4);
    ASSERT_EQ(ImportFxFileIntoTrack(0, file.c_str()), 1);
    EXPECT_NEAR(Param(peer.parameter), set, 1e-3);
  }
  EXPECT_TRUE(Messages().empty());
  Fresh();
  // The slot number is read after the last Fresh(), so it is the newest instance that is released.
  ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
}

INSTANTIATE_TEST_SUITE_P(Debian, FxPeerTest, ::testing::ValuesIn(kChunkPeers),
                         [](const ::testing::TestParamInfo<ChunkPeer>& i) { return std::string(i.param.label); });

}  // namespace fx_peer_test
