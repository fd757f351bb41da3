// The host's own cost around plug-in calls on the audio path: the host callback's time request
// (instance lookup and the time information from the tempo map) and one guarded processing call
// around a plug-in that does nothing, both with a table of many loaded plug-ins; and one mix
// buffer of an instrument around such a plug-in: notes queued, events ordered and sent in calls of
// its block size, outputs mixed; the same with parameter and controller automation in play; and
// one buffer of a plug-in effect on an effect track; and one buffer of the preview instrument with
// preview-note slots sounding (the preset audition's render).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/heaps.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"
#include "plugins/preset_audition.h"
#include "engine/bar_mapping.h"
#include "samples/effect_curves.h"

namespace {

void Nothing(AEffect*, float**, float**, int32_t) {}
intptr_t Dispatch(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

struct Fixture {
  std::vector<AEffect> effects;
  Fixture(int plugins) : effects(static_cast<size_t>(plugins)) {
    SetProfileStore(MemoryProfileStore());
    AllocateSongMemory();
    ResetSongToDefaults(1);
    SongHead.FixedTempoFlag = 0;
    ResizeBarGrid(512, false);
    GridRow(100)[GridTempoCell] = 9000;
    CurrentBar = 400;
    PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo) * plugins));
    PluginCount = static_cast<int16_t>(plugins);
    for (int p = 0; p < plugins; ++p) {
      PluginInfo& info = PluginTable[p];
      info.Kind = PluginKindVstEffect;
      info.Instances = static_cast<PluginInstance*>(HeapAllocZero(GeneralHeap, sizeof(PluginInstance) * PluginInstanceSlots));
      AEffect& e = effects[static_cast<size_t>(p)];
      std::memset(&e, 0, sizeof e);
      e.magic = kEffectMagic;
      e.dispatcher = Dispatch;
      e.processReplacing = Nothing;
      e.flags = effFlagsCanReplacing;
      e.numOutputs = 2;
      PluginInstance& in = info.Instances[1];
      in.Owner = &info;
      in.Effect = &e;
      in.State = InstanceLive;
      e.user = &in;
    }
  }
};

void BM_GetTime(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  AEffect* last = &f.effects.back();
  for (auto _ : state) {
    intptr_t t = HostCallback(last, audioMasterGetTime, 0, kVstPpqPosValid | kVstTempoValid | kVstBarsValid, nullptr, 0.0f);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_GetTime)->Arg(1)->Arg(100)->Arg(1000);

void BM_GuardedProcess(benchmark::State& state) {
  Fixture f(100);
  PluginInstance* in = &PluginTable[99].Instances[1];
  const int32_t frames = 1024;
  std::vector<float> l(frames), r(frames);
  float* outs[2] = {l.data(), r.data()};
  for (auto _ : state) {
    ProcessPluginBlock(in, nullptr, outs, frames);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GuardedProcess);

// One mix buffer (a quarter bar at 120 bpm) of an instrument that does nothing: the host's own
// cost per frame. Arguments: notes in the buffer, output pairs played (each into its section).
void BM_InstrumentBuffer(benchmark::State& state) {
  Fixture f(1);
  PluginInstance* in = &PluginTable[0].Instances[1];
  PluginTable[0].Kind = PluginKindVstInstrument;
  const int notes = static_cast<int>(state.range(0));
  const int pairs = static_cast<int>(state.range(1));
  in->Effect->numOutputs = 2 * pairs;
  in->BlockSize = 512;
  const int32_t frames = 22050;
  std::vector<float> mix(static_cast<size_t>(frames) * 2 * pairs);
  PluginRenderRequest r{};
  r.mix = mix.data();
  r.frames = frames;
  r.layout = pairs;
  r.outputChoice = pairs - 1;
  r.leftGain = 32000.0f;
  r.rightGain = 32000.0f;
  for (auto _ : state) {
    ClearTrackEventQueue(0);
    for (int n = 0; n < notes; ++n) QueuePluginNoteFrames(36 + n % 48, 100, n * frames / (notes ? notes : 1), 2000, n % 4);
    RenderPluginBlock(in, r);
    benchmark::ClobberMemory();
  }
  ReleaseHeldNotes(in);
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InstrumentBuffer)->Args({0, 1})->Args({16, 1})->Args({256, 1})->Args({16, 8});

// The same buffer of an instrument with its automation in play: parameter automation tracks
// (Arg 0) and controller automation tracks (Arg 1) below it, each with a value that changes from
// bar to bar, so that the render goes tick by tick (96 calls for the quarter bar) and sends the
// changed values; 16 notes.
void SetParameterNothing(AEffect*, int32_t, float) {}
float GetParameterHalf(AEffect*, int32_t) { return 0.5f; }

void BM_AutomatedInstrumentBuffer(benchmark::State& state) {
  Fixture f(1);
  PluginInfo& info = PluginTable[0];
  info.Kind = PluginKindVstInstrument;
  PluginInstance* in = &info.Instances[1];
  const int params = static_cast<int>(state.range(0));
  const int controllers = static_cast<int>(state.range(1));
  AEffect* e = in->Effect;
  e->numParams = 64;
  e->numPrograms = 1;
  e->setParameter = SetParameterNothing;
  e->getParameter = GetParameterHalf;
  std::vector<float> values(64, 0.5f), sent(64, 0.5f), own(64, -1.0f);
  std::vector<uint8_t> flags(64, 0);
  in->ValueCount = 64;
  in->Values = values.data();
  in->SentValues = sent.data();
  in->AutomationValues = own.data();
  in->ValueFlags = flags.data();
  in->ControllersValid = 1;
  in->AutomationPreset = -1;
  in->AutomationProgram = -1;
  in->OwnerTrack = 0;
  in->BlockSize = 512;
  for (auto& channel : in->ControllerValues)
    for (int16_t& v : channel) v = -1;
  GrowTrackTable(2 + params + controllers, false);
  TrackRecord& owner = Track(0);
  owner.Kind = 2;
  owner.Enabled = 1;
  owner.PluginIndex = 0;
  owner.InstanceIndex = 1;
  for (int a = 0; a < params + controllers; ++a) {
    const int t = 1 + a;
    TrackRecord& r = Track(t);
    r.Kind = 3;
    r.SubKind = 98;
    r.AutomationTarget = 2;
    r.Enabled = 1;
    r.PluginItem = static_cast<int16_t>(a < params ? 0 : 1);
    r.TrackParameter = static_cast<int16_t>(a < params ? a : (a - params) % 75);
    for (int b = 0; b < 8; ++b) GridRow(b)[t] = static_cast<int16_t>(129 + (b * 17 + a * 5) % 128);
  }
  SongHead.HighestUsedTrack = static_cast<int16_t>(params + controllers);
  SetBarLoopMapping(1, 88200, 0, 8, 0);
  const int32_t frames = 22050;
  std::vector<float> mix(static_cast<size_t>(frames) * 2);
  PluginRenderRequest r{};
  r.track = 0;
  r.mix = mix.data();
  r.frames = frames;
  r.layout = 1;
  r.leftGain = 32000.0f;
  r.rightGain = 32000.0f;
  r.ticks = 96;
  int bar = 0;
  for (auto _ : state) {
    ClearTrackEventQueue(0);
    for (int n = 0; n < 16; ++n) QueuePluginNoteFrames(36 + n, 100, n * frames / 16, 2000, 0);
    r.songBar = bar;
    r.row = bar;
    r.firstTick = 0;
    MarkEffectCurvesDirty();
    RenderPluginBlock(in, r);
    bar = (bar + 1) % 8;
    benchmark::ClobberMemory();
  }
  ReleaseHeldNotes(in);
  SetBarLoopMapping(0, 0, 0, 0, 0);
  in->Values = in->SentValues = in->AutomationValues = nullptr;
  in->ValueFlags = nullptr;
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AutomatedInstrumentBuffer)->Args({0, 0})->Args({1, 0})->Args({8, 0})->Args({8, 8})->Args({32, 16});

// One buffer of a plug-in effect on an effect track (a plug-in that does nothing): the chain's
// buffer scaled in, run in calls of its block size, wet and dry mixed by a level that changes at
// every one of the buffer's 96 steps (so every step ramps).
void BM_PluginEffectBuffer(benchmark::State& state) {
  Fixture f(1);
  PluginInstance* in = &PluginTable[0].Instances[1];
  in->Effect->numInputs = 2;
  in->BlockSize = 512;
  in->OwnerTrack = 0;
  GrowTrackTable(2, false);
  TrackRecord& fx = Track(0);
  fx.Kind = 3;
  fx.SubKind = 99;
  fx.Enabled = 1;
  fx.PluginIndex = 0;
  fx.InstanceIndex = 1;
  const int32_t frames = 22050;
  std::vector<float> buffer(static_cast<size_t>(frames) * 2, 1000.0f);
  std::vector<float> levels(384);
  for (int i = 0; i < 384; ++i) levels[static_cast<size_t>(i)] = static_cast<float>((i * 37) % 128);
  int32_t position = 0;
  for (auto _ : state) {
    ApplyPluginEffect(0, buffer.data(), levels.data(), -1, frames, 96, 96 * (position % 4), 0);
    ++position;
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PluginEffectBuffer);

}  // namespace

// One buffer of the preview instrument (the "Preview" thread's render of a preset audition) around
// a plug-in that does nothing: note slots against held keys, calls of the block size, outputs
// into 16-bit frames. Arguments: sounding slots, output pairs played.
void BM_PreviewInstrumentBuffer(benchmark::State& state) {
  Fixture f(1);
  PluginTable[0].Kind = PluginKindVstInstrument;
  PluginInstance* in = &PluginTable[0].Instances[1];
  const int pairs = static_cast<int>(state.range(1));
  in->Effect->numOutputs = 2 * pairs;
  in->BlockSize = 512;
  in->OwnerTrack = -1;
  PreviewInstance = {0, 1, 0};
  PreviewNoteTimeout.store(0);
  for (int n = 0; n < static_cast<int>(state.range(0)); ++n) {
    PreviewNoteSlots[n * 3].Velocity.store(100);
    PreviewNoteSlots[n * 3].State.store(1);
  }
  // The preview track plays every output pair.
  Track(0).Kind = 2;
  Track(0).Enabled = 1;
  Track(0).PluginOutputs = static_cast<int16_t>(pairs - 1);
  PresetAuditionTrack.store(0);
  const int32_t frames = 2048;
  std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2);
  for (auto _ : state) {
    RenderPreviewInstrument(buffer.data(), frames);
    benchmark::ClobberMemory();
  }
  PresetAuditionTrack.store(-1);
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreviewInstrumentBuffer)->Args({0, 1})->Args({8, 1})->Args({8, 4});
