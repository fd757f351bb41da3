// Block rendering: slices of at most 512 frames, events at their own frame, the outputs a host
// kind gets, and the audio thread never waiting on the event queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/instrument/synth_fixture.h"

namespace oriel_test {
namespace {

// Records the slices the voices render and the notes the engine starts, in order.
class RecordingSynth : public SynthPlugin {
 public:
  explicit RecordingSynth(audioMasterCallback host) : SynthPlugin(host) {}
  bool RenderOneVoice(int32_t slot, int32_t frames) override {
    if (slot == 0) log.push_back("slice " + std::to_string(frames));
    return SynthPlugin::RenderOneVoice(slot, frames);
  }
  void NoteOn(int32_t instance, int32_t note, int32_t velocity) override {
    log.push_back("on " + std::to_string(note));
    SynthPlugin::NoteOn(instance, note, velocity);
  }
  SpinLock& QueueLock() { return queueLock_; }
  std::vector<std::string> log;
};

class SynthRenderTest : public SynthFixture {
 protected:
  RecordingSynth* StartRecording() {
    recording = new RecordingSynth(TestHostCallback);
    plugin.reset(recording);
    Resume(plugin.get());
    return recording;
  }
  RecordingSynth* recording = nullptr;
};

TEST_F(SynthRenderTest, ALongBlockIsRenderedInSlicesOfAtMost512) {
  ASSERT_TRUE(StartRecording());
  NoteOn(60);
  Block(64);
  recording->log.clear();
  Block(1100);
  EXPECT_EQ(recording->log, (std::vector<std::string>{"slice 512", "slice 512", "slice 76"}));
}

TEST_F(SynthRenderTest, EventsTakeEffectAtTheirFrameInArrivalOrder) {
  ASSERT_TRUE(StartRecording());
  NoteOn(60, 100, 0);
  NoteOn(62, 100, 0);
  NoteOn(64, 100, 300);
  Block(512);
  EXPECT_EQ(recording->log,
            (std::vector<std::string>{"on 60", "on 62", "slice 300", "on 64", "slice 212"}));
}

TEST_F(SynthRenderTest, AnEventQueuedWithTheSameFrameLandsAfterTheOthers) {
  ASSERT_TRUE(StartRecording());
  NoteOn(70, 100, 100);
  NoteOn(60, 100, 50);
  NoteOn(72, 100, 100);
  NoteOn(61, 100, 50);
  Block(256);
  // Voice 0 starts at frame 50: its first slice is the 50 frames up to the next events.
  EXPECT_EQ(recording->log, (std::vector<std::string>{"on 60", "on 61", "slice 50", "on 70", "on 72",
                                                      "slice 156"}));
}

TEST_F(SynthRenderTest, AnEventPastTheBlockEndIsHeldInsideTheBlock) {
  ASSERT_TRUE(StartRecording());
  NoteOn(60, 100, 5000);
  NoteOn(62, 100, -40);
  Stereo s = Block(256);  // the sanitizers see any write past the host's 256 frames
  EXPECT_EQ(recording->log, (std::vector<std::string>{"on 62", "slice 256", "on 60"}));
  EXPECT_EQ(Sounding(), 2);
  EXPECT_GT(Block(2048).Peak(), 0.01f);
}

TEST_F(SynthRenderTest, TheAudioThreadDoesNotWaitForABusyEventQueue) {
  ASSERT_TRUE(StartRecording());
  // A producer holds the queue (on this very thread, so waiting would never end): the block is
  // rendered without the events, which stay queued for the next one.
  NoteOn(60);
  std::vector<char> storage(sizeof(VstEvents) + sizeof(VstEvent*));
  VstEvents* events = reinterpret_cast<VstEvents*>(storage.data());
  events->numEvents = 1;
  EventAt(*events, 0) = reinterpret_cast<VstEvent*>(&pending[0]);
  Dispatch(effProcessEvents, 0, 0, events);
  pending.clear();
  ASSERT_EQ(plugin->QueuedEvents(), 1);
  recording->QueueLock().LockProducer();
  Block(512);
  EXPECT_EQ(plugin->QueuedEvents(), 1);
  EXPECT_EQ(Sounding(), 0);
  recording->QueueLock().UnlockProducer();
  Block(512);
  EXPECT_EQ(plugin->QueuedEvents(), 0);
  EXPECT_EQ(Sounding(), 1);
}

TEST_F(SynthRenderTest, ProcessAddsIntoTheHostsBuffers) {
  ASSERT_TRUE(Start());
  NoteOn(60);
  Render(1024);
  // A sounding note is added onto what the host's buffers hold.
  AEffect* e = plugin->getAeffect();
  std::vector<float> left(256, 0.25f), right(256, 0.25f);
  float* outs[2] = {left.data(), right.data()};
  e->process(e, nullptr, outs, 256);
  float moved = 0.0f;
  for (float v : left) moved = std::max(moved, std::fabs(v - 0.25f));
  EXPECT_GT(moved, 0.001f);  // the note was rendered ...
  double mean = 0.0;
  for (float v : left) mean += v / 256.0;
  EXPECT_NEAR(mean, 0.25, 0.1);  // ... around the host's values, not in place of them
  // Added, not written: without sound the host's values stay as they were.
  ASSERT_TRUE(Start());
  std::vector<float> quiet(256, 0.25f), quietRight(256, 0.25f);
  float* quietOuts[2] = {quiet.data(), quietRight.data()};
  e = plugin->getAeffect();
  e->process(e, nullptr, quietOuts, 256);
  for (float v : quiet) ASSERT_NEAR(v, 0.25f, 1e-5f);
  e->processReplacing(e, nullptr, quietOuts, 256);
  EXPECT_NEAR(quiet[10], 0.0f, 1e-5f);
}

struct HostKindCase {
  const char* product;
  bool averaged;
};

TEST_F(SynthRenderTest, LogicAndFruityHostsWithoutAStereoPairHearTheAverage) {
  const HostKindCase cases[] = {{"Logic Pro", true}, {"Fruity Loops", true}, {"Orion", false}, {"Other", false}};
  for (const HostKindCase& c : cases) {
    Host().product = c.product;
    ASSERT_TRUE(Make());
    plugin->SetOutputConfiguration(0, 2);
    Resume(plugin.get());
    NoteOn(60);
    Stereo s = Render(4096);
    EXPECT_GT(s.Peak(), 0.01f) << c.product;
    bool same = true;
    for (size_t i = 0; i < s.left.size(); ++i) same = same && s.left[i] == s.right[i];
    EXPECT_EQ(same, c.averaged) << c.product;
    if (c.averaged) {
      EXPECT_GT(s.Rms(1024), 0.002) << c.product;
    }
  }
}

TEST_F(SynthRenderTest, AnUnknownHostKeepsOneStereoPairWithoutAsking) {
  Host().product = "Something Else";
  Host().outputsConnected = false;
  ASSERT_TRUE(Start());
  NoteOn(60);
  Stereo s = Render(2048);
  EXPECT_EQ(plugin->StereoPairs(), 1);
  EXPECT_GT(s.Peak(), 0.01f);
}

}  // namespace
}  // namespace oriel_test
