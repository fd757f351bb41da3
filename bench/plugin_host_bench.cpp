// The host's own cost around plug-in calls on the audio path: the host callback's time request
// (instance lookup and the time information from the tempo map) and one guarded processing call
// around a plug-in that does nothing, both with a table of many loaded plug-ins.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/heaps.h"
#include "core/profile_store.h"
#include "core/song_model.h"
#include "core/transport.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_process.h"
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

}  // namespace
