// Plug-in editor windows, as the rest of the host calls them.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"

// Creates the hidden frame window of an instance's editor; null when it cannot be made.
void* CreatePluginEditorWindow(PluginInstance* instance);
// Closes an instance's open editor window.
void ClosePluginInstanceEditor(PluginInstance* instance);
// Destroys an editor frame window.
void DestroyPluginEditorWindow(void* frame);
// Owner track of the active plug-in editor window, -1 none.
extern int16_t ActiveEditorTrack;
