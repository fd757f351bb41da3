// 24 held notes of a patch through the whole plug-in, loaded natively through the host core (its
// library loader and its guarded event and processing calls), against Debian's amsynth in the
// same host with the same notes and block size: CPU time of one core.
//
// BM_OrielOverAmsynth runs both in one run, interleaved, and prints orielsynth's CPU time over
// amsynth's (cpu_ratio; goal 0.25 or less with the default program); the same for the factory
// preset that costs orielsynth the most, found by timing every preset of instrument/factory
// (BM_OrielCostliest...). ORIEL_VST and AMSYNTH_VST override the libraries, ORIEL_FACTORY the
// preset folder.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "plugins/host_platform.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_table.h"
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

std::string FactoryFolder() {
  const char* e = std::getenv("ORIEL_FACTORY");
  return e ? e : CORVINA_SOURCE_DIR "/instrument/factory";
}

// The program chunk of a preset file (a chunk program: its size at byte 56, the chunk after it).
std::vector<char> PresetChunk(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 60 || std::memcmp(file.data() + 8, "FPCh", 4) != 0) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(file.data() + 56);
  const size_t size = (size_t(b[0]) << 24) | (size_t(b[1]) << 16) | (size_t(b[2]) << 8) | b[3];
  if (size > file.size() - 60) return {};
  return std::vector<char>(file.begin() + 60, file.begin() + 60 + static_cast<std::ptrdiff_t>(size));
}

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return static_cast<intptr_t>(kRate);
    case audioMasterGetBlockSize: return kBlock;
    default: return 0;
  }
}

// A plug-in started with the call order of a host, a preset file's program set (none: the one it
// starts with), with 24 notes held.
class HeldChord {
 public:
  explicit HeldChord(const std::string& path, const std::string& preset = "")
      : info_(new PluginInfo()), left_(kBlock), right_(kBlock) {
    library_ = LoadLibraryWrapper(path.c_str());
    if (!library_) {
      error_ = "cannot load " + path;
      return;
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(FindLibraryEntry(library_, "VSTPluginMain"));
    if (!entry) entry = reinterpret_cast<VstPluginMainProc>(FindLibraryEntry(library_, "main"));
    AEffect* effect = entry ? entry(HostCallback) : nullptr;
    if (!effect || effect->magic != kEffectMagic || !effect->processReplacing) {
      error_ = "no plug-in in " + path;
      return;
    }
    instance_.Owner = info_.get();
    instance_.Effect = effect;
    instance_.Library = library_;
    instance_.SampleRate = kRate;
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
    Dispatch(effSetBlockSize, 0, kBlock);
    Dispatch(effMainsChanged, 0, 1);
    // A preset is set into the running plug-in, as a host loads one.
    if (!preset.empty()) {
      std::vector<char> chunk = PresetChunk(preset);
      if (chunk.empty() || Dispatch(effSetChunk, 1, static_cast<intptr_t>(chunk.size()), chunk.data()) <= 0) {
        error_ = "cannot set " + preset;
        return;
      }
    }
    instance_.State = InstanceLive;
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
    SendPluginEvents(&instance_, list);
    for (int b = 0; b < 20; ++b) Block();  // past every attack
  }
  ~HeldChord() {
    if (instance_.Effect) {
      Dispatch(effMainsChanged, 0, 0);
      Dispatch(effClose);
    }
    if (library_) FreeLibraryWrapper(library_);
  }
  HeldChord(const HeldChord&) = delete;
  HeldChord& operator=(const HeldChord&) = delete;
  bool ok() const { return instance_.State == InstanceLive; }
  const std::string& error() const { return error_; }
  void Block() {
    float* outs[2] = {left_.data(), right_.data()};
    ProcessPluginBlock(&instance_, nullptr, outs, kBlock);
    benchmark::DoNotOptimize(left_.data());
  }
  float Peak() const {
    float p = 0;
    for (float x : left_) p = std::max(p, std::abs(x));
    return p;
  }

 private:
  intptr_t Dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return instance_.Effect->dispatcher(instance_.Effect, op, index, value, ptr, opt);
  }
  std::unique_ptr<PluginInfo> info_;
  PluginInstance instance_{};
  void* library_ = nullptr;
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

// The factory preset that costs orielsynth the most CPU for the held chord (timed once, the
// fastest of three short runs of each).
const std::string& CostliestPreset() {
  static std::string found;
  static bool searched = false;
  if (searched) return found;
  searched = true;
  std::vector<std::string> presets;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(FactoryFolder(), error))
    if (entry.path().extension() == ".fxp") presets.push_back(entry.path().string());
  std::sort(presets.begin(), presets.end());
  double most = 0;
  for (const std::string& p : presets) {
    HeldChord chord(OrielPath(), p);
    if (!chord.ok()) continue;
    double best = 1e9;
    for (int r = 0; r < 3; ++r) best = std::min(best, Measure(chord, 8));
    std::fprintf(stderr, "%s: %.1f us a block, peak %.3f\n", p.c_str(), best * 1e6 / 8, chord.Peak());
    if (best > most) {
      most = best;
      found = p;
    }
  }
  return found;
}

// Both in one run, interleaved in rounds so that a loaded machine weighs on each alike; the
// ratio is orielsynth's CPU time over amsynth's (goal with the default program: 0.25 or less).
// Amsynth plays its default program throughout.
void OrielOverAmsynth(benchmark::State& state, const std::string& preset) {
  HeldChord oriel(OrielPath(), preset);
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
  if (!preset.empty()) state.SetLabel(std::filesystem::path(preset).filename().string());
}

void BM_OrielOverAmsynth(benchmark::State& state) { OrielOverAmsynth(state, ""); }
BENCHMARK(BM_OrielOverAmsynth)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_OrielCostliestProgramOverAmsynth(benchmark::State& state) {
  const std::string& preset = CostliestPreset();
  if (preset.empty()) {
    state.SkipWithError(("no factory preset in " + FactoryFolder()).c_str());
    return;
  }
  OrielOverAmsynth(state, preset);
}
BENCHMARK(BM_OrielCostliestProgramOverAmsynth)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
