// A tiny native VST 2 plug-in for testing the probe host itself: a one-output sine generator
// that misbehaves on request. VSTPROBE_FAULT in the environment picks the fault:
//   (unset)          behaves; its effect name spells out what the host callback answered
//   null-effect      the entry point returns no AEffect
//   bad-magic        the AEffect carries the wrong magic
//   crash-in-open    effOpen dereferences a null pointer
//   hang-in-process  processReplacing never returns
//   overrun-pin      effGetOutputProperties writes past the end of a VstPinProperties
//   heap-overflow    effOpen copies past the end of a heap block
// It is built without sanitizers, as the plug-ins of other vendors are.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "vst2/vst2.h"

namespace {

struct FaultPlugin {
  AEffect effect;
  audioMasterCallback host;
  const char* fault;
  double phase;
  char hostSummary[kVstMaxEffectNameLen * 4];
};

bool fault_is(const FaultPlugin* p, const char* name) { return std::strcmp(p->fault, name) == 0; }

FaultPlugin* self(AEffect* e) { return static_cast<FaultPlugin*>(e->object); }

// Asks the host what a plug-in usually asks and keeps the answers as one line of text.
void summarize_host(FaultPlugin* p) {
  AEffect* e = &p->effect;
  char vendor[kVstMaxVendorStrLen] = {};
  char product[kVstMaxProductStrLen] = {};
  char canDo[] = "sendVstMidiEvent";
  char cannotDo[] = "openCloseAnyThing";
  p->host(e, audioMasterGetVendorString, 0, 0, vendor, 0.0f);
  p->host(e, audioMasterGetProductString, 0, 0, product, 0.0f);
  const intptr_t vendorVersion = p->host(e, audioMasterGetVendorVersion, 0, 0, nullptr, 0.0f);
  const intptr_t rate = p->host(e, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
  const intptr_t block = p->host(e, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
  const intptr_t yes = p->host(e, audioMasterCanDo, 0, 0, canDo, 0.0f);
  const intptr_t no = p->host(e, audioMasterCanDo, 0, 0, cannotDo, 0.0f);
  const intptr_t id = p->host(e, audioMasterCurrentId, 0, 0, nullptr, 0.0f);
  const VstTimeInfo* t = reinterpret_cast<const VstTimeInfo*>(
      p->host(e, audioMasterGetTime, 0, kVstTempoValid | kVstPpqPosValid, nullptr, 0.0f));
  const bool timeOk = t && (t->flags & kVstTempoValid) && (t->flags & kVstPpqPosValid);
  // A summary longer than its room is cut.
  const int n = std::snprintf(
      p->hostSummary, sizeof p->hostSummary, "%s|%s|%ld|%ld|%ld|%ld%ld|%s|%.0f|%d/%d",
      vendor, product, static_cast<long>(vendorVersion), static_cast<long>(rate),
      static_cast<long>(block), static_cast<long>(yes), static_cast<long>(no),
      id == e->uniqueID ? "id" : "no-id", timeOk ? t->tempo : -1.0, t ? t->timeSigNumerator : 0,
      t ? t->timeSigDenominator : 0);
  if (n < 0) p->hostSummary[0] = 0;
}

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t /*index*/, intptr_t /*value*/, void* ptr,
                  float /*opt*/) {
  FaultPlugin* p = self(e);
  switch (opcode) {
    case effOpen:
      if (fault_is(p, "crash-in-open")) {
        // A null pointer the compiler cannot see, so the fault is a real SIGSEGV.
        const volatile int* nowhere =
            reinterpret_cast<const volatile int*>(std::getenv("VSTPROBE_NOWHERE"));
        return *nowhere;
      }
      if (fault_is(p, "heap-overflow")) {
        // Built without instrumentation like any outside plug-in: only the allocator and the
        // intercepted library calls of a sanitizer build can see this.
        static volatile size_t blockSize = 16;
        static volatile size_t copySize = 32;
        const size_t have = blockSize;
        char* block = static_cast<char*>(std::malloc(have));
        std::memset(block, 1, have);
        char copy[32];
        std::memcpy(copy, block, copySize);
        std::free(block);
        return copy[0];
      }
      return 0;
    case effClose:
      delete p;
      return 0;
    case effSetBlockSize:
      summarize_host(p);
      return 0;
    case effGetEffectName:
      std::snprintf(static_cast<char*>(ptr), sizeof p->hostSummary, "%s", p->hostSummary);
      return 1;
    case effGetVendorString:
    case effGetProductString:
      std::snprintf(static_cast<char*>(ptr), kVstMaxVendorStrLen, "probe fault");
      return 1;
    case effGetVendorVersion:
      return 7;
    case effGetPlugCategory:
      return kPlugCategGenerator;
    case effGetParamName:
      std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, "Level");
      return 0;
    case effGetOutputProperties:
      if (fault_is(p, "overrun-pin")) {
        std::memset(ptr, 'x', sizeof(VstPinProperties) + 8);
        return 1;
      }
      return 0;
    case effGetVstVersion:
      return 2400;
    default:
      return 0;
  }
}

void process_replacing(AEffect* e, float** /*inputs*/, float** outputs, int32_t frames) {
  FaultPlugin* p = self(e);
  if (fault_is(p, "hang-in-process")) {
    for (;;) pause();
  }
  for (int32_t i = 0; i < frames; ++i) {
    p->phase += 0.0625;
    outputs[0][i] = (p->phase - static_cast<int>(p->phase)) - 0.5f;
  }
}

void set_parameter(AEffect*, int32_t, float) {}
float get_parameter(AEffect*, int32_t) { return 0.5f; }

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
  // Hosts are asked their version before any AEffect exists, as many plug-ins do.
  if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) < 2400) return nullptr;
  const char* fault = std::getenv("VSTPROBE_FAULT");
  static const char kNone[] = "";
  FaultPlugin* p = new FaultPlugin();
  p->host = host;
  p->fault = fault ? fault : kNone;
  if (fault_is(p, "null-effect")) {
    delete p;
    return nullptr;
  }
  AEffect& e = p->effect;
  e.magic = fault_is(p, "bad-magic") ? 0x58585858 : kEffectMagic;
  e.dispatcher = dispatch;
  e.setParameter = set_parameter;
  e.getParameter = get_parameter;
  e.numPrograms = 1;
  e.numParams = 1;
  e.numInputs = 0;
  e.numOutputs = 1;
  e.flags = effFlagsCanReplacing;
  e.object = p;
  e.uniqueID = 0x50724674;  // 'PrFt'
  e.version = 7;
  e.processReplacing = process_replacing;
  return &e;
}
