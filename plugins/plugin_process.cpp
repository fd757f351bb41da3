// Guarded processing calls into plug-in code.
#include "plugins/plugin_process.h"

#include <cstring>

#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "plugins/host_platform.h"
#include "plugins/vst_loader.h"

namespace {

struct ProcessCall {
  PluginInstance* instance;
  float** inputs;
  float** outputs;
  int32_t frames;
  VstEvents* events;
};

void RunProcess(void* arg) {
  ProcessCall* c = static_cast<ProcessCall*>(arg);
  AEffect* e = c->instance->Effect;
  ResetFloatingPoint();
  if (e->flags & effFlagsCanReplacing) {
    if (e->processReplacing) e->processReplacing(e, c->inputs, c->outputs, c->frames);
  } else if (e->process) {
    e->process(e, c->inputs, c->outputs, c->frames);
  }
  ResetFloatingPoint();
}

void RunEvents(void* arg) {
  ProcessCall* c = static_cast<ProcessCall*>(arg);
  DispatchPlugin(c->instance, effProcessEvents, 0, 0, c->events, 0.0f);
}

bool Usable(const PluginInstance* in) {
  return in && in->Effect && !in->FaultReported && __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) == InstanceLive;
}

// A fault inside the plug-in: one report, the plug-in disabled for the next start, silence from
// now on. The report is the program's exception report, which names the plug-in.
bool Guarded(PluginInstance* in, GuardedCall fn, ProcessCall* call) { return RunPluginGuarded(in, fn, call); }

}  // namespace

bool RunPluginGuarded(PluginInstance* in, GuardedCall fn, void* arg) {
  LockPluginInstance(in);
  const uint32_t code = CallGuarded(fn, arg);
  if (code != 0) {
    in->FaultReported = 1;
    ReportException("in plugin handler", 0, 'E', code);
    if (in->Owner) WritePluginException(in->Owner->DllPath, 1);
  }
  UnlockPluginInstance(in);
  return code == 0;
}

bool ProcessPluginBlock(PluginInstance* in, float** inputs, float** outputs, int32_t frames) {
  if (!outputs || frames <= 0) return false;
  if (in && in->Effect)
    for (int32_t c = 0; c < in->Effect->numOutputs; ++c)
      if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
  if (!Usable(in)) return false;
  ProcessCall call{in, inputs, outputs, frames, nullptr};
  if (!Guarded(in, RunProcess, &call)) {
    for (int32_t c = 0; c < in->Effect->numOutputs; ++c)
      if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
    return false;
  }
  in->SamplePosition += frames;
  return true;
}

bool SendPluginEvents(PluginInstance* in, VstEvents* events) {
  if (!Usable(in) || !events) return false;
  ProcessCall call{in, nullptr, nullptr, 0, events};
  return Guarded(in, RunEvents, &call);
}
