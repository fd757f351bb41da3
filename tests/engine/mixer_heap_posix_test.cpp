// Once playback runs, the "Mixer" thread's step makes no heap call, also for notes that are
// pitched, stretched, glided, step-pitched, reversed and repeated: every allocation of the
// calling thread is counted through the sanitizer's allocator hooks while the steps run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/song_model.h"
#include "engine/bar_engine.h"
#include "engine/transport_timing.h"
#include "plugins/plugin_table.h"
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
    const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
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

}  // namespace
