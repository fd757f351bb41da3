// Once playback runs, the "Mixer" thread's step makes no heap call, also for notes that are
// pitched, stretched, glided, step-pitched, reversed and repeated: every allocation of the
// calling thread is counted through the sanitizer's allocator hooks while the steps run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/app_state.h"
#include "base/heaps.h"
#include "song/song_model.h"
#include "engine/bar_engine.h"
#include "engine/transport_timing.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_values.h"
#include "samples/effect_curves.h"
#include "tests/engine/play_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVINA_HAVE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVINA_HAVE_ASAN 1
#endif

#ifdef CORVINA_HAVE_ASAN
// The sanitizer runtime's allocator hooks (its public interface; gcc ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
#endif

namespace {

using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::Ramp;
using corvina_test::TestCache;

thread_local bool t_counting = false;
std::atomic<int> g_heap_calls{0};

void OnMalloc(const volatile void*, size_t) {
  if (t_counting) g_heap_calls.fetch_add(1);
}
void OnFree(const volatile void*) {
  if (t_counting) g_heap_calls.fetch_add(1);
}

class MixerHeapTest : public PlayFixture {
 protected:
#ifdef CORVINA_HAVE_ASAN
  // Starts the song and plays it to its end, counting the heap calls made inside MixerStep; the
  // buffers it mixed in *mixed. The output's own records have room made for them first.
  int HeapCallsWhilePlaying(int64_t bar, int* mixed) {
    *mixed = 0;
    if (!Start()) return -1;
    Output().samples.reserve(static_cast<size_t>(bar) * 2 * 8);
    Output().positions.reserve(64);
    Posted().reserve(4);
    g_heap_calls = 0;
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    for (int i = 0; i < 400 && Posted().empty(); ++i) {
      const int before = Output().writes;
      t_counting = true;
      MixerStep();
      t_counting = false;
      *mixed += Output().writes - before;
      // The File thread's step and the next output reading, outside the count.
      LoadAheadStep();
      ReadPosition();
    }
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
    return g_heap_calls.load();
  }
#endif
};

TEST_F(MixerHeapTest, MixerStepMakesNoHeapCallWhilePlaying) {
#ifndef CORVINA_HAVE_ASAN
  GTEST_SKIP() << "needs the sanitizer's allocator hooks";
#else
  UseVariableTempo(16);
  MixBuffersPerBar = 4;
  const int64_t bar = SamplesPerBar(0);
  // A song with a drum on every beat, a two-bar sound and a muted track.
  TrackRecord& drum = MakeSampleTrack(0, 16);
  drum.OnePitch = 1;
  SetNotes(0, {{0, 36}, {8, 36}, {16, 36}, {24, 36}});
  Notes(0)[1].detune = 20;  // one of them pitched
  TestCache::SetSound(0, 1, Impulse(3000, 1000.0f));
  MakeSampleTrack(1, 34);
  TestCache::SetSound(1, 1, Impulse(bar, 500.0f));
  TestCache::SetSound(1, 2, Impulse(bar, 500.0f));
  MakeSampleTrack(2, 33).Enabled = 0;
  // A bass whose notes are processed: one pitched and kept at its length by the stretch, one
  // glided from it, under a step pitch shift, a step reverse in every other bar and a delay.
  TrackRecord& bass = MakeSampleTrack(3, 16);
  bass.TimeStretch = 1;
  SetNotes(3, {{0, 48}, {8, 60}, {16, 55}});
  Notes(3)[0].detune = 40;
  Notes(3)[1].slide = 64;
  Notes(3)[2].attack = 40;
  TestCache::SetSound(3, 1, Ramp(6000));
  const auto effect = [](int t, const char* name, int code) -> TrackRecord& {
    TrackRecord& r = MakeTrack(t, TrackKindEffect, "");
    std::strncpy(r.Name, name, sizeof r.Name - 1);
    r.SubKind = static_cast<uint8_t>(code);
    r.Steps = 33;
    return r;
  };
  TrackRecord& shift = effect(4, "Pitch Shift", EffectPitchShift);
  shift.TrackParameter = 1;
  shift.Pitch = 12;
  effect(5, "Reverse", EffectReverse).TrackParameter = 1;
  TrackRecord& delay = effect(6, "Delay", EffectDelay);
  delay.Delay = 16;
  delay.EffectSetting = 2;
  for (int row = 0; row < 6; ++row) {
    SetCell(row, 0, 1);
    SetCell(row, 1, static_cast<int16_t>(1 + row % 2));
    SetCell(row, 2, 1);
    SetCell(row, 3, 1);
    SetCell(row, 4, static_cast<int16_t>(EffectCellValueBase + 90));
    SetCell(row, 5, static_cast<int16_t>(EffectCellValueBase + (row % 2 ? 127 : 0)));
    SetCell(row, 6, static_cast<int16_t>(EffectCellValueBase + 64));
  }
  int mixed = 0;
  EXPECT_EQ(HeapCallsWhilePlaying(bar, &mixed), 0);
  EXPECT_GT(mixed, 10);
  // The processed bass was heard.
  bool bassHeard = false;
  for (int64_t f = 0; f < RecordedFrames() && !bassHeard; ++f) bassHeard = Left(f) > 1000;
  EXPECT_TRUE(bassHeard);
  ASSERT_FALSE(Posted().empty());
#endif
}

TEST_F(MixerHeapTest, TheBuiltInEffectsOfATrackAndOfTheSongMakeNoHeapCall) {
#ifndef CORVINA_HAVE_ASAN
  GTEST_SKIP() << "needs the sanitizer's allocator hooks";
#else
  UseVariableTempo(16);
  MixBuffersPerBar = 4;
  const int64_t bar = SamplesPerBar(0);
  const auto effect = [](int t, const char* name, int code) -> TrackRecord& {
    TrackRecord& r = MakeTrack(t, TrackKindEffect, "");
    std::strncpy(r.Name, name, sizeof r.Name - 1);
    r.SubKind = static_cast<uint8_t>(code);
    r.Steps = 33;
    return r;
  };
  const struct {
    const char* name;
    int code;
  } chain[] = {{"Filter", EffectFilter},       {"Distortion", EffectDistortion}, {"Compressor", EffectCompressor},
               {"Equaliser", EffectEqualiser}, {"Tone Control", EffectToneControl}, {"Stereo", EffectStereo},
               {"Flanger", EffectFlanger},     {"Modulator", EffectModulator},   {"Reverb", EffectReverb},
               {"Echo", EffectEcho}};
  // A song effect above every track, then a sound with its chain below it.
  effect(0, "Compressor", EffectCompressor);
  MakeSampleTrack(1, 33);
  TestCache::SetSound(1, 1, Ramp(bar));
  int t = 2;
  for (const auto& e : chain) effect(t++, e.name, e.code);
  for (int row = 0; row < 6; ++row) {
    SetCell(row, 1, 1);
    for (int k = 0; k < t; ++k)
      if (k != 1) SetCell(row, k, static_cast<int16_t>(EffectCellValueBase + 40 + 10 * (row % 3)));
  }
  int mixed = 0;
  EXPECT_EQ(HeapCallsWhilePlaying(bar, &mixed), 0);
  EXPECT_GT(mixed, 10);
  // The effects acted: the sound is not heard as it is.
  int changed = 0;
  for (int64_t f = 1000; f < bar; f += 1000) changed += std::abs(Left(f) - Ramp(bar)[static_cast<size_t>(f) * 2]) > 10;
  EXPECT_GT(changed, 40);
#endif
}

// A reversing and a pitch-shifting effect with no track parameter make the Mixer render whole
// bars ahead, over the whole mix and over one track: the render ahead makes no heap call either.
TEST_F(MixerHeapTest, TheRenderAheadOfReverseAndPitchShiftMakesNoHeapCall) {
#ifndef CORVINA_HAVE_ASAN
  GTEST_SKIP() << "needs the sanitizer's allocator hooks";
#else
  UseVariableTempo(16);
  MixBuffersPerBar = 8;
  const int64_t bar = SamplesPerBar(0);
  const auto effect = [](int t, const char* name, int code) -> TrackRecord& {
    TrackRecord& r = MakeTrack(t, TrackKindEffect, "");
    std::strncpy(r.Name, name, sizeof r.Name - 1);
    r.SubKind = static_cast<uint8_t>(code);
    r.Steps = 33;
    r.TrackParameter = 0;
    r.Delay = 0;
    return r;
  };
  effect(0, "Pitch Shift", EffectPitchShift).Pitch = 12;  // over the whole mix
  MakeSampleTrack(1, 33);
  TestCache::SetSound(1, 1, Ramp(bar));
  effect(2, "Reverse", EffectReverse);  // over track 1
  for (int row = 0; row < 6; ++row) {
    SetCell(row, 1, 1);
    SetCell(row, 0, static_cast<int16_t>(EffectCellValueBase + 70 + row));
    SetCell(row, 2, static_cast<int16_t>(EffectCellValueBase + 127));
  }
  int mixed = 0;
  EXPECT_EQ(HeapCallsWhilePlaying(bar, &mixed), 0);
  EXPECT_GT(mixed, 40);
  bool heard = false;
  for (int64_t f = 0; f < RecordedFrames() && !heard; ++f) heard = std::abs(Left(f)) > 1000;
  EXPECT_TRUE(heard);
#endif
}

// A pitch shift in a track's effect chain works in the area made at the start of playback, with
// the sound's stretch on (the shifted segments stretched back to their length) and off, the
// shift changing from bar to bar.
class MixerPitchShiftHeapTest : public MixerHeapTest, public ::testing::WithParamInterface<int> {};

TEST_P(MixerPitchShiftHeapTest, APitchShiftInATracksChainMakesNoHeapCall) {
#ifndef CORVINA_HAVE_ASAN
  GTEST_SKIP() << "needs the sanitizer's allocator hooks";
#else
  UseVariableTempo(16);
  MixBuffersPerBar = 4;
  const int64_t bar = SamplesPerBar(0);
  MakeSampleTrack(0, 33).TimeStretch = static_cast<int16_t>(GetParam());
  TestCache::SetSound(0, 1, Ramp(bar));
  TrackRecord& shift = MakeTrack(1, TrackKindEffect, "");
  std::strncpy(shift.Name, "Pitch Shift", sizeof shift.Name - 1);
  shift.SubKind = EffectPitchShift;
  shift.Steps = 33;
  shift.TrackParameter = 0;
  shift.Pitch = 24;
  for (int row = 0; row < 6; ++row) {
    SetCell(row, 0, 1);
    SetCell(row, 1, static_cast<int16_t>(EffectCellValueBase + (row % 2 ? 20 : 110)));
  }
  int mixed = 0;
  EXPECT_EQ(HeapCallsWhilePlaying(bar, &mixed), 0);
  EXPECT_GT(mixed, 10);
  // The shift acted: the ramp is not heard as it is.
  int changed = 0;
  for (int64_t f = 1000; f < bar; f += 1000)
    changed += std::abs(Left(f) - Ramp(bar)[static_cast<size_t>(f) * 2]) > 10;
  EXPECT_GT(changed, 40);
#endif
}

INSTANTIATE_TEST_SUITE_P(StretchOffAndOn, MixerPitchShiftHeapTest, ::testing::Values(0, 1));

// An instrument track plays on a plug-in: the notes queued, the plug-in run and its outputs
// mixed inside the Mixer's step without a heap call. The plug-in is a small one of the test's:
// a square wave while a note is held.
struct GateSynth {
  AEffect effect;
  int held = 0;
  uint32_t phase = 0;
  int notesOn = 0;
};
GateSynth* g_synth = nullptr;

intptr_t GateDispatch(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  if (opcode != effProcessEvents || !ptr) return 0;
  const VstEvents* list = static_cast<const VstEvents*>(ptr);
  for (int32_t i = 0; i < list->numEvents; ++i) {
    const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(EventAt(*list, i));
    const int status = static_cast<uint8_t>(e->midiData[0]) & 0xF0;
    if (status == 0x90 && e->midiData[2]) {
      ++g_synth->held;
      ++g_synth->notesOn;
    } else if (status == 0x80 && g_synth->held > 0) {
      --g_synth->held;
    }
  }
  return 0;
}

void GateProcess(AEffect*, float**, float** out, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    const float v = g_synth->held ? ((g_synth->phase++ / 50) % 2 ? 0.25f : -0.25f) : 0.0f;
    out[0][i] = v;
    out[1][i] = v;
  }
}

TEST_F(MixerHeapTest, AnInstrumentTrackOnAPlugInMakesNoHeapCall) {
#ifndef CORVINA_HAVE_ASAN
  GTEST_SKIP() << "needs the sanitizer's allocator hooks";
#else
  UseVariableTempo(16);
  MixBuffersPerBar = 4;
  const int64_t bar = SamplesPerBar(0);
  static GateSynth synth;
  synth = GateSynth{};
  g_synth = &synth;
  synth.effect.magic = kEffectMagic;
  synth.effect.dispatcher = GateDispatch;
  synth.effect.processReplacing = GateProcess;
  synth.effect.numOutputs = 2;
  synth.effect.flags = effFlagsCanReplacing | effFlagsIsSynth;
  static PluginInstance instances[PluginInstanceSlots];
  std::memset(instances, 0, sizeof instances);
  static PluginInfo info;
  std::memset(&info, 0, sizeof info);
  info.Kind = PluginKindVstInstrument;
  info.Instances = instances;
  instances[0].Effect = &synth.effect;
  instances[0].Owner = &info;
  instances[0].State = InstanceLive;
  instances[0].BlockSize = 512;
  instances[0].OwnerTrack = 0;
  PluginTable = &info;
  PluginCount = 1;
  TrackRecord& r = MakeTrack(0, 2, "");
  r.Steps = 16;
  r.Velocity = 100;
  r.Volume = 127;
  r.PluginIndex = 0;
  r.InstanceIndex = 0;
  SetNotes(0, {{0, 36}, {4, 40}, {8, 43}, {12, 48}});
  for (int row = 0; row < 6; ++row) SetCell(row, 0, 1);
  int mixed = 0;
  const int calls = HeapCallsWhilePlaying(bar, &mixed);
  PluginTable = nullptr;
  PluginCount = 0;
  g_synth = nullptr;
  EXPECT_EQ(calls, 0);
  EXPECT_GT(mixed, 10);
  EXPECT_GE(synth.notesOn, 4 * 5);
  // The plug-in was heard, on both sides.
  int64_t heard = 0;
  for (int64_t f = 0; f < RecordedFrames(); ++f) heard += std::abs(Left(f)) > 1000 && std::abs(Right(f)) > 1000;
  EXPECT_GT(heard, bar / 2);
#endif
}

// The same with the plug-in's automation in play: a parameter curve (the render goes tick by
// tick), a controller target and a preset whose state carries a chunk, and a plug-in effect on
// the track. The Mixer neither reaches the heap nor waits: the chunk is left for the interface
// thread.
struct AutomatedSynth {
  int sets = 0;
  int chunks = 0;
  int controllers = 0;
};
AutomatedSynth g_automated;

intptr_t AutomatedDispatch(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == effSetChunk) ++g_automated.chunks;
  if (opcode == effProcessEvents && ptr) {
    const VstEvents* list = static_cast<const VstEvents*>(ptr);
    for (int32_t i = 0; i < list->numEvents; ++i) {
      const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(EventAt(*list, i));
      if ((static_cast<uint8_t>(m->midiData[0]) & 0xF0) == 0xB0) ++g_automated.controllers;
    }
  }
  return GateDispatch(e, opcode, index, value, ptr, opt);
}
void AutomatedSet(AEffect*, int32_t, float) { ++g_automated.sets; }
float AutomatedGet(AEffect*, int32_t) { return 0.5f; }

TEST_F(MixerHeapTest, APlugInTrackWithAutomationAndAPluginEffectMakesNoHeapCallAndNoWait) {
#ifndef CORVINA_HAVE_ASAN
  GTEST_SKIP() << "needs the sanitizer's allocator hooks";
#else
  UseVariableTempo(16);
  MixBuffersPerBar = 4;
  const int64_t bar = SamplesPerBar(0);
  static GateSynth synth;
  synth = GateSynth{};
  g_synth = &synth;
  g_automated = AutomatedSynth{};
  synth.effect.magic = kEffectMagic;
  synth.effect.dispatcher = AutomatedDispatch;
  synth.effect.processReplacing = GateProcess;
  synth.effect.setParameter = AutomatedSet;
  synth.effect.getParameter = AutomatedGet;
  synth.effect.numOutputs = 2;
  synth.effect.numInputs = 2;
  synth.effect.numParams = 2;
  synth.effect.numPrograms = 1;
  synth.effect.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks;
  static PluginInstance instances[PluginInstanceSlots];
  std::memset(instances, 0, sizeof instances);
  static float values[2][4][2];
  static uint8_t flags[2][2];
  static PluginInfo info;
  std::memset(&info, 0, sizeof info);
  info.Kind = PluginKindVstInstrument;
  info.UniqueId = 0x51;
  info.Instances = instances;
  for (int s = 0; s < 2; ++s) {
    PluginInstance& in = instances[s];
    in.Effect = &synth.effect;
    in.Owner = &info;
    in.State = InstanceLive;
    in.BlockSize = 512;
    in.OwnerTrack = static_cast<int16_t>(s == 0 ? 0 : 4);
    in.ControllersValid = 1;
    in.AutomationPreset = -1;
    in.AutomationProgram = -1;
    in.ValueCount = 2;
    for (int t = 0; t < 4; ++t) values[s][t][0] = values[s][t][1] = 0.5f;
    in.Values = values[s][0];
    in.SentValues = values[s][1];
    in.AutomationValues = values[s][2];
    in.ValueFlags = flags[s];
    for (auto& channel : in.ControllerValues)
      for (int16_t& v : channel) v = -1;
  }
  PluginTable = &info;
  PluginCount = 1;
  TrackRecord& r = MakeTrack(0, 2, "");
  r.Steps = 16;
  r.Velocity = 100;
  r.Volume = 127;
  r.PluginIndex = 0;
  r.InstanceIndex = 0;
  r.PluginUniqueId = 0x51;
  SetNotes(0, {{0, 36}, {4, 40}, {8, 43}, {12, 48}});
  // Its automation: parameter 1, Volume, and a preset at row 2.
  const struct {
    int item, target;
  } automation[] = {{0, 1}, {1, 0}, {2, 0}};
  for (int a = 0; a < 3; ++a) {
    TrackRecord& t = MakeTrack(1 + a, 3, "");
    t.SubKind = 98;
    t.AutomationTarget = 2;
    t.PluginItem = static_cast<int16_t>(automation[a].item);
    t.TrackParameter = static_cast<int16_t>(automation[a].target);
    t.PluginUniqueId = 0x51;
  }
  const uint8_t state[8 + 6] = {0, 0, 0, 0, 0, 0, 0, 0, 'C', 'H', 'U', 'N', 'K', '!'};
  void* block = HeapAllocZero(GeneralHeap, sizeof state);
  std::memcpy(block, state, sizeof state);
  BlocksOfTrack(3).PluginState = block;
  Track(3).PluginStateLength = sizeof state;
  Track(3).PluginDataLength = 6;
  // A plug-in effect on the instrument's chain.
  TrackRecord& fx = MakeTrack(4, 3, "");
  fx.SubKind = 99;
  fx.PluginIndex = 0;
  fx.InstanceIndex = 1;
  for (int row = 0; row < 6; ++row) {
    SetCell(row, 0, 1);
    SetCell(row, 1, static_cast<int16_t>(EffectCellValueBase + 20 * row));
    SetCell(row, 2, static_cast<int16_t>(EffectCellValueBase + 100 - 10 * row));
    SetCell(row, 4, static_cast<int16_t>(EffectCellValueBase + 64));
  }
  SetCell(2, 3, 1);
  const int32_t sleeps = HostSleepCount.load();
  int mixed = 0;
  const int calls = HeapCallsWhilePlaying(bar, &mixed);
  const int32_t slept = HostSleepCount.load() - sleeps;
  // The preset's chunk waits for the interface thread; take it out of the hand-over again.
  const int deferred = DeferredPresetCount();
  instances[0].State = InstanceFree;
  UiThreadId.store(CurrentThreadId());
  ApplyDeferredPresets();
  UiThreadId.store(0);
  PluginTable = nullptr;
  PluginCount = 0;
  g_synth = nullptr;
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(slept, 0);
  EXPECT_GT(mixed, 10);
  EXPECT_EQ(deferred, 1);
  EXPECT_EQ(g_automated.chunks, 0);
  EXPECT_GE(g_automated.sets, 5);         // parameter 1 followed its curve bar by bar
  EXPECT_GE(g_automated.controllers, 5);  // and so did Volume
  EXPECT_GE(synth.notesOn, 4 * 5);
#endif
}

}  // namespace
