// One processing call into a plug-in, guarded: a plug-in that faults inside its processing is
// reported once, disabled in "Plugin Exceptions" and from then on gives silence, while the song
// and every other plug-in go on playing.
#pragma once

#include <cstdint>

#include "base/exception_guard.h"
#include "plugins/plugin_table.h"

// Runs fn(arg) inside the plug-in under its busy lock and the exception guard; a fault is reported
// once, marks the instance faulted (no further calls reach it) and disables the plug-in for the
// next start. False after a fault.
bool RunPluginGuarded(PluginInstance* instance, GuardedCall fn, void* arg);

// Renders frames into outputs (numOutputs channels) from inputs (numInputs channels); the
// outputs are cleared first. False when the plug-in is disabled, not live or faulted now.
bool ProcessPluginBlock(PluginInstance* instance, float** inputs, float** outputs, int32_t frames);
// Hands the plug-in a list of events before its next block (guarded the same way).
bool SendPluginEvents(PluginInstance* instance, VstEvents* events);
