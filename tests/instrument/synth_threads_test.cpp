// The host's threads and the audio thread together: a bank or a program set by the host while
// the audio thread renders is never heard half read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/instrument/synth_fixture.h"

namespace oriel_test {
namespace {

// A synth that checks, each time a voice renders, that the sound it renders is the program's.
class ProgramWatchingSynth : public SynthPlugin {
 public:
  using SynthPlugin::SynthPlugin;
  bool RenderOneVoice(int32_t slot, int32_t frames) override {
    if (GetVstParamValue(11) != cutoff || GetVstParamValue(44) != volume) torn.fetch_add(1);
    rendered.fetch_add(1);
    return SynthPlugin::RenderOneVoice(slot, frames);
  }
  int32_t cutoff = -1;
  int32_t volume = -1;
  std::atomic<int32_t> torn{0};
  std::atomic<int32_t> rendered{0};
};

using SynthThreadsTest = SynthFixture;

TEST_F(SynthThreadsTest, AChunkSetBesideTheAudioThreadIsNeverRenderedHalfRead) {
  auto* watched = new ProgramWatchingSynth(TestHostCallback);
  plugin.reset(watched);
  Resume(plugin.get());
  // A sound far from the defaults, so that a block rendered in the middle of a load shows.
  const int32_t defaultCutoff = plugin->GetVstParamValue(11);
  const int32_t defaultVolume = plugin->GetVstParamValue(44);
  plugin->setParameter(11, 0.1f);
  plugin->setParameter(44, 0.2f);
  watched->cutoff = plugin->GetVstParamValue(11);
  watched->volume = plugin->GetVstParamValue(44);
  ASSERT_NE(watched->cutoff, defaultCutoff);
  ASSERT_NE(watched->volume, defaultVolume);
  void* data = nullptr;
  const int32_t bankSize = static_cast<int32_t>(Dispatch(effGetChunk, 0, 0, &data));
  ASSERT_GT(bankSize, 0);
  std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bankSize);
  const int32_t programSize = static_cast<int32_t>(Dispatch(effGetChunk, 1, 0, &data));
  ASSERT_GT(programSize, 0);
  std::vector<uint8_t> program(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + programSize);

  std::atomic<bool> done{false};
  std::thread audio([&] {
    while (!done.load()) {
      NoteOn(60);
      Block(64);
      NoteOff(60, 32);
      Block(64);
    }
  });
  // The sets begin once the audio thread renders, so that they overlap its blocks even when the
  // machine is slow to start it.
  while (watched->rendered.load() == 0) std::this_thread::yield();
  for (int i = 0; i < 150; ++i) {
    AEffect* e = plugin->getAeffect();
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, bankSize, bank.data(), 0.0f), bankSize);
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 1, programSize, program.data(), 0.0f), programSize);
  }
  done.store(true);
  audio.join();
  EXPECT_GT(watched->rendered.load(), 0);
  EXPECT_EQ(watched->torn.load(), 0);
  EXPECT_TRUE(prompt.messages.empty());
  // Rendering goes on after the loads.
  NoteOn(64);
  EXPECT_GT(Render(4096).Peak(), 0.001f);
}

}  // namespace
}  // namespace oriel_test
