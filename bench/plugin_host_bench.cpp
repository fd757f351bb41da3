// The host's own cost around plug-in calls on the audio path: the host callback's time request
// (instance lookup and the time information from the tempo map) and one guarded processing call
// around a plug-in that does nothing, both with a table of many loaded plug-ins; and one mix
// buffer of an instrument around such a plug-in: notes queued, events ordered and sent in calls of
// its block size, outputs mixed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/heaps.h"
#include "core/profile_store.h"
#include "core/song_model.h"
#include "core/transport.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"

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

}  // namespace
