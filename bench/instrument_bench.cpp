// Cost of the instrument's oscillators at 44.1 kHz, per output sample.
//
// The instrument's goal is 24 sounding voices at 40 times real time on one core, about 1 ms of
// CPU per voice-second, that is about 22.7 ns per voice per sample at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <vector>

#include "instrument/oscillator_module.h"
#include "instrument/support_utils.h"
#include "instrument/tuning_module.h"

namespace {

const float kRate = 44100.0f;
const int kBlock = 64;  // samples per render call, as a host's block is split into slices

class BenchOwner : public ModuleOwner {
 public:
  ModuleGroup* GetChannelEngine(int32_t) override { return &engine; }
  const TuningTable* GetTuningTable() const override { return &tuning; }
  ModuleGroup engine;
  TuningTable tuning;
};

// One voice's oscillator pair with moving control inputs (a slow vibrato and symmetry sweep).
struct VoiceOscillators {
  VoiceOscillators() : amplitude(kBlock / 8, 0.8f), pitch(kBlock / 8), symmetry(kBlock / 8), out(kBlock) {
    for (int i = 0; i < 2; ++i) {
      oscillators[i].DefineParameters(&oscillatorSlots[i]);
      oscillators[i].SetModuleSampleRate(kRate);
      tunings[i].DefineParameters(&tuningSlots[i]);
      tunings[i].SetOwner(&owner);
      tunings[i].SetModuleSampleRate(kRate);
      tunings[i].AttachOscillator(&oscillators[i], amplitude.data(), pitch.data(), symmetry.data());
      tunings[i].SetModuleOutput(0, 0, out.data());
      tunings[i].SetModuleOutput(0, 1, out.data());
    }
    oscillators[0].SetParamValue(0, OscillatorModule::kWave1, 2);  // Sawtooth
    oscillators[1].SetParamValue(0, OscillatorModule::kWave1, 3);  // Square1
    tunings[0].StartModuleNote(0, 57, 100, 0, 0);
    tunings[1].StartModuleNote(0, 64, 100, 0, 0);
  }

  void NextControls(int block) {
    for (size_t i = 0; i < pitch.size(); ++i) {
      pitch[i] = 0.002f * static_cast<float>((block + i) % 16) - 0.016f;
      symmetry[i] = 0.8f + 0.025f * static_cast<float>((block + i) % 16);
    }
  }

  BenchOwner owner;
  ParamSetSlot oscillatorSlots[2];
  ParamSetSlot tuningSlots[2];
  OscillatorModule oscillators[2];
  TuningModule tunings[2];
  std::vector<float> amplitude, pitch, symmetry, out;
};

// Time per output sample (shown with its unit, e.g. "2.7ns"); divide by 22.7 ns for the share of
// a voice's budget.
void Report(benchmark::State& state, int64_t samples) {
  state.SetItemsProcessed(samples);
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One oscillator of one voice.
void BM_OneOscillator(benchmark::State& state) {
  VoiceOscillators v;
  int64_t samples = 0;
  int block = 0;
  for (auto _ : state) {
    v.NextControls(block++);
    v.tunings[0].RenderSingle(kBlock);
    benchmark::DoNotOptimize(v.out.data());
    benchmark::ClobberMemory();
    samples += kBlock;
  }
  Report(state, samples);
}
BENCHMARK(BM_OneOscillator);

// A voice's two oscillators; the second with its five spread copies when the argument is 1.
void BM_VoiceTwoOscillators(benchmark::State& state) {
  VoiceOscillators v;
  const bool spread = state.range(0) != 0;
  int64_t samples = 0;
  int block = 0;
  for (auto _ : state) {
    v.NextControls(block++);
    v.tunings[0].RenderSingle(kBlock);
    if (spread)
      v.tunings[1].RenderSpread(kBlock, 10.0f);
    else
      v.tunings[1].RenderSingle(kBlock);
    benchmark::DoNotOptimize(v.out.data());
    benchmark::ClobberMemory();
    samples += kBlock;
  }
  Report(state, samples);
}
BENCHMARK(BM_VoiceTwoOscillators)->Arg(0)->Arg(1);

// A parameter change: 21 composed tables recomputed.
void BM_ComposeOscillatorTables(benchmark::State& state) {
  VoiceOscillators v;
  int32_t balance = 0;
  for (auto _ : state) {
    v.oscillators[0].SetParamValue(0, OscillatorModule::kBalance, balance);
    balance = (balance + 7) % 101;
  }
}
BENCHMARK(BM_ComposeOscillatorTables);

// Building a bank for a new rate (done once per rate in use).
void BM_BuildWavetableBank(benchmark::State& state) {
  for (auto _ : state) {
    auto bank = std::make_unique<WavetableBank>(48000.0f);
    benchmark::DoNotOptimize(bank.get());
  }
}
BENCHMARK(BM_BuildWavetableBank)->Unit(benchmark::kMillisecond);

}  // namespace
