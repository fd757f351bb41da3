// 24 held notes of a typical patch through the whole plug-in, loaded as a host loads it, against
// Debian's amsynth in the same host with the same notes and block size: CPU time of one core.
//
// Goal: at most half of amsynth's CPU for the same 24 voices (amsynth runs about 20 times real
// time here, so at least 40 times real time). ORIEL_VST and AMSYNTH_VST override the libraries.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vst2/vst2.h"

namespace {

const float kRate = 44100.0f;
const int kBlock = 512;
const int kVoices = 24;

std::string BesideThisProgram(const char* relative) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return relative;
  self[n] = 0;
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/" + relative;
}

std::string OrielPath() {
  const char* e = std::getenv("ORIEL_VST");
  return e ? e : BesideThisProgram("../bin/vst/orielsynth.so");
}

std::string AmsynthPath() {
  const char* e = std::getenv("AMSYNTH_VST");
  return e ? e : "/usr/lib/vst/amsynth_vst.so";
}

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return static_cast<intptr_t>(kRate);
    case audioMasterGetBlockSize: return kBlock;
    default: return 0;
  }
}

// A plug-in started with the call order of a host, with 24 notes held.
class HeldChord {
 public:
  explicit HeldChord(const std::string& path) : left_(kBlock), right_(kBlock) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      error_ = dlerror();
      return;
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "VSTPluginMain"));
    if (!entry) entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "main"));
    effect_ = entry ? entry(HostCallback) : nullptr;
    if (!effect_ || effect_->magic != kEffectMagic || !effect_->processReplacing) {
      error_ = "no plug-in in " + path;
      effect_ = nullptr;
      return;
    }
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
    Dispatch(effSetBlockSize, 0, kBlock);
    Dispatch(effMainsChanged, 0, 1);
    std::vector<VstMidiEvent> notes(kVoices);
    std::vector<char> storage(sizeof(VstEvents) + kVoices * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = kVoices;
    for (int k = 0; k < kVoices; ++k) {
      notes[k] = VstMidiEvent{};
      notes[k].type = kVstMidiType;
      notes[k].byteSize = sizeof(VstMidiEvent);
      notes[k].midiData[0] = static_cast<char>(0x90);
      notes[k].midiData[1] = static_cast<char>(36 + 2 * k);  // a spread chord over four octaves
      notes[k].midiData[2] = 100;
      EventAt(*list, k) = reinterpret_cast<VstEvent*>(&notes[k]);
    }
    Dispatch(effProcessEvents, 0, 0, list);
    for (int b = 0; b < 20; ++b) Block();  // past every attack
  }
  bool ok() const { return effect_ != nullptr; }
  const std::string& error() const { return error_; }
  void Block() {
    float* outs[2] = {left_.data(), right_.data()};
    effect_->processReplacing(effect_, nullptr, outs, kBlock);
    benchmark::DoNotOptimize(left_.data());
  }
  float Peak() const {
    float p = 0;
    for (float x : left_) p = std::max(p, std::abs(x));
    return p;
  }

 private:
  intptr_t Dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return effect_->dispatcher(effect_, op, index, value, ptr, opt);
  }
  AEffect* effect_ = nullptr;
  std::string error_;
  std::vector<float> left_, right_;
};

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// CPU seconds for n blocks.
double Measure(HeldChord& chord, int blocks) {
  const double start = ThreadSeconds();
  for (int b = 0; b < blocks; ++b) chord.Block();
  return ThreadSeconds() - start;
}

void Report(benchmark::State& state, double seconds, int blocks) {
  const double audio = blocks * static_cast<double>(kBlock) / kRate;
  state.counters["x_realtime"] = audio / seconds;
  state.counters["ns_per_voice_sample"] = seconds * 1e9 / (blocks * double(kBlock) * kVoices);
}

void BM_OrielTwentyFourVoices(benchmark::State& state) {
  HeldChord chord(OrielPath());
  if (!chord.ok()) {
    state.SkipWithError(chord.error().c_str());
    return;
  }
  double seconds = 0;
  int blocks = 0;
  for (auto _ : state) {
    seconds += Measure(chord, 8);
    blocks += 8;
  }
  Report(state, seconds, blocks);
  state.counters["peak"] = chord.Peak();
}
BENCHMARK(BM_OrielTwentyFourVoices)->Unit(benchmark::kMicrosecond);

void BM_AmsynthTwentyFourVoices(benchmark::State& state) {
  HeldChord chord(AmsynthPath());
  if (!chord.ok()) {
    state.SkipWithError(chord.error().c_str());
    return;
  }
  double seconds = 0;
  int blocks = 0;
  for (auto _ : state) {
    seconds += Measure(chord, 8);
    blocks += 8;
  }
  Report(state, seconds, blocks);
  state.counters["peak"] = chord.Peak();
}
BENCHMARK(BM_AmsynthTwentyFourVoices)->Unit(benchmark::kMicrosecond);

// Both in one run, interleaved in rounds so that a loaded machine weighs on each alike; the
// ratio is orielsynth's CPU time over amsynth's (goal: 0.5 or less).
void BM_OrielOverAmsynth(benchmark::State& state) {
  HeldChord oriel(OrielPath());
  HeldChord amsynth(AmsynthPath());
  if (!oriel.ok() || !amsynth.ok()) {
    state.SkipWithError((oriel.error() + " " + amsynth.error()).c_str());
    return;
  }
  double a = 0, b = 0;
  int blocks = 0;
  for (auto _ : state) {
    a += Measure(oriel, 8);
    b += Measure(amsynth, 8);
    blocks += 8;
  }
  state.counters["cpu_ratio"] = a / b;
  state.counters["oriel_x_realtime"] = blocks * double(kBlock) / kRate / a;
  state.counters["amsynth_x_realtime"] = blocks * double(kBlock) / kRate / b;
}
BENCHMARK(BM_OrielOverAmsynth)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
