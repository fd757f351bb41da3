// Rendering an instrument for the engine against a small plug-in of the test's own that records
// what it is sent: events at their frames, the calls' lengths, held notes, the output mixing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/worker_threads.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"

namespace {

struct Seen {
  int32_t frame;  // the frame of the render where the event lands
  uint8_t status;
  uint8_t key;
};

struct Recorder {
  AEffect effect;
  std::vector<int32_t> calls;
  std::vector<Seen> events;
  int32_t position = 0;
  bool gateOpen = false;
  float constant = 0.0f;  // when not 0: every output c gives constant x (c + 1)
};

Recorder* g_rec = nullptr;

intptr_t Dispatch(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  if (opcode == effProcessEvents && ptr) {
    VstEvents* list = static_cast<VstEvents*>(ptr);
    for (int32_t i = 0; i < list->numEvents; ++i) {
      const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(EventAt(*list, i));
      g_rec->events.push_back({g_rec->position + e->deltaFrames, static_cast<uint8_t>(e->midiData[0]),
                               static_cast<uint8_t>(e->midiData[1])});
    }
  }
  return 0;
}

// Output 1.0 from the frame of a note-on to the frame of its note-off (a gate), or a constant.
void Process(AEffect* e, float** in, float** out, int32_t frames) {
  (void)in;
  g_rec->calls.push_back(frames);
  for (int32_t i = 0; i < frames; ++i) {
    const int32_t frame = g_rec->position + i;
    for (const Seen& s : g_rec->events) {
      if (s.frame != frame) continue;
      if ((s.status & 0xF0) == 0x90) g_rec->gateOpen = true;
      if ((s.status & 0xF0) == 0x80) g_rec->gateOpen = false;
    }
    for (int32_t c = 0; c < e->numOutputs; ++c)
      out[c][i] = g_rec->constant != 0.0f ? g_rec->constant * static_cast<float>(c + 1) : (g_rec->gateOpen ? 1.0f : 0.0f);
  }
  g_rec->position += frames;
}

class PluginRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_ = Recorder{};
    g_rec = &rec_;
    std::memset(&rec_.effect, 0, sizeof rec_.effect);
    rec_.effect.magic = kEffectMagic;
    rec_.effect.dispatcher = Dispatch;
    rec_.effect.processReplacing = Process;
    rec_.effect.numOutputs = 2;
    rec_.effect.flags = effFlagsCanReplacing | effFlagsIsSynth;
    std::memset(&info_, 0, sizeof info_);
    info_.Kind = PluginKindVstInstrument;
    std::memset(&in_, 0, sizeof in_);
    in_.Effect = &rec_.effect;
    in_.Owner = &info_;
    in_.State = InstanceLive;
    in_.BlockSize = 256;
    for (int q = 0; q < EventQueueCount_; ++q) ClearTrackEventQueue(q);
    MixAbortRequested.store(0);
  }
  void TearDown() override {
    for (int q = 0; q < EventQueueCount_; ++q) ClearTrackEventQueue(q);
    MixAbortRequested.store(0);
    g_rec = nullptr;
  }
  // One buffer of frames frames into mix_ (one stereo section, unity gains).
  int Render(int32_t frames, int32_t firstFrame = 0, int32_t subBlock = 0) {
    mix_.assign(static_cast<size_t>(frames) * 2, 0.0f);
    PluginRenderRequest r{};
    r.mix = mix_.data();
    r.frames = frames;
    r.layout = 1;
    r.leftGain = 1.0f;
    r.rightGain = 1.0f;
    r.firstFrame = firstFrame;
    r.subBlock = subBlock;
    return RenderPluginBlock(&in_, r);
  }
  int32_t FirstSounding() const {
    for (size_t i = 0; i < mix_.size() / 2; ++i)
      if (std::fabs(mix_[2 * i]) > 0.5f) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t FirstSilentAfter(int32_t from) const {
    for (size_t i = static_cast<size_t>(from); i < mix_.size() / 2; ++i)
      if (std::fabs(mix_[2 * i]) < 0.5f) return static_cast<int32_t>(i);
    return -1;
  }

  Recorder rec_;
  PluginInfo info_;
  PluginInstance in_;
  std::vector<float> mix_;
};

// A note at any frame of the buffer, inside any sub-block, sounds from exactly that frame.
TEST_F(PluginRenderTest, NotesSoundAtTheirFramesWhateverTheSubBlock) {
  for (int32_t at : {0, 1, 255, 256, 300, 767, 999}) {
    SetUp();
    QueuePluginNoteFrames(60, 100, at, 50 > 1000 - at ? 1000 - at : 50, 0);
    ASSERT_EQ(Render(1000), 1);
    EXPECT_EQ(FirstSounding(), at) << "note at " << at;
    ASSERT_FALSE(rec_.events.empty());
    EXPECT_EQ(rec_.events[0].frame, at);
    EXPECT_EQ(rec_.events[0].status, 0x90);
  }
}

// Calls into the plug-in: its block size, or one tick's frames; a remainder of up to 1.25 calls
// (and not more than the block size) goes in one call.
TEST_F(PluginRenderTest, SplitsTheBufferIntoCallsOfTheBlockSize) {
  struct Case {
    int32_t frames, subBlock;
    std::vector<int32_t> calls;
  };
  const Case cases[] = {
      {1000, 0, {256, 256, 256, 232}},
      {1100, 0, {256, 256, 256, 256, 76}},
      {256, 0, {256}},
      {100, 0, {100}},
      {420, 100, {100, 100, 100, 120}},   // 120 <= 125: one call
      {430, 100, {100, 100, 100, 100, 30}},
      {5000, 4000, {256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 136}},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(Render(c.frames, 0, c.subBlock), 1);
    EXPECT_EQ(rec_.calls, c.calls) << c.frames << " frames, sub-block " << c.subBlock;
  }
}

// The plug-in never sees two note-ons of a key without a note-off between, and never a note-off
// of a key it does not hold.
TEST_F(PluginRenderTest, OverlappingNotesOfOneKeyAndStrayNoteOffs) {
  QueuePluginNoteFrames(60, 100, 0, 500, 0);
  QueuePluginNoteFrames(60, 90, 200, 100, 0);
  QueueMidiEvent(0x80, 62, 0, 50, 0, 0);  // key 62 is not held
  ASSERT_EQ(Render(1000), 1);
  std::vector<std::pair<int32_t, uint8_t>> seen;
  for (const Seen& s : rec_.events) {
    EXPECT_EQ(s.key, 60) << "a note-off of a key that is not held reached the plug-in";
    seen.push_back({s.frame, s.status});
  }
  const std::vector<std::pair<int32_t, uint8_t>> expected = {{0, 0x90}, {199, 0x80}, {200, 0x90}, {300, 0x80}};
  EXPECT_EQ(seen, expected);
  for (int k = 0; k < 128; ++k) EXPECT_EQ(in_.HeldNotes[0][k], 0) << k;
}

// A nearly full queue takes a note whole or not at all.
TEST_F(PluginRenderTest, ANoteWithoutRoomForItsNoteOffIsNotQueued) {
  for (int i = 0; i < EventQueueCapacity - 1; ++i) ASSERT_TRUE(QueueMidiEvent(0xB0, 1, 0, 0, 0, 0));
  QueuePluginNoteFrames(60, 100, 10, 100, 0);
  EXPECT_EQ(EventQueueCount(0), EventQueueCapacity - 1);
  ClearTrackEventQueue(0);
  for (int i = 0; i < EventQueueCapacity - 2; ++i) ASSERT_TRUE(QueueMidiEvent(0xB0, 1, 0, 0, 0, 0));
  QueuePluginNoteFrames(60, 100, 10, 100, 0);
  EXPECT_EQ(EventQueueCount(0), EventQueueCapacity);
  ClearTrackEventQueue(0);
}

// The engine queues the whole bar for every buffer: a note from an earlier buffer that still
// sounds is not released, its note-off lands in the buffer it belongs to; a held note that the
// queue no longer holds is released at the start.
TEST_F(PluginRenderTest, NotesAcrossBuffersOfOneBar) {
  QueuePluginNoteFrames(64, 100, 900, 300, 0);  // 900 .. 1200
  ASSERT_EQ(Render(1000, 0), 1);
  EXPECT_EQ(in_.HeldNotes[0][64], 1);
  ClearTrackEventQueue(0);
  QueuePluginNoteFrames(64, 100, 900, 300, 0);
  rec_.events.clear();
  ASSERT_EQ(Render(1000, 1000), 1);
  ASSERT_EQ(rec_.events.size(), 1u);
  EXPECT_EQ(rec_.events[0].status, 0x80);
  EXPECT_EQ(rec_.events[0].frame, 1000 + 200);  // the recorder counts frames since its start
  EXPECT_EQ(FirstSilentAfter(0), 200);

  // Held but no longer queued (the notes were deleted while it played): a note-off at frame 0.
  ClearTrackEventQueue(0);
  QueuePluginNoteFrames(65, 100, 0, 5000, 0);
  ASSERT_EQ(Render(100), 1);
  ClearTrackEventQueue(0);
  rec_.events.clear();
  ASSERT_EQ(Render(100, 100), 1);
  ASSERT_EQ(rec_.events.size(), 1u);
  EXPECT_EQ(rec_.events[0].status, 0x80);
  EXPECT_EQ(rec_.events[0].key, 65);
  EXPECT_EQ(rec_.events[0].frame, rec_.position - 100);
  EXPECT_EQ(in_.HeldNotes[0][65], 0);
}

TEST_F(PluginRenderTest, AnAbortEndsTheRenderAndReportsIt) {
  MixAbortRequested.store(1);
  EXPECT_EQ(Render(1000), 0);
  EXPECT_TRUE(rec_.calls.empty());
  MixAbortRequested.store(0);
  EXPECT_EQ(Render(1000), 1);
}

// More outputs than the processing areas hold: the plug-in is not run (nothing is written past
// the areas) and the render goes on.
TEST_F(PluginRenderTest, APlugInWithMoreOutputsThanTheAreasIsNotRun) {
  rec_.effect.numOutputs = PluginRenderMaxOutputs + 1;
  EXPECT_EQ(Render(1000), 1);
  in_.TailCount = 10;
  RenderPluginTail(&in_, 0, 0);
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(in_.TailCount, 0);
}

TEST_F(PluginRenderTest, ReleaseHeldNotesEndsEveryNoteAndEveryUsedChannel) {
  QueuePluginNoteFrames(60, 100, 0, 5000, 0);
  QueuePluginNoteFrames(67, 100, 10, 5000, 3);
  ASSERT_EQ(Render(100), 1);
  rec_.events.clear();
  ReleaseHeldNotes(&in_);
  std::vector<std::pair<uint8_t, uint8_t>> seen;
  for (const Seen& s : rec_.events) seen.push_back({s.status, s.key});
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {{0x80, 60}, {0xB0, 123}, {0x83, 67}, {0xB3, 123}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(in_.HeldNotes[3][67], 0);
  EXPECT_EQ(in_.ChannelHeld[0], 0);
  rec_.events.clear();
  ReleaseHeldNotes(&in_);
  EXPECT_TRUE(rec_.events.empty()) << "nothing held: nothing to send";
}

// A tail that swings only below zero is still a tail.
TEST_F(PluginRenderTest, TailOfNegativeSamplesIsNotSilence) {
  rec_.constant = -0.25f;
  in_.TailCount = 10;
  RenderPluginTail(&in_, 0, 0);
  EXPECT_EQ(rec_.calls.size(), static_cast<size_t>(10240 / 256));
  EXPECT_EQ(in_.TailCount, 9);
  rec_.constant = 0.0f;
  rec_.calls.clear();
  RenderPluginTail(&in_, 0, 0);
  EXPECT_EQ(rec_.calls.size(), 1u);
  EXPECT_EQ(in_.TailCount, 0);
}

// outputs x layout x mono x output choice: what each stereo section's left and right receive when
// output c gives (c + 1) and the gains are 1 (left) and 10 (right).
TEST(PluginOutputMix, TheTable) {
  struct Case {
    int outputs, layout, mono, choice;
    std::vector<std::pair<float, float>> sections;  // left, right per section
  };
  const Case cases[] = {
      {1, 1, 0, 0, {{1, 10}}},
      {1, 2, 1, 1, {{1, 10}, {0, 0}}},
      {2, 1, 0, 0, {{1, 20}}},
      {2, 1, 1, 0, {{3, 30}}},
      {4, 1, 0, 0, {{1, 20}}},            // only the first pair is played
      {4, 1, 0, 1, {{1 + 3, 20 + 40}}},   // both pairs into one section
      {4, 1, 1, 1, {{3 + 7, 30 + 70}}},
      {4, 2, 0, 1, {{1, 20}, {3, 40}}},
      {4, 4, 1, 1, {{1, 10}, {2, 20}, {3, 30}, {4, 40}}},
      {4, 2, 1, 1, {{1, 10}, {2, 20}}},   // the sections end where the caller's buffer does
      {6, 3, 0, 5, {{1, 20}, {3, 40}, {5, 60}}},  // a choice past the outputs stops at the last pair
      {3, 2, 0, 1, {{1, 20}, {0, 0}}},    // an odd output out of a pair is not played
  };
  const int32_t frames = 8;
  for (const Case& c : cases) {
    std::vector<float> data(static_cast<size_t>(c.outputs) * frames);
    std::vector<const float*> outs;
    for (int o = 0; o < c.outputs; ++o) {
      for (int32_t i = 0; i < frames; ++i) data[static_cast<size_t>(o) * frames + i] = static_cast<float>(o + 1);
      outs.push_back(&data[static_cast<size_t>(o) * frames]);
    }
    std::vector<float> mix(static_cast<size_t>(c.layout) * frames * 2 + 2, -100.0f);
    for (size_t i = 0; i + 2 < mix.size(); ++i) mix[i] = 0.0f;
    MixPluginOutputs(outs.data(), c.outputs, frames, mix.data(), frames, 0, c.layout, c.mono, c.choice, 1.0f, 10.0f);
    ASSERT_EQ(c.sections.size(), static_cast<size_t>(c.layout));
    for (int s = 0; s < c.layout; ++s)
      for (int32_t i = 0; i < frames; ++i) {
        const size_t at = 2 * (static_cast<size_t>(s) * frames + i);
        EXPECT_FLOAT_EQ(mix[at], c.sections[s].first)
            << c.outputs << " outputs, layout " << c.layout << ", mono " << c.mono << ", choice " << c.choice << ": section " << s;
        EXPECT_FLOAT_EQ(mix[at + 1], c.sections[s].second)
            << c.outputs << " outputs, layout " << c.layout << ", mono " << c.mono << ", choice " << c.choice << ": section " << s;
      }
    EXPECT_EQ(mix[mix.size() - 1], -100.0f) << "written past the buffer";
  }
}

}  // namespace
