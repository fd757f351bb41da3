// One processing call into a plug-in, guarded: a plug-in that faults inside its processing is
// reported once, disabled in "Plugin Exceptions" and from then on gives silence, while the song
// and every other plug-in go on playing.
#pragma once

#include <cstdint>

#include "base/exception_guard.h"
#include "plugins/plugin_table.h"

// Runs fn(arg) inside the plug-in under its busy lock and the exception guard; a fault is reported
// once, marks the instance and its plug-in faulted (no further calls reach any of its instances in
// this session, and the tracks that play it are switched off at the next idle pass), and disables
// the plug-in for the next start. The report leaves the song playing. False after a fault, or
// at once for a plug-in that faulted before.
bool RunPluginGuarded(PluginInstance* instance, GuardedCall fn, void* arg);

// Runs fn(arg) under the exception guard as a step of its own (a load, an unload, the scan): the
// calls into plug-ins inside it are made directly, and a fault ends the whole step, which handles
// it. The guard's code, 0 when the step returned.
uint32_t CallPluginStep(GuardedCall fn, void* arg);
// True while this thread is inside CallPluginStep or RunPluginGuarded: a call into a plug-in is
// then made directly.
bool InsidePluginGuard();

// True when the instance or its plug-in faulted in this session.
bool PluginFaulted(const PluginInstance* instance);
// The key a plug-in's faults are kept under: a VST plug-in's library path, a DirectX plug-in's
// class identifier (one server may hold several plug-ins).
const char* PluginFaultKey(const PluginInfo* info);
// True when the plug-in of this library faulted in this session (kept across reloads of the table).
bool PluginPathFaulted(const char* dllPath);
// How many plug-ins faulted in this session.
int FaultedPluginCount();
// Forgets the faults of this session (tests).
void ForgetPluginFaults();

// Renders frames into outputs (numOutputs channels) from inputs (numInputs channels); the
// outputs are cleared first. False when the plug-in is disabled, not live or faulted now.
bool ProcessPluginBlock(PluginInstance* instance, float** inputs, float** outputs, int32_t frames);
// Hands the plug-in a list of events before its next block (guarded the same way).
bool SendPluginEvents(PluginInstance* instance, VstEvents* events);
