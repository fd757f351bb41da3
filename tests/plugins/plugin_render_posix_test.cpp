// The instrument render against a synthesizer we did not write: Debian's amsynth, loaded through
// the host, plays a queued note from its frame at its pitch. It runs in a forked child, as the
// other peer tests do, so that a fault of the plug-in is told apart from ours.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/heaps.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"
#include "plugins/vst_loader.h"
#include "tests/plugins/host_fixture.h"

namespace {

const char kAmsynth[] = "/usr/lib/vst/amsynth_vst.so";
constexpr int32_t kPeerFrames = 22050;
constexpr double kRate = 44100.0;

struct RenderResult {
  bool loaded;
  int result;
  float peakBefore;   // largest |sample| before the note
  float peakAfter;
  double pitch;       // Hz, from the autocorrelation of the sounding part
};

void RunRender(RenderResult* out, int key, int32_t at) {
  PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo)));
  CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, kAmsynth);
  PluginTable[0].Kind = PluginKindVstInstrument;
  PluginCount = 1;
  out->loaded = CreatePluginInstance(&PluginTable[0], 0, 1) == 1;
  if (!out->loaded) return;
  PluginInstance* in = InstanceAt(&PluginTable[0], 1);
  LockPluginInstance(in);
  StartPluginProcessing(in, 1);
  in->ProcessingStarted = 1;
  UnlockPluginInstance(in);
  for (int q = 0; q < EventQueueCount_; ++q) ClearTrackEventQueue(q);
  QueuePluginNoteFrames(key, 110, at, kPeerFrames, 0);
  std::vector<float> mix(static_cast<size_t>(kPeerFrames) * 2, 0.0f);
  PluginRenderRequest r{};
  r.mix = mix.data();
  r.frames = kPeerFrames;
  r.layout = 1;
  r.leftGain = 1.0f;
  r.rightGain = 1.0f;
  out->result = RenderPluginBlock(in, r);
  for (int32_t i = 0; i < kPeerFrames; ++i) {
    const float v = std::fabs(mix[2 * i]) > std::fabs(mix[2 * i + 1]) ? std::fabs(mix[2 * i]) : std::fabs(mix[2 * i + 1]);
    float& peak = i < at ? out->peakBefore : out->peakAfter;
    if (v > peak) peak = v;
  }
  const int32_t from = at + 2205, to = from + 8192 < kPeerFrames ? from + 8192 : kPeerFrames;
  out->pitch = host_test::DominantPitch(mix, from, to, kRate);
  ReleaseHeldNotes(in);
  ReleasePluginInstance(&PluginTable[0], 1);
}

class PeerRenderTest : public host_test::HostFixture {};

TEST_F(PeerRenderTest, AmsynthPlaysAQueuedNoteFromItsFrameAtItsPitch) {
  struct stat st;
  ASSERT_EQ(stat(kAmsynth, &st), 0) << kAmsynth << " is missing: scripts/setup installs the test peers";
  struct Case {
    int key;
    int32_t at;
  };
  // Offsets inside the first call, on a call boundary and deep in the buffer.
  const Case cases[] = {{69, 0}, {57, 777}, {81, 1024}, {64, 5000}};
  for (const Case& c : cases) {
    void* shared = mmap(nullptr, sizeof(RenderResult), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    std::memset(shared, 0, sizeof(RenderResult));
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(120);
      RunRender(static_cast<RenderResult*>(shared), c.key, c.at);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const RenderResult r = *static_cast<RenderResult*>(shared);
    munmap(shared, sizeof(RenderResult));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.result, 1);
    const double expected = 440.0 * std::pow(2.0, (c.key - 69) / 12.0);
    EXPECT_LT(r.peakBefore, 1.0e-4f) << "sound before the note at " << c.at;
    EXPECT_GT(r.peakAfter, 1.0e-2f) << "key " << c.key << " at " << c.at << " stayed silent";
    EXPECT_NEAR(r.pitch, expected, expected * 0.03) << "key " << c.key << " at " << c.at;
  }
}

}  // namespace
