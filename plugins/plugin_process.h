// One processing call into a plug-in, guarded: a plug-in that faults inside its processing is
// reported once, disabled in "Plugin Exceptions" and from then on gives silence, while the song
// and every other plug-in go on playing.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"

// Renders frames into outputs (numOutputs channels) from inputs (numInputs channels); the
// outputs are cleared first. False when the plug-in is disabled, not live or faulted now.
bool ProcessPluginBlock(PluginInstance* instance, float** inputs, float** outputs, int32_t frames);
// Hands the plug-in a list of events before its next block (guarded the same way).
bool SendPluginEvents(PluginInstance* instance, VstEvents* events);
