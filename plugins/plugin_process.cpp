// Guarded processing calls into plug-in code.
#include "plugins/plugin_process.h"

#include <atomic>
#include <cstdio>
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
  return in && in->Effect && !PluginFaulted(in) && __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) == InstanceLive;
}

// A fault inside the plug-in: one report, the plug-in disabled for the next start, silence from
// now on. The report is the program's exception report, which names the plug-in.
bool Guarded(PluginInstance* in, GuardedCall fn, ProcessCall* call) { return RunPluginGuarded(in, fn, call); }

thread_local int t_guardDepth = 0;

// The libraries whose plug-in faulted in this session, so that a reload of the table keeps them
// bypassed. Written from any thread without allocating.
constexpr int kFaultedMax = 64;
char g_faultedPaths[kFaultedMax][PluginPathSize];
std::atomic<int> g_faultedCount{0};

void RememberFaulted(PluginInfo* info) {
  if (__atomic_exchange_n(&info->Faulted, static_cast<int16_t>(1), __ATOMIC_ACQ_REL)) return;
  const char* key = PluginFaultKey(info);
  if (PluginPathFaulted(key)) return;
  const int slot = g_faultedCount.load();
  if (slot >= kFaultedMax) return;
  std::snprintf(g_faultedPaths[slot], PluginPathSize, "%s", key);
  g_faultedPaths[slot][PluginPathSize - 1] = '\0';
  g_faultedCount.store(slot + 1);
}

}  // namespace

const char* PluginFaultKey(const PluginInfo* info) {
  if (!info) return "";
  return info->Kind == PluginKindDirectX ? info->ClsidText : info->DllPath;
}

uint32_t CallPluginStep(GuardedCall fn, void* arg) {
  ++t_guardDepth;
  const uint32_t code = CallGuarded(fn, arg);
  --t_guardDepth;
  return code;
}

bool InsidePluginGuard() { return t_guardDepth > 0; }

bool PluginFaulted(const PluginInstance* in) {
  return in && (__atomic_load_n(&in->FaultReported, __ATOMIC_ACQUIRE) ||
                (in->Owner && __atomic_load_n(&in->Owner->Faulted, __ATOMIC_ACQUIRE)));
}

bool PluginPathFaulted(const char* dllPath) {
  if (!dllPath) return false;
  const int n = g_faultedCount.load();
  for (int i = 0; i < n; ++i)
    if (std::strncmp(g_faultedPaths[i], dllPath, PluginPathSize) == 0) return true;
  return false;
}

int FaultedPluginCount() { return g_faultedCount.load(); }

void ForgetPluginFaults() { g_faultedCount.store(0); }

bool RunPluginGuarded(PluginInstance* in, GuardedCall fn, void* arg) {
  if (!in || PluginFaulted(in)) return false;
  LockPluginInstance(in);
  ++t_guardDepth;
  const uint32_t code = CallGuarded(fn, arg);
  --t_guardDepth;
  if (code != 0) {
    __atomic_store_n(&in->FaultReported, static_cast<int16_t>(1), __ATOMIC_RELEASE);
    if (in->Owner) RememberFaulted(in->Owner);
  }
  // The report names the plug-in: it is built before the lock clears the name, and shown after
  // the lock is given back, so that a dialog on this thread holds no plug-in.
  char name[ActivePluginNameSize];
  if (code != 0) std::memcpy(name, ActivePluginName, sizeof name);
  UnlockPluginInstance(in);
  if (code != 0) {
    if (in->Owner) WritePluginException(PluginFaultKey(in->Owner), 1);
    std::memcpy(ActivePluginName, name, sizeof name);
    ReportContainedException("in plugin handler", 'E', code);
    ActivePluginName[0] = '\0';
  }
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
