// The test plug-ins of the host: one small VST 2 plug-in built into several libraries, each with
// its own behaviour chosen by TEST_PLUGIN_VARIANT at build time:
//   1 effect        2 inputs, 2 outputs, a gain; answers category 0 as most effects do
//   2 synth4        an instrument with 4 output pairs and 4 named programs, programs as chunks
//   3 synthplain    an instrument with 1 output pair and no chunks
//   4 thrower       throws a C++ exception out of effOpen
//   5 faultopen     writes through a null pointer in effOpen
//   6 faultprocess  writes through a null pointer in processReplacing
//   7 slowidle      asks for idle calls and takes 3 s to return from effIdle and effEditIdle
//   8 faultlater    the effect, faulting in its Nth processing call and every later one: an access
//                   violation by default
//   9 faultlatersynth  the plain instrument, faulting the same way: a C++ exception by default
//  11 editsynth   synth4 without chunks and with a small editor of its own (a 300 x 150 view in
//                   the host's window; the environment's CORVINA_TEST_EDITOR_RECT gives the rectangle
//                   it reports: "null" none, else "top left bottom right"); its programs play at
//                   different levels (program k at 1 / (k + 1)) and each output pair at its own;
//                   parameter 107 set to w asks the host for an editor of w x w / 2
//  10 timerecorder   the plain instrument, asking the host for the time information in every
//                   processing call and keeping what it was told: 105 read back gives how many
//                   calls it kept (at most 64), 200 + 3 x i call i's position in quarter notes,
//                   201 + 3 x i its tempo, 202 + 3 x i the position of its bar's start
// The two late faulters are told when and how through parameters beyond their own (the host never
// sends those): 103 the call that faults first (1 every call; 40, or the environment's
// CORVINA_TEST_FAULT_AT, unless told), 104 the fault
// (0 a write through a null pointer, 1 a C++ exception); 103 read back gives the calls so far.
// Built for Windows (the sequencer's own tests under Wine) and natively (the host core's tests).
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "vst2/vst2.h"

#if defined(_WIN32)
#include <windows.h>
#define TEST_EXPORT extern "C" __declspec(dllexport)
static void SleepMs(unsigned ms) { Sleep(ms); }
#else
#include <sys/mman.h>
#include <unistd.h>
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))
static void SleepMs(unsigned ms) { usleep(ms * 1000); }
#endif

#ifndef TEST_PLUGIN_VARIANT
#error TEST_PLUGIN_VARIANT must be defined
#endif

namespace {

constexpr int kVariant = TEST_PLUGIN_VARIANT;
constexpr bool kSynth = kVariant == 2 || kVariant == 3 || kVariant == 9 || kVariant == 10 || kVariant == 11;
constexpr bool kEditor = kVariant == 11;
constexpr bool kRecordsTime = kVariant == 10;
constexpr int kTimesKept = 64;
constexpr bool kFaultsLater = kVariant == 8 || kVariant == 9;
constexpr int kOutputs = kVariant == 2 || kVariant == 11 ? 8 : 2;
constexpr int kInputs = kSynth ? 0 : 2;
constexpr int kPrograms = kVariant == 2 || kVariant == 11 ? 4 : 1;
constexpr int kParams = 2;

const char* VariantName() {
  switch (kVariant) {
    case 1: return "Corvina Test Effect";
    case 2: return "Corvina Test Synth 4";
    case 3: return "Corvina Test Synth Plain";
    case 4: return "Corvina Test Thrower";
    case 5: return "Corvina Test Fault Open";
    case 6: return "Corvina Test Fault Process";
    case 7: return "Corvina Test Slow Idle";
    case 8: return "Corvina Test Fault Later";
    case 9: return "Corvina Test Fault Later Synth";
    case 11: return "Corvina Test Edit Synth";
    default: return "Corvina Test Time Recorder";
  }
}

struct TestPlugin {
  AEffect effect;
  audioMasterCallback host;
  float params[kPrograms][kParams];
  int program;
  double phase;
  double rate;
  int note;        // -1 none
  int idleCalls;
  int editIdleCalls;
  int viaVstPluginMain;
  float velocity;
  char chunk[64];
  int processCalls;
  int faultAt;     // the first processing call that faults (counted from 1)
  int faultKind;   // 0 access violation, 1 C++ exception
  int timesKept;
  double times[kTimesKept][3];  // position in quarter notes, tempo, bar start
  ERect rect;
  void* view;  // the editor's window while it is open
  char names[kPrograms][kVstMaxProgNameLen];  // names the host gave the programs, empty none
};

// A program's name: the one the host gave it, else "Test Program %d".
void ProgramName(const TestPlugin* p, int program, char* out) {
  if (p->names[program][0])
    std::snprintf(out, kVstMaxProgNameLen, "%s", p->names[program]);
  else
    std::snprintf(out, kVstMaxProgNameLen, "Test Program %d", (program + 1) % 100);
}

TestPlugin* Self(AEffect* e) { return static_cast<TestPlugin*>(e->object); }
AEffect* CreatePlugin(audioMasterCallback host);

// A null pointer the compiler cannot see, so that the fault is a real access violation.
volatile int* volatile g_nowhere = nullptr;

intptr_t Dispatch(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  TestPlugin* p = Self(e);
  switch (opcode) {
    case effOpen:
      if (kVariant == 4) throw std::runtime_error("test plug-in refuses to open");
      if (kVariant == 5) *g_nowhere = 1;
      return 0;
    case effClose:
      delete p;
      return 0;
    case effSetProgram:
      if (value >= 0 && value < kPrograms) p->program = static_cast<int>(value);
      return 0;
    case effGetProgram:
      return p->program;
    case effGetProgramName:
      ProgramName(p, p->program, static_cast<char*>(ptr));
      return 0;
    case effSetProgramName:
      std::snprintf(p->names[p->program], kVstMaxProgNameLen, "%s", static_cast<const char*>(ptr));
      return 0;
    case effGetProgramNameIndexed:
      if (index < 0 || index >= kPrograms) return 0;
      ProgramName(p, index, static_cast<char*>(ptr));
      return 1;
    case effGetParamName:
      std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, index == 0 ? "Gain" : "Tone");
      return 0;
    case effSetSampleRate:
      p->rate = opt;
      return 0;
    case effGetChunk:
      if (!(e->flags & effFlagsProgramChunks)) return 0;
      std::snprintf(p->chunk, sizeof p->chunk, "TPCK %d %.4f %.4f", p->program, p->params[p->program][0],
                    p->params[p->program][1]);
      *static_cast<void**>(ptr) = p->chunk;
      return static_cast<intptr_t>(std::strlen(p->chunk) + 1);
    case effSetChunk:
      return 0;
    case effProcessEvents: {
      const VstEvents* events = static_cast<const VstEvents*>(ptr);
      for (int32_t i = 0; events && i < events->numEvents; ++i) {
        const VstEvent* ev = EventAt(*events, i);
        if (!ev || ev->type != kVstMidiType) continue;
        const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(ev);
        const int status = static_cast<unsigned char>(m->midiData[0]) & 0xF0;
        const int key = m->midiData[1] & 0x7F;
        const int vel = m->midiData[2] & 0x7F;
        if (status == 0x90 && vel > 0) {
          p->note = key;
          p->velocity = vel / 127.0f;
        } else if ((status == 0x80 || status == 0x90) && key == p->note) {
          p->note = -1;
        }
      }
      return 1;
    }
    case effGetPlugCategory:
      return kSynth ? kPlugCategSynth : kPlugCategUnknown;
    case effGetEffectName:
      std::snprintf(static_cast<char*>(ptr), kVstMaxEffectNameLen, "%s", VariantName());
      return 1;
    case effGetVendorString:
      std::snprintf(static_cast<char*>(ptr), kVstMaxVendorStrLen, "Corvina Test Kit");
      return 1;
    case effGetProductString:
      std::snprintf(static_cast<char*>(ptr), kVstMaxProductStrLen, "%s", VariantName());
      return 1;
    case effCanDo: {
      const char* what = static_cast<const char*>(ptr);
      if (kSynth && what && (!std::strcmp(what, "receiveVstEvents") || !std::strcmp(what, "receiveVstMidiEvent")))
        return 1;
      return -1;
    }
    case effIdle:
    case effEditIdle:
      if (opcode == effIdle)
        ++p->idleCalls;
      else
        ++p->editIdleCalls;
      if (kVariant == 7) SleepMs(3000);
      return 0;
    case effGetVstVersion:
      return 2400;
    case effEditGetRect: {
      if (!kEditor || !ptr) return 0;
      const char* env = std::getenv("CORVINA_TEST_EDITOR_RECT");
      if (env && !std::strcmp(env, "null")) {
        *static_cast<ERect**>(ptr) = nullptr;
        return 0;
      }
      int v[4] = {0, 0, 150, 300};
      if (env) std::sscanf(env, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
      p->rect = ERect{static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
                      static_cast<int16_t>(v[3])};
      *static_cast<ERect**>(ptr) = &p->rect;
      return 1;
    }
#if defined(_WIN32)
    case effEditOpen:
      if (!kEditor) return 0;
      p->view = CreateWindowExA(0, "STATIC", "Test Editor", WS_CHILD | WS_VISIBLE, 0, 0, 300, 150,
                                static_cast<HWND>(ptr), nullptr, nullptr, nullptr);
      return p->view ? 1 : 0;
    case effEditClose:
      if (p->view) DestroyWindow(static_cast<HWND>(p->view));
      p->view = nullptr;
      return 0;
#endif
    default:
      return 0;
  }
}

void ProcessReplacing(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  TestPlugin* p = Self(e);
  if (kVariant == 6) *g_nowhere = 2;
  if (kRecordsTime && p->host && p->timesKept < kTimesKept) {
    const intptr_t asked = kVstPpqPosValid | kVstTempoValid | kVstBarsValid;
    const VstTimeInfo* t =
        reinterpret_cast<const VstTimeInfo*>(p->host(e, audioMasterGetTime, 0, asked, nullptr, 0.0f));
    if (t) {
      double* kept = p->times[p->timesKept++];
      kept[0] = t->ppqPos;
      kept[1] = t->tempo;
      kept[2] = t->barStartPos;
    }
  }
  if (kFaultsLater && ++p->processCalls >= p->faultAt) {
    if (p->faultKind == 1) throw std::runtime_error("test plug-in fails in its processing");
    *g_nowhere = 3;
  }
  const float gain = p->params[p->program][0];
  // The edit synth plays its programs at their levels.
  const float level = kVariant == 11 ? 2.0f * gain : 1.0f;
  if (!kSynth) {
    for (int c = 0; c < kOutputs; ++c)
      for (int32_t i = 0; i < frames; ++i) outputs[c][i] = inputs[c % (kInputs > 0 ? kInputs : 1)][i] * 2.0f * gain;
    return;
  }
  const double rate = p->rate > 0 ? p->rate : 44100.0;
  const double freq = p->note >= 0 ? 440.0 * std::pow(2.0, (p->note - 69) / 12.0) : 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    float v = 0.0f;
    if (p->note >= 0) {
      v = static_cast<float>(std::sin(p->phase) * 0.5 * p->velocity) * level;
      p->phase += 2.0 * 3.14159265358979 * freq / rate;
    }
    // Each output pair plays the note an octave apart so that the pairs can be told apart.
    for (int c = 0; c < kOutputs; ++c) outputs[c][i] = v / static_cast<float>(1 + c / 2);
  }
}

void SetParameter(AEffect* e, int32_t index, float value) {
  TestPlugin* p = Self(e);
  if (index == 103) p->faultAt = static_cast<int>(value);
  if (index == 104) p->faultKind = static_cast<int>(value);
  if (index == 107 && p->host) p->host(e, audioMasterSizeWindow, static_cast<int>(value), static_cast<int>(value) / 2, nullptr, 0.0f);
  if (index >= 0 && index < kParams) {
    p->params[p->program][index] = value;
    // Reported back like a plug-in whose editor moved the control.
    if (p->host) p->host(e, audioMasterAutomate, index, 0, nullptr, value);
  }
}

// Beyond the parameters, the test plug-in tells what the host did with it: 100 the effIdle calls,
// 101 the effEditIdle calls, 102 1 when it was made through "VSTPluginMain".
float GetParameter(AEffect* e, int32_t index) {
  TestPlugin* p = Self(e);
  if (index == 100) return static_cast<float>(p->idleCalls);
  if (index == 101) return static_cast<float>(p->editIdleCalls);
  if (index == 102) return static_cast<float>(p->viaVstPluginMain);
  if (index == 103) return static_cast<float>(p->processCalls);
  if (index == 105) return static_cast<float>(p->timesKept);
  if (index >= 200 && index < 200 + 3 * kTimesKept)
    return static_cast<float>(p->times[(index - 200) / 3][(index - 200) % 3]);
  return index >= 0 && index < kParams ? p->params[p->program][index] : 0.0f;
}

#if !defined(_WIN32)
// The plain instrument allocates its AEffect short, as some plug-ins do: it ends right after
// processReplacing, on the edge of a page the process may not read. A host that reads a field
// behind it (processDoubleReplacing without its flag) faults at once.
AEffect* ShortEffect() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  char* second = static_cast<char*>(pages) + page;
  mprotect(second, page, PROT_NONE);
  const size_t used = offsetof(AEffect, processReplacing) + sizeof(void*);
  std::memset(second - used, 0, used);
  return reinterpret_cast<AEffect*>(second - used);
}
#endif

AEffect* CreatePlugin(audioMasterCallback host) {
  if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  TestPlugin* p = new TestPlugin();
  std::memset(&p->effect, 0, sizeof p->effect);
  p->host = host;
  p->note = -1;
  p->faultAt = 40;
  if (kFaultsLater && std::getenv("CORVINA_TEST_FAULT_AT")) p->faultAt = std::atoi(std::getenv("CORVINA_TEST_FAULT_AT"));
  p->faultKind = kVariant == 9 ? 1 : 0;
  for (int k = 0; k < kPrograms; ++k) {
    p->params[k][0] = kVariant == 11 ? 0.5f / static_cast<float>(k + 1) : 0.5f;
    p->params[k][1] = 0.25f;
  }
  AEffect& e = p->effect;
  e.magic = kEffectMagic;
  e.dispatcher = Dispatch;
  e.setParameter = SetParameter;
  e.getParameter = GetParameter;
  e.processReplacing = ProcessReplacing;
  e.numPrograms = kPrograms;
  e.numParams = kParams;
  e.numInputs = kInputs;
  e.numOutputs = kOutputs;
  e.flags = effFlagsCanReplacing | (kSynth ? effFlagsIsSynth : 0) | (kVariant == 2 ? effFlagsProgramChunks : 0) |
            (kEditor ? effFlagsHasEditor : 0);
  e.object = p;
  e.uniqueID = 0x43540000 | (kVariant << 8) | 'x';  // 'CT', the variant, 'x'
  e.version = 100 + kVariant;
  if (kVariant == 7) host(&e, audioMasterNeedIdle, 0, 0, nullptr, 0.0f);
#if !defined(_WIN32)
  if (kVariant == 3) {
    AEffect* small = ShortEffect();
    if (!small) return &e;
    std::memcpy(small, &e, offsetof(AEffect, processReplacing) + sizeof(void*));
    return small;
  }
#endif
  return &e;
}

}  // namespace

// The instrument with 4 output pairs exports only "main", as plug-ins of the first hosts did;
// the others export both entry points.
#if TEST_PLUGIN_VARIANT != 2
TEST_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) {
  AEffect* e = CreatePlugin(host);
  if (e) Self(e)->viaVstPluginMain = 1;
  return e;
}
#endif
TEST_EXPORT AEffect* TestPluginMain(audioMasterCallback host) { return CreatePlugin(host); }
