// Programs and program names of plug-in instances, as the rest of the host calls them.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"

// Reads the program names of an instance into its ProgramNames block (40 bytes a program).
void LoadProgramNames(PluginInstance* instance);
// Brings the names of a track's programs in line with what the plug-in reports.
void SyncProgramNames(PluginInstance* instance, int program, int16_t track, int mode);
